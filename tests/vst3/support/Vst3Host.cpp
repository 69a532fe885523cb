/*
 * Implements a small VST3 host for the tests. Vst3Module loads a bundle's library with dlopen,
 * calls its entry point and holds the plug-in factory. Vst3Instance creates the audio-effect
 * class, takes the component itself as controller or creates the class it names, passes the
 * component's state to the controller, and records the plug-in's handler calls under a mutex. Each
 * process call builds fresh parameter queues from a list of Vst3Point. renderVst3 and stateOf run
 * a whole instance on a fresh thread. HostFrame is both plug frame and run loop, and its timers
 * and descriptors run only when a test calls pump.
 */
#include "tests/vst3/support/Vst3Host.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Every queryInterface in this file compares interface ids through this helper.
bool same(const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual(a, b);
}

// The host context handed to initialize.
class HostApplication : public IHostApplication {
public:
    virtual ~HostApplication() = default;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (same(iid, FUnknown_iid) || same(iid, IHostApplication_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Constant reference counts: the object is the static hostApplication below, so no release may
    // ever free it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API getName(String128 name) override
    {
        const char text[] = "Lustrana tests";
        // sizeof counts the terminating null, so the null is copied too and the String128 ends
        // properly; each ASCII byte widens to one char16.
        for (size_t i = 0; i < sizeof text; i++)
            name[i] = (char16)text[i];
        return kResultOk;
    }
    // The host offers no objects of its own; kResultFalse tells the plug-in so.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

// One static context shared by every Vst3Instance, passed to each initialize; it lives as long as
// the program.
HostApplication hostApplication;

// One parameter's points in one process call.
class Queue : public IParamValueQueue {
public:
    explicit Queue(ParamID id) : id(id) {}
    virtual ~Queue() = default;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (same(iid, FUnknown_iid) || same(iid, IParamValueQueue_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32)points.size(); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override
    {
        if (index < 0 || index >= (int32)points.size())
            return kResultFalse;
        offset = points[index].first;
        value = points[index].second;
        return kResultOk;
    }
    // Points are appended in call order and not sorted; the returned index is their position, so
    // two calls yield 0 then 1.
    tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override
    {
        index = (int32)points.size();
        points.emplace_back(offset, value);
        return kResultOk;
    }

    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

class Changes : public IParameterChanges {
public:
    virtual ~Changes() = default;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (same(iid, FUnknown_iid) || same(iid, IParameterChanges_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return (int32)queues.size(); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        // An index out of range gives nullptr rather than throwing.
        return index >= 0 && index < (int32)queues.size() ? &queues[index] : nullptr;
    }
    // A linear search lets a repeated id reuse its queue: points for id 3 at 0, id 5 at 0 and id 3
    // at 10 give two queues, with id 3 holding two points. A returned pointer stays valid only
    // until a later call adds a queue, because the vector may reallocate.
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); i++)
            if (queues[i].id == id) {
                index = (int32)i;
                return &queues[i];
            }
        index = (int32)queues.size();
        queues.emplace_back(id);
        return &queues.back();
    }

    std::vector<Queue> queues;
};

} // namespace

// The component handler: records every call, from whatever thread.
class Vst3Instance::Handler : public IComponentHandler {
public:
    virtual ~Handler() = default;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (same(iid, FUnknown_iid) || same(iid, IComponentHandler_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit(ParamID id) override { return add({Vst3Edit::Begin, id, 0}); }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override
    {
        return add({Vst3Edit::Perform, id, value});
    }
    tresult PLUGIN_API endEdit(ParamID id) override { return add({Vst3Edit::End, id, 0}); }
    // Restart entries carry the flags in the id field, with a value of 0.
    tresult PLUGIN_API restartComponent(int32 flags) override { return add({Vst3Edit::Restart, (ParamID)flags, 0}); }

    // The lock is needed because the plug-in may call the handler from any thread while a test
    // reads edits().
    tresult add(const Vst3Edit& e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(e);
        return kResultOk;
    }
    mutable std::mutex mutex;
    std::vector<Vst3Edit> log;
};

std::string lustranaBundle()
{
    return std::string(LUSTRANA_BINARY_DIR) + "/Lustrana.vst3";
}

std::string bundleBinary(const std::string& bundle)
{
    // The pointer size picks the folder. With 8-byte pointers, "/b/Lustrana.vst3" gives
    // "/b/Lustrana.vst3/Contents/x86_64-linux/Lustrana.so".
    const std::string arch = sizeof(void*) == 4 ? "i386-linux" : "x86_64-linux";
    return bundle + "/Contents/" + arch + "/" + std::filesystem::path(bundle).stem().string() + ".so";
}

Vst3Module::Vst3Module(const std::string& bundle)
{
    const std::string path = bundleBinary(bundle);
    // RTLD_NOW resolves every symbol at load, so unresolved dependencies fail here instead of in
    // the middle of a test. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    using Entry = bool (*)(void*);
    using GetFactory = IPluginFactory* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry"));
    // ModuleExit is only checked for presence here; the destructor looks it up again.
    auto exitProc = dlsym(handle, "ModuleExit");
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
    if (!entry || !exitProc || !getFactory) {
        dlclose(handle);
        throw std::runtime_error("the module lacks ModuleEntry, ModuleExit or GetPluginFactory");
    }
    if (!entry(handle)) {
        dlclose(handle);
        throw std::runtime_error("ModuleEntry returned false");
    }
    pluginFactory = getFactory();
    if (!pluginFactory)
        throw std::runtime_error("GetPluginFactory returned null");
}

// The factory is released before ModuleExit, so nothing from the factory is still held when the
// module shuts down.
Vst3Module::~Vst3Module()
{
    if (pluginFactory)
        pluginFactory->release();
    using Exit = bool (*)();
    if (auto exitProc = reinterpret_cast<Exit>(dlsym(handle, "ModuleExit")))
        exitProc();
    dlclose(handle);
}

// Scans the classes through IPluginFactory2 and stops at the first whose category equals
// kVstAudioEffectClass. When none matches, false is returned and info holds the last class read.
bool Vst3Module::effectClass(PClassInfo2& info) const
{
    void* f2 = nullptr;
    if (pluginFactory->queryInterface(IPluginFactory2_iid, &f2) != kResultOk || !f2)
        return false;
    auto* factory2 = static_cast<IPluginFactory2*>(f2);
    bool found = false;
    for (int32 i = 0; i < factory2->countClasses() && !found; i++)
        found = factory2->getClassInfo2(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0;
    // Balances the reference that queryInterface added.
    factory2->release();
    return found;
}

Vst3Module& lustranaModule()
{
    // A function-local static: loaded on first use, unloaded when the program exits.
    static Vst3Module module(lustranaBundle());
    return module;
}

// Each failure adds a non-fatal gtest failure and returns early, leaving later members null so
// that valid() is false. The destructor checks every pointer, so a partly built instance still
// tears down.
Vst3Instance::Vst3Instance(Vst3Module& module) : handler(new Handler)
{
    PClassInfo2 info;
    if (!module.effectClass(info)) {
        ADD_FAILURE() << "no audio effect class";
        return;
    }
    void* obj = nullptr;
    if (module.factory()->createInstance(info.cid, IComponent_iid, &obj) != kResultOk || !obj) {
        ADD_FAILURE() << "createInstance failed";
        return;
    }
    component = static_cast<IComponent*>(obj);
    if (component->initialize(&hostApplication) != kResultOk) {
        ADD_FAILURE() << "initialize failed";
        return;
    }
    obj = nullptr;
    // A component without IAudioProcessor leaves processor null, and valid() then reports false.
    if (component->queryInterface(IAudioProcessor_iid, &obj) == kResultOk)
        processor = static_cast<IAudioProcessor*>(obj);
    // As Ardour: the component's own controller first, else the class it names.
    obj = nullptr;
    if (component->queryInterface(IEditController_iid, &obj) == kResultOk && obj) {
        controller = static_cast<IEditController*>(obj);
        // singleObject tells the destructor not to terminate the controller separately, because it
        // is the component, which is terminated there.
        singleObject = true;
    } else {
        TUID cid;
        if (component->getControllerClassId(cid) == kResultOk &&
            module.factory()->createInstance(cid, IEditController_iid, &obj) == kResultOk && obj) {
            controller = static_cast<IEditController*>(obj);
            // A separate controller gets its own initialize; its result is not checked.
            controller->initialize(&hostApplication);
        }
    }
    if (!controller) {
        ADD_FAILURE() << "no controller";
        return;
    }
    // Ardour initialises a single object a second time, as the controller.
    if (singleObject && controller->initialize(&hostApplication) != kResultOk)
        ADD_FAILURE() << "the second initialize failed";
    // The handler's reference counts are constant, so the plug-in cannot free it; it is deleted
    // only in the destructor.
    if (controller->setComponentHandler(handler) != kResultOk)
        ADD_FAILURE() << "setComponentHandler failed";
    // The component's state to the controller, as hosts do after creating both.
    MemoryStream s;
    if (component->getState(&s) == kResultOk) {
        // Rewinds the stream so that setComponentState reads from where getState began writing.
        s.position = 0;
        controller->setComponentState(&s);
    }
}

Vst3Instance::~Vst3Instance()
{
    // Processing stops before anything is torn down. The handler is detached before the controller
    // goes, and it is deleted last.
    stop();
    if (controller) {
        controller->setComponentHandler(nullptr);
        if (!singleObject)
            controller->terminate();
        controller->release();
    }
    if (processor)
        processor->release();
    if (component) {
        component->terminate();
        component->release();
    }
    delete handler;
}

bool Vst3Instance::prepare(double rate, int maxBlock, int32 mode)
{
    // Brace order follows ProcessSetup: processMode, symbolicSampleSize, maxSamplesPerBlock,
    // sampleRate.
    ProcessSetup setup{mode, kSample32, maxBlock, rate};
    if (processor->setupProcessing(setup) != kResultOk)
        return false;
    SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
    return processor->setBusArrangements(&in, 1, &out, 1) == kResultTrue;
}

bool Vst3Instance::start()
{
    active = component->setActive(true) == kResultOk;
    // setProcessing is tried only after activation succeeded; the two flags record what took
    // effect, so stop undoes just that.
    processing = active && processor->setProcessing(true) == kResultOk;
    return processing;
}

// stop is idempotent, since both flags are cleared; the destructor relies on this.
void Vst3Instance::stop()
{
    if (processing)
        processor->setProcessing(false);
    if (active)
        component->setActive(false);
    processing = active = false;
}

// Requires prepare and start first. in and out each point to two channel pointers; passing the
// same array processes in place.
tresult Vst3Instance::process(float* const* in, float* const* out, int frames, const std::vector<Vst3Point>& points,
                              int32 mode)
{
    // The changes live on the stack for this one call, so no point carries over into the next
    // block.
    Changes changes;
    for (const Vst3Point& p : points) {
        int32 index;
        int32 pointIndex;
        changes.addParameterData(p.id, index)->addPoint(p.offset, p.value, pointIndex);
    }
    AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    // AudioBusBuffers holds non-const pointers, hence the casts; the plug-in writes only through
    // out.
    inBus.channelBuffers32 = const_cast<float**>(in);
    outBus.channelBuffers32 = const_cast<float**>(out);
    ProcessData data;
    data.processMode = mode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes;
    return processor->process(data);
}

// When getState fails, whatever the stream holds is returned, possibly nothing.
std::vector<uint8_t> Vst3Instance::state()
{
    MemoryStream s;
    if (component->getState(&s) != kResultOk)
        ADD_FAILURE() << "getState failed";
    return s.data;
}

tresult Vst3Instance::setState(const std::vector<uint8_t>& bytes)
{
    MemoryStream s(bytes);
    return component->setState(&s);
}

std::vector<Vst3Edit> Vst3Instance::edits() const
{
    // Returns a copy made under the lock, so the caller can inspect it while the plug-in keeps
    // recording.
    std::lock_guard<std::mutex> lock(handler->mutex);
    return handler->log;
}

void Vst3Instance::clearEdits()
{
    std::lock_guard<std::mutex> lock(handler->mutex);
    handler->log.clear();
}

namespace {


} // namespace

StereoBuffer renderVst3(const StereoBuffer& in, const std::vector<std::pair<int, float>>& values,
                        const std::vector<TimedChange>& changes, const Vst3Render& how)
{
    StereoBuffer out(in.size());
    // The instance is created, used and destroyed entirely on the fresh thread; out is filled
    // there through the reference capture.
    onFreshThread([&] {
        Vst3Instance vst3;
        if (!vst3.valid())
            return;
        // An empty how.state makes stateOf run a second instance on its own thread to produce the
        // state.
        if (vst3.setState(how.state.empty() ? stateOf(values) : how.state) != kResultOk) {
            ADD_FAILURE() << "the state was refused";
            return;
        }
        int longest = 0;
        // The longest block is passed to prepare as the maximum block size.
        for (int b : how.blocks)
            longest = std::max(longest, b);
        if (!vst3.prepare(how.rate, longest, how.mode) || !vst3.start()) {
            ADD_FAILURE() << "the plug-in did not start";
            return;
        }
        StereoBuffer work = in;  // in place: the outputs are written over this copy
        StereoBuffer* target = how.inPlace ? &work : &out;
        size_t pos = 0, next = 0, blockIndex = 0;
        while (pos < in.size()) {
            // Block lengths cycle and the last block is clipped: blocks {100, 50} over 260 samples
            // give 100, 50, 100, 10.
            const size_t n = std::min<size_t>((size_t)how.blocks[blockIndex % how.blocks.size()], in.size() - pos);
            std::vector<Vst3Point> points;
            // Changes are consumed in order, so they must be sorted by at. A change at 130 with
            // the blocks above lands in the block at 100, at offset 30.
            while (next < changes.size() && changes[next].at < pos + n) {
                points.push_back({(int32)(changes[next].at - pos), (ParamID)changes[next].index, changes[next].value});
                next++;
            }
            // Inputs always come from work. In place, target is work as well, so i and o address
            // the same samples.
            float* i[2] = {work.left.data() + pos, work.right.data() + pos};
            float* o[2] = {target->left.data() + pos, target->right.data() + pos};
            if (vst3.process(i, o, (int)n, points, how.mode) != kResultOk)
                ADD_FAILURE() << "process failed at " << pos;
            pos += n;
            blockIndex++;
        }
        if (how.inPlace)
            out = work;
    });
    return out;
}

std::vector<uint8_t> stateOf(const std::vector<std::pair<int, float>>& values)
{
    std::vector<uint8_t> bytes;
    // A zero-frame process call carries the values as points at offset 0, so the plug-in takes
    // them without audio. getState then captures them; on any failure bytes stays empty.
    onFreshThread([&] {
        Vst3Instance vst3;
        if (!vst3.valid() || !vst3.prepare(44100, 512) || !vst3.start())
            return;
        std::vector<Vst3Point> points;
        for (const auto& [index, value] : values)
            points.push_back({0, (ParamID)index, value});
        // One-sample dummy channels keep the channel pointers non-null for the empty block.
        float none[2][1] = {};
        float* io[2] = {none[0], none[1]};
        vst3.process(io, io, 0, points);
        bytes = vst3.state();
    });
    return bytes;
}

// ---- the plug frame and run loop

namespace {

int64_t nowMs()
{
    // The steady clock keeps timer due times unaffected by changes to the wall clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

tresult PLUGIN_API HostFrame::queryInterface(const TUID iid, void** obj)
{
    if (same(iid, FUnknown_iid) || same(iid, IPlugFrame_iid)) {
        *obj = static_cast<IPlugFrame*>(this);
    } else if (same(iid, Linux::IRunLoop_iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
    } else {
        *obj = nullptr;
        return kNoInterface;
    }
    // Each successful query adds a reference, so references counts what the view still holds.
    addRef();
    return kResultOk;
}

tresult PLUGIN_API HostFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize)
        return kInvalidArgument;
    // The size is recorded, and onSize is sent before returning.
    resizes.emplace_back(newSize->getWidth(), newSize->getHeight());
    view->onSize(newSize);
    return kResultTrue;
}

tresult PLUGIN_API HostFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // A descriptor already watched is refused, but one handler may watch several descriptors;
    // unregistering removes only its first entry.
    for (const auto& [h, f] : fdList)
        if (f == fd)
            return kResultFalse;  // one handler per descriptor, as in Ardour
    fdList.emplace_back(handler, fd);
    return kResultOk;
}

tresult PLUGIN_API HostFrame::unregisterEventHandler(Linux::IEventHandler* handler)
{
    for (size_t i = 0; i < fdList.size(); i++)
        if (fdList[i].first == handler) {
            fdList.erase(fdList.begin() + (long)i);
            return kResultOk;
        }
    return kResultFalse;
}

tresult PLUGIN_API HostFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (milliseconds == 0)
        return kResultFalse;  // as Ardour refuses it
    // The first firing comes one interval after registration: registered at 1000 ms with 50 ms, it
    // is due at 1050.
    timerList.push_back({handler, (int)milliseconds, nowMs() + (int64_t)milliseconds});
    return kResultOk;
}

tresult PLUGIN_API HostFrame::unregisterTimer(Linux::ITimerHandler* handler)
{
    for (size_t i = 0; i < timerList.size(); i++)
        if (timerList[i].handler == handler) {
            timerList.erase(timerList.begin() + (long)i);
            return kResultOk;
        }
    return kResultFalse;
}

void HostFrame::pump(int ms)
{
    const int64_t end = nowMs() + ms;
    // do-while runs at least one pass, even when ms is zero or negative.
    do {
        // Copies: a handler may unregister itself or others.
        const auto fds = fdList;
        for (const auto& [handler, fd] : fds) {
            pollfd p = {fd, POLLIN, 0};
            // A zero timeout only checks readability and never blocks the loop.
            if (poll(&p, 1, 0) > 0)
                handler->onFDIsSet(fd);
        }
        const int64_t now = nowMs();
        for (size_t i = 0; i < timerList.size(); i++)
            if (timerList[i].due <= now) {
                // The next due time counts from now and not from the old due time, so a late pass
                // fires a timer once instead of catching up.
                timerList[i].due = now + timerList[i].milliseconds;
                Linux::ITimerHandler* h = timerList[i].handler;
                h->onTimer();
            }
        // Passes are about 3 ms apart, which bounds how precisely timers fire.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    } while (nowMs() < end);
}
