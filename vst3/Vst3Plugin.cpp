/*
 * One object serves the host as VST3 component, audio processor, edit controller and unit info;
 * queryInterface hands out the matching base pointer, and an atomic count manages its life.
 * Parameter values live in two places: the engine holds what audio uses, and the atomic shown
 * array holds what the controller and editor display. controllerAhead marks parameters whose shown
 * value came from the controller but has not yet come through a processing queue, and getState
 * saves those shown values. process merges the host's per-parameter queues into one offset-ordered
 * change list and feeds the engine in sub-blocks. A program parameter, present only when factory
 * presets exist, maps a normalised value onto a preset.
 */
#include "vst3/Vst3Plugin.h"

#include "core/FactoryPresets.h"
#include "core/PluginIdentity.h"
#include "editor/ControlsguiEditor.h"
#include "vst3/Vst3State.h"
#include "vst3/Vst3Text.h"
#include "vst3/Vst3View.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

// The class id that the factory's getClassInfo reports and createInstance compares against.
const TUID Vst3Plugin::kClassId = INLINE_UID(0x4B37A9AF, 0x2CF14811, 0x9CBB358D, 0x472A6A52);

namespace {

bool isSelector(int index)
{
    // Entry and Truncated selections are reported to hosts as list parameters; Switch is handled
    // on its own in getParameterInfo.
    return kParameters[index].selection == Selection::Entry || kParameters[index].selection == Selection::Truncated;
}

// A host's normalised value as the engine takes it; false for NaN.
bool hostValue(ParamValue value, float& out)
{
    // NaN is refused; anything else is clamped, so 1.2 becomes 1.0 and -0.1 becomes 0.0.
    if (std::isnan(value))
        return false;
    out = (float)std::clamp(value, 0.0, 1.0);
    return true;
}

} // namespace

Vst3Plugin::Vst3Plugin()
{
    // Queue read positions start at zero, and no parameter is marked as held ahead by the
    // controller.
    for (int i = 0; i < kMaxQueues; i++)
        cursor[i] = 0;
    for (int i = 0; i < kNumParams; i++)
        controllerAhead[i].store(false);
}

Vst3Plugin::~Vst3Plugin()
{
    // The editor goes first: it reaches the engine and this host link.
    visibleEditor.store(nullptr);
    editorWindow.reset();
    link.reset();
    // Drops the reference taken in setComponentHandler, if terminate has not already done so.
    if (handler)
        handler->release();
}

Vst3Plugin* Vst3Plugin::create()
{
    // nothrow new, so an allocation failure returns null to createInstance, which reports
    // kOutOfMemory.
    Vst3Plugin* plugin = new (std::nothrow) Vst3Plugin;
    if (!plugin)
        return nullptr;
    // Any exception from engine creation is swallowed; the null engine below is the failure
    // signal.
    try {
        plugin->engine = EngineSurface::create(*plugin);
    } catch (...) {
    }
    if (!plugin->engine) {
        // Released rather than deleted, so the object goes through the same reference count as
        // every other owner.
        plugin->release();
        return nullptr;
    }
    // The controller starts out showing exactly the engine's values.
    for (int i = 0; i < kNumParams; i++)
        plugin->shown[i].store(plugin->engine->parameterValue(i));
    return plugin;
}

// ---- FUnknown

tresult PLUGIN_API Vst3Plugin::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    void* found = nullptr;
    // FUnknown and IPluginBase are answered with the IComponent base; a reference is added only on
    // success.
    if (vst3::is(iid, FUnknown_iid) || vst3::is(iid, IPluginBase_iid) || vst3::is(iid, IComponent_iid))
        found = static_cast<IComponent*>(this);
    else if (vst3::is(iid, IAudioProcessor_iid))
        found = static_cast<IAudioProcessor*>(this);
    else if (vst3::is(iid, IEditController_iid))
        found = static_cast<IEditController*>(this);
    else if (vst3::is(iid, IUnitInfo_iid))
        found = static_cast<IUnitInfo*>(this);
    *obj = found;
    if (!found)
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3Plugin::addRef()
{
    // Returns the count after the increment.
    return references.fetch_add(1) + 1;
}

uint32 PLUGIN_API Vst3Plugin::release()
{
    // The object deletes itself when the last reference goes; the return value is the count after
    // the decrement.
    const uint32 left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

// ---- IPluginBase

tresult PLUGIN_API Vst3Plugin::initialize(FUnknown*)
{
    // Once as the component and, in Ardour, once more as the controller: nothing to do twice.
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::terminate()
{
    // Drops the host's component handler so no edits are sent after termination.
    if (handler) {
        handler->release();
        handler = nullptr;
    }
    return kResultOk;
}

// ---- IComponent

tresult PLUGIN_API Vst3Plugin::getControllerClassId(TUID)
{
    return kResultFalse;  // the component is its own controller
}

tresult PLUGIN_API Vst3Plugin::setIoMode(IoMode)
{
    return kResultOk;
}

int32 PLUGIN_API Vst3Plugin::getBusCount(MediaType type, BusDirection)
{
    // One audio bus in each direction, and no event buses.
    return type == kAudio ? 1 : 0;
}

tresult PLUGIN_API Vst3Plugin::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    if (type != kAudio || index != 0)
        return kInvalidArgument;
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    // Both buses are stereo main buses, active by default, named by direction.
    vst3::toUtf16(dir == kInput ? "Input" : "Output", bus.name, 128);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::activateBus(MediaType type, BusDirection, int32 index, TBool)
{
    return type == kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3Plugin::setActive(TBool state)
{
    // Only the transition from inactive to active rebuilds; a repeated true does nothing.
    if (state && !active) {
        // The tube stage warmed up and the plate of the current values built, so the first
        // sample reverberates.
        engine->activate();
        engine->settle();
    }
    // Any nonzero TBool counts as active.
    active = state != 0;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setState(IBStream* state)
{
    float values[kNumParams];
    // A stream that cannot be read leaves every value unchanged.
    if (!vst3state::read(state, values))
        return kResultFalse;
    // Each value crosses to the audio thread as an atomic: a block that is running takes
    // the values that have arrived, the next one has them all.
    for (int i = 0; i < kNumParams; i++) {
        engine->setParameterValue(i, values[i]);
        // The engine now holds the value, so the shown value is no longer ahead of it.
        controllerAhead[i].store(false);
        showValue(i, values[i]);
    }
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getState(IBStream* state)
{
    float values[kNumParams];
    for (int i = 0; i < kNumParams; i++) {
        // A value set by the controller but not yet processed is saved as shown, so a save
        // straight after an edit keeps the edit.
        values[i] = controllerAhead[i].load() ? shown[i].load() : engine->parameterValue(i);
        // NaN or infinite values are stored as the parameter's default.
        if (!std::isfinite(values[i]))
            values[i] = kParameters[i].defaultValue;  // as processing takes it
    }
    return vst3state::write(state, values) ? kResultOk : kResultFalse;
}

// ---- IAudioProcessor

tresult PLUGIN_API Vst3Plugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts)
{
    // Stereo in, stereo out, nothing else.
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
        return kResultFalse;
    // Only one input and one output bus, both exactly stereo, are accepted.
    return inputs[0] == SpeakerArr::kStereo && outputs[0] == SpeakerArr::kStereo ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arr)
{
    if (index != 0)
        return kInvalidArgument;
    arr = SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::canProcessSampleSize(int32 symbolicSampleSize)
{
    // Only 32-bit float processing; kSample64 is refused.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API Vst3Plugin::getLatencySamples()
{
    return EngineSurface::kLatencySamples;
}

uint32 PLUGIN_API Vst3Plugin::getTailSamples()
{
    // A negative tail from the engine is reported as 0 before the unsigned cast.
    return (uint32)std::max(0, engine->tailSamples());
}

tresult PLUGIN_API Vst3Plugin::setupProcessing(ProcessSetup& setup)
{
    // !(rate > 0) also rejects NaN; rates above 1 MHz are refused.
    if (setup.symbolicSampleSize != kSample32 || !(setup.sampleRate > 0.0) || setup.sampleRate > 1e6)
        return kResultFalse;
    // The rate changes only while inactive; a host may repeat the current one while active.
    if (active && setup.sampleRate != sampleRate)
        return kResultFalse;
    // While active, an equal rate is accepted without touching the engine.
    if (!active) {
        engine->setSampleRate((float)setup.sampleRate);
        sampleRate = setup.sampleRate;
    }
    // Remembers whether the host set up offline processing; rendersOffline also checks the current
    // block.
    offlineSetup.store(setup.processMode == kOffline, std::memory_order_relaxed);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setProcessing(TBool)
{
    return kResultOk;
}

bool Vst3Plugin::rendersOffline()
{
    return offlineSetup.load(std::memory_order_relaxed) || offlineBlock.load(std::memory_order_relaxed);
}

tresult PLUGIN_API Vst3Plugin::process(ProcessData& data)
{
    // Stored before any check, so even a rejected block records its mode.
    offlineBlock.store(data.processMode == kOffline, std::memory_order_relaxed);
    if (data.symbolicSampleSize != kSample32 || data.numSamples < 0)
        return kResultFalse;
    const int frames = data.numSamples;

    // With zero frames the engine still gets valid pointers, to static silence buffers, for
    // parameter-only calls.
    const float* in[2] = {silence[0], silence[1]};
    float* out[2] = {silence[0], silence[1]};
    if (frames > 0) {
        if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs)
            return kResultFalse;
        const AudioBusBuffers& inBus = data.inputs[0];
        AudioBusBuffers& outBus = data.outputs[0];
        if (inBus.numChannels < 2 || outBus.numChannels < 2 || !inBus.channelBuffers32 || !outBus.channelBuffers32)
            return kResultFalse;
        for (int c = 0; c < 2; c++) {
            in[c] = inBus.channelBuffers32[c];
            out[c] = outBus.channelBuffers32[c];
            if (!in[c] || !out[c])
                return kResultFalse;
        }
        outBus.silenceFlags = 0;
    }

    // The host's queues, merged by offset into changes; when the buffer fills, the block is
    // processed up to the next point and the rest follows.
    IParameterChanges* queues = data.inputParameterChanges;
    // Queues past kMaxQueues are ignored, because cursor holds one position per queue.
    const int queueCount = queues ? std::clamp(queues->getParameterCount(), 0, kMaxQueues) : 0;
    const bool programs = factoryPresetCount() > 0;
    for (int q = 0; q < queueCount; q++)
        cursor[q] = 0;
    int start = 0;  // first sample not yet processed
    int count = 0;  // changes waiting, offsets relative to start
    int last = 0;   // offset of the last change taken
    // Processes samples start … upTo with the waiting changes, whose offsets count from start, and
    // then empties the list.
    auto flush = [&](int upTo) {
        const float* i[2] = {in[0] + (frames > 0 ? start : 0), in[1] + (frames > 0 ? start : 0)};
        float* o[2] = {out[0] + (frames > 0 ? start : 0), out[1] + (frames > 0 ? start : 0)};
        engine->processBlock(i, o, upTo - start, changes, count);
        start = upTo;
        count = 0;
    };
    // Each round takes the earliest pending point of all queues, with ties going to the lowest
    // queue index. For example, points at 0 and 64 in one queue and 32 in another are taken as 0,
    // 32, 64.
    for (;;) {
        int pick = -1, pickOffset = 0;
        double pickValue = 0;
        for (int q = 0; q < queueCount; q++) {
            IParamValueQueue* queue = queues->getParameterData(q);
            if (!queue || cursor[q] >= queue->getPointCount())
                continue;
            int32 offset = 0;
            ParamValue value = 0;
            // A point that cannot be read ends that queue for this block.
            if (queue->getPoint(cursor[q], offset, value) != kResultOk) {
                cursor[q] = queue->getPointCount();
                continue;
            }
            if (pick < 0 || offset < pickOffset)
                pick = q, pickOffset = offset, pickValue = value;
        }
        if (pick < 0)
            break;
        cursor[pick]++;
        const ParamID id = queues->getParameterData(pick)->getParameterId();
        float value;
        // A NaN point is consumed and dropped.
        if (!hostValue(pickValue, value))
            continue;
        // Offsets inside 0 … frames, in order.
        const int offset = std::max(last, std::clamp(pickOffset, 0, frames));
        last = offset;
        // A program change expands into one change for every parameter, so it needs that much
        // room.
        const int needed = id == kProgramParam ? kNumParams : 1;
        // When the list would overflow, the samples up to this change are processed first. At
        // offset 100 from start 0, samples 0 … 99 run and the change is stored at offset 0.
        if (count + needed > kMaxChanges)
            flush(offset);
        if (id < (ParamID)kNumParams) {
            changes[count++] = {offset - start, (int)id, value};
            // The processor now carries this value, so the controller's shown value is no longer
            // ahead.
            controllerAhead[id].store(false);
        } else if (id == kProgramParam && programs) {
            // The program's normalised value is kept for getParamNormalized, and its preset's
            // values are queued for every parameter.
            program.store(value, std::memory_order_relaxed);
            const int preset = presetOf(value);
            if (preset >= 0)
                for (int p = 0; p < kNumParams; p++) {
                    changes[count++] = {offset - start, p, factoryPreset(preset).values[p]};
                    controllerAhead[p].store(false);
                }
        }
    }
    // Processes the rest of the block; with zero frames this runs only when changes are waiting.
    if (frames > start || count > 0)
        flush(frames);
    return kResultOk;
}

// ---- IEditController

tresult PLUGIN_API Vst3Plugin::setComponentState(IBStream* state)
{
    float values[kNumParams];
    if (!vst3state::read(state, values))
        return kResultFalse;
    // Only the controller's shown values change; the engine is left as it is.
    for (int i = 0; i < kNumParams; i++)
        showValue(i, values[i]);
    return kResultOk;
}

int32 PLUGIN_API Vst3Plugin::getParameterCount()
{
    // The program parameter adds one to the count only when presets exist.
    return kNumParams + (factoryPresetCount() > 0 ? 1 : 0);
}

tresult PLUGIN_API Vst3Plugin::getParameterInfo(int32 index, Vst::ParameterInfo& info)
{
    std::memset(&info, 0, sizeof info);
    info.unitId = kRootUnitId;
    // With 5 presets there are 4 steps, giving values 0, 0.25, 0.5, 0.75 and 1; one preset still
    // reports one step.
    if (index == (int32)kProgramParam && factoryPresetCount() > 0) {
        info.id = kProgramParam;
        vst3::toUtf16("Program", info.title, 128);
        vst3::toUtf16("Program", info.shortTitle, 128);
        info.stepCount = std::max(1, factoryPresetCount() - 1);
        info.flags = Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsList | Vst::ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    if (!isParameterIndex(index))
        return kInvalidArgument;
    const ::ParameterInfo& p = kParameters[index];
    info.id = (ParamID)index;
    vst3::toUtf16(p.name, info.title, 128);
    vst3::toUtf16(p.name, info.shortTitle, 128);
    // No unit: the display text is the normalised value, not the real one in Hz, ms or s.
    info.units[0] = 0;
    // Ardour 7.3 drops a parameter that cannot be automated.
    info.flags = Vst::ParameterInfo::kCanAutomate;
    if (p.selection == Selection::Switch) {
        // A switch has two positions, 0 and 1.
        info.stepCount = 1;
    } else if (isSelector(index)) {
        // Entries sit at 0.1 apart (entry × 0.1); the steps of 0.1 over 0 … 1 hit each.
        info.stepCount = 10;
        info.flags |= Vst::ParameterInfo::kIsList;
    }
    // The default is given in the same normalised form the engine uses.
    info.defaultNormalizedValue = p.defaultValue;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    char text[64];
    if (id == kProgramParam && factoryPresetCount() > 0) {
        // An unreadable program value gives an empty name and kResultFalse.
        const int preset = presetOf(valueNormalized);
        vst3::toUtf16(preset >= 0 ? factoryPreset(preset).name : "", string, 128);
        return preset >= 0 ? kResultOk : kResultFalse;
    }
    if (id >= (ParamID)kNumParams)
        return kInvalidArgument;
    // formatParameter is given only the value, so the text is the same for any parameter with that
    // value.
    formatParameter((float)valueNormalized, text, sizeof text);
    vst3::toUtf16(text, string, 128);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    char text[128];
    // A null string or text that cannot be made ASCII is refused.
    if (!string || !vst3::toAscii(string, text, sizeof text))
        return kResultFalse;
    if (id == kProgramParam && factoryPresetCount() > 0) {
        const int preset = findFactoryPreset(text);
        if (preset < 0)
            return kResultFalse;
        // The inverse of presetOf: preset 2 of 5 gives 2/4 = 0.5.
        valueNormalized = factoryPresetCount() > 1 ? (double)preset / (factoryPresetCount() - 1) : 0.0;
        return kResultOk;
    }
    float value;
    if (id >= (ParamID)kNumParams || !parseParameter((int)id, text, value))
        return kResultFalse;
    valueNormalized = value;
    return kResultOk;
}

ParamValue PLUGIN_API Vst3Plugin::normalizedParamToPlain(ParamID, ParamValue valueNormalized)
{
    // Plain and normalised values are the same for every id.
    return valueNormalized;
}

ParamValue PLUGIN_API Vst3Plugin::plainParamToNormalized(ParamID, ParamValue plainValue)
{
    return plainValue;
}

ParamValue PLUGIN_API Vst3Plugin::getParamNormalized(ParamID id)
{
    // Reports the controller's shown value, not the engine's.
    if (id < (ParamID)kNumParams)
        return shown[id].load(std::memory_order_relaxed);
    if (id == kProgramParam)
        return program.load(std::memory_order_relaxed);
    return 0.0;
}

tresult PLUGIN_API Vst3Plugin::setParamNormalized(ParamID id, ParamValue value)
{
    float v;
    if (!hostValue(value, v))
        return kInvalidArgument;
    if (id < (ParamID)kNumParams) {
        // Only the controller side changes here; the engine gets the value when the host sends it
        // through a processing queue.
        showValue((int)id, v);
        controllerAhead[id].store(true);
        return kResultOk;
    }
    if (id == kProgramParam && factoryPresetCount() > 0) {
        // The controller holds the program's values at once, and tells the host each one as
        // an edit; the processor gets the change through its queue. Not restartComponent
        // (kParamValuesChanged) from inside the host's call: Ardour 7.3 then hangs loading a
        // preset headless, and without either it keeps its old values in its controls and
        // sessions.
        program.store(v, std::memory_order_relaxed);
        const int preset = presetOf(v);
        if (preset < 0)
            return kResultFalse;
        for (int i = 0; i < kNumParams; i++) {
            showValue(i, factoryPreset(preset).values[i]);
            controllerAhead[i].store(true);
        }
        // Without a handler the host is not told of the edits, and only the shown values change.
        for (int i = 0; handler && i < kNumParams; i++) {
            handler->beginEdit((ParamID)i);
            handler->performEdit((ParamID)i, factoryPreset(preset).values[i]);
            handler->endEdit((ParamID)i);
        }
        return kResultOk;
    }
    return kInvalidArgument;
}

tresult PLUGIN_API Vst3Plugin::setComponentHandler(IComponentHandler* newHandler)
{
    // Setting the same handler again keeps its count as it is; releasing it first could free the
    // object that is about to be kept.
    if (newHandler == handler)
        return kResultOk;
    if (handler)
        handler->release();
    handler = newHandler;
    if (handler)
        handler->addRef();
    return kResultOk;
}

IPlugView* PLUGIN_API Vst3Plugin::createView(FIDString name)
{
    // Only the editor view type gets a view; allocation failure gives null.
    if (!name || std::strcmp(name, ViewType::kEditor) != 0)
        return nullptr;
    return new (std::nothrow) Vst3View(*this);
}

// ---- IUnitInfo

int32 PLUGIN_API Vst3Plugin::getUnitCount()
{
    return 1;
}

tresult PLUGIN_API Vst3Plugin::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex != 0)
        return kInvalidArgument;
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    vst3::toUtf16(kPluginName, info.name, 128);
    // A program list is reported only when presets exist.
    info.programListId = factoryPresetCount() > 0 ? kPresetList : kNoProgramListId;
    return kResultOk;
}

int32 PLUGIN_API Vst3Plugin::getProgramListCount()
{
    return factoryPresetCount() > 0 ? 1 : 0;
}

tresult PLUGIN_API Vst3Plugin::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex != 0 || factoryPresetCount() == 0)
        return kInvalidArgument;
    info.id = kPresetList;
    vst3::toUtf16("Factory Presets", info.name, 128);
    info.programCount = factoryPresetCount();
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    if (listId != kPresetList || programIndex < 0 || programIndex >= factoryPresetCount())
        return kInvalidArgument;
    vst3::toUtf16(factoryPreset(programIndex).name, name, 128);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getProgramInfo(ProgramListID, int32, Vst::CString, String128)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::hasProgramPitchNames(ProgramListID, int32)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::getProgramPitchName(ProgramListID, int32, int16, String128)
{
    return kResultFalse;
}

int32 PLUGIN_API Vst3Plugin::getSelectedUnit()
{
    return kRootUnitId;
}

tresult PLUGIN_API Vst3Plugin::selectUnit(UnitID unitId)
{
    return unitId == kRootUnitId ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId)
{
    unitId = kRootUnitId;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setUnitProgramData(int32, int32, IBStream*)
{
    return kResultFalse;
}

int Vst3Plugin::presetOf(double normalised)
{
    const int count = factoryPresetCount();
    if (count <= 0 || std::isnan(normalised))
        return -1;
    // With 5 presets, 0.6 × 4 = 2.4 rounds to 2 and 0.63 × 4 = 2.52 rounds to 3. With one preset,
    // 1.0 × 1 rounds to 1, so min keeps the index at 0.
    const int preset = (int)std::lround(std::clamp(normalised, 0.0, 1.0) * std::max(1, count - 1));
    return std::min(preset, count - 1);
}

// ---- HostLink and the view

void Vst3Plugin::beginEdit(int index)
{
    // Edits are passed to the host only for real parameter indices while a handler is set.
    if (handler && isParameterIndex(index))
        handler->beginEdit((ParamID)index);
}

void Vst3Plugin::parameterEdited(int index, float value)
{
    if (!isParameterIndex(index))
        return;
    // The shown value follows the editor at once, while the engine takes it from the host's queue;
    // controllerAhead is not set here.
    shown[index].store(value, std::memory_order_relaxed);
    if (handler)
        handler->performEdit((ParamID)index, value);
}

void Vst3Plugin::endEdit(int index)
{
    if (handler && isParameterIndex(index))
        handler->endEdit((ParamID)index);
}

bool Vst3Plugin::resizeEditor(int width, int height)
{
    // False while no view is open.
    return view && view->resizeTo(width, height);
}

std::optional<double> Vst3Plugin::editorScale() const
{
    return hostScale;
}

ControlsguiEditor& Vst3Plugin::editor()
{
    // The editor and its link are made on first use and kept until destruction. visibleEditor is
    // published so that showValue forwards later values to it.
    if (!editorWindow) {
        link = std::make_unique<Vst3EditorLink>(*engine, *this);
        editorWindow = std::make_unique<ControlsguiEditor>(*link);
        visibleEditor.store(editorWindow.get());
    }
    return *editorWindow;
}

void Vst3Plugin::viewOpened(Vst3View* opened)
{
    view = opened;
}

void Vst3Plugin::viewClosed(Vst3View* closed)
{
    // A close for a view other than the current one leaves view as it is.
    if (view == closed)
        view = nullptr;
}

float Vst3Plugin::controllerValue(int index) const
{
    // Out-of-range indices read as 0.
    return isParameterIndex(index) ? shown[index].load(std::memory_order_relaxed) : 0.0f;
}

void Vst3Plugin::showValue(int index, float value)
{
    // Updates the controller's value and, once an editor exists, its control; the editor is
    // reached through the atomic pointer.
    shown[index].store(value, std::memory_order_relaxed);
    if (ControlsguiEditor* e = visibleEditor.load())
        e->setParameter(index, value);
}
