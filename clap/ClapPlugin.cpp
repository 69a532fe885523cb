/*
 * Holds one plug-in instance: the record the host calls through, the engine, the editor and the
 * gesture queue. init looks up the host's extensions and creates the engine, and activate prepares
 * it for a sample rate. process cuts each audio block at parameter events and hands the engine
 * each piece, while flush applies events without audio. Both then send the gestures the editor
 * queued. Edits arrive through beginEdit, parameterEdited and endEdit, and askForFlush asks the
 * host for a flush so they leave before the next block. State and parameter queries read the
 * engine's values.
 */
#include "clap/ClapPlugin.h"

#include "clap/ClapEditor.h"
#include "clap/ClapState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// A host's PARAM_VALUE event for one of our parameters: its index and value (held to 0 … 1;
// a NaN is no value).
bool parameterEvent(const clap_event_header_t* h, int& index, float& value)
{
    // Checking the size before the cast rejects events too short to hold a
    // clap_event_param_value_t.
    if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE ||
        h->size < sizeof(clap_event_param_value_t))
        return false;
    const auto* e = reinterpret_cast<const clap_event_param_value_t*>(h);
    // The id is the parameter's index, as paramInfo assigns it.
    if (e->param_id >= (clap_id)kNumParams || std::isnan(e->value))
        return false;
    index = (int)e->param_id;
    // Out-of-range values are held to the edge, so 1.2 becomes 1.0 and -0.3 becomes 0.0.
    value = (float)std::clamp(e->value, 0.0, 1.0);
    return true;
}

// Where the stereo pair of a port's buffer is, if it has one.
template <typename Sample>
bool stereoOf(const clap_audio_buffer_t* buffers, uint32_t count, Sample* (&channels)[2])
{
    // At least two channels are needed; only the first two are used.
    if (count < 1 || !buffers || buffers[0].channel_count < 2 || !buffers[0].data32 || !buffers[0].data32[0] ||
        !buffers[0].data32[1])
        return false;
    channels[0] = buffers[0].data32[0];
    channels[1] = buffers[0].data32[1];
    return true;
}

} // namespace

ClapPlugin::ClapPlugin(const clap_host_t* host, const clap_plugin_t& functions) : plugin(functions), host(host)
{
    // The record is a copy of the shared function table; plugin_data is the one field filled per
    // instance.
    plugin.plugin_data = this;
}

ClapPlugin::~ClapPlugin()
{
    // Resetting explicitly closes the editor first, whatever the order in which the members are
    // declared.
    editor.reset();  // before the engine it shows
}

template <typename T> const T* ClapPlugin::hostExtension(const char* id) const
{
    // Hosts without get_extension get null for every extension.
    return host && host->get_extension ? static_cast<const T*>(host->get_extension(host, id)) : nullptr;
}

bool ClapPlugin::init()
{
    hostParams = hostExtension<clap_host_params_t>(CLAP_EXT_PARAMS);
    hostTail = hostExtension<clap_host_tail_t>(CLAP_EXT_TAIL);
    hostGui = hostExtension<clap_host_gui_t>(CLAP_EXT_GUI);
    hostTimers = hostExtension<clap_host_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    // A table missing a function it needs counts as absent, so later callers test only the pointer
    // itself; guiSupported then refuses the gui.
    if (hostTimers && (!hostTimers->register_timer || !hostTimers->unregister_timer))
        hostTimers = nullptr;
    hostFds = hostExtension<clap_host_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
    if (hostFds && (!hostFds->register_fd || !hostFds->unregister_fd))
        hostFds = nullptr;
    // A second init keeps the existing engine.
    if (!engine)
        engine = EngineSurface::create(*this);
    return engine != nullptr;
}

bool ClapPlugin::activate(double rate, uint32_t, uint32_t)
{
    // Every block length works: the engine allocated everything when it was made.
    if (!engine || active || !(rate > 0.0) || !std::isfinite(rate))
        return false;
    engine->setSampleRate((float)rate);
    engine->activate();
    engine->settle();
    // Every activation after the first also runs reset.
    if (activatedBefore)
        engine->reset();
    activatedBefore = true;
    active = true;
    // This is the baseline process compares against, so the host hears of a tail change only when
    // it moves from here.
    reportedTail = tail();
    return true;
}

void ClapPlugin::deactivate()
{
    active = false;
}

void ClapPlugin::reset()
{
    if (engine)
        engine->reset();
}

uint32_t ClapPlugin::tail()
{
    // The latency is included: the tail counts from the delayed input as well as the engine's
    // decay.
    return engine ? (uint32_t)(EngineSurface::kLatencySamples + engine->tailSamples()) : 0;
}

bool ClapPlugin::setRenderMode(clap_plugin_render_mode mode)
{
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;
    // Relaxed: the flag orders no other memory with it.
    offline.store(mode == CLAP_RENDER_OFFLINE, std::memory_order_relaxed);
    return true;
}

// Reads from next onward, skips events that are not our parameters, and stops after kMaxChanges.
// Offsets are relative to from: with from 64, an event at 100 gives 36, one at 10 is held to 64
// and gives 0, and one past frames gives frames - 64.
int ClapPlugin::takeChanges(const clap_input_events_t* in, uint32_t& next, uint32_t count, int from, int frames)
{
    int n = 0;
    for (; next < count && n < (int)kMaxChanges; next++) {
        const clap_event_header_t* h = in->get(in, next);
        int index;
        float value;
        if (!parameterEvent(h, index, value))
            continue;
        const int at = std::clamp((int)std::min<uint32_t>(h->time, (uint32_t)frames), from, frames);
        changes[n++] = {at - from, index, value};
    }
    return n;
}

clap_process_status ClapPlugin::process(const clap_process_t* p)
{
    if (!engine || !p)
        return CLAP_PROCESS_ERROR;
    // Keeps the frame count within int range.
    const int frames = (int)std::min<uint32_t>(p->frames_count, 0x7FFFFFFF);
    // A list missing size or get is treated as empty.
    const clap_input_events_t* events = p->in_events && p->in_events->size && p->in_events->get ? p->in_events : nullptr;
    const uint32_t count = events ? events->size(events) : 0;

    const float* in[2];
    float* out[2];
    // The gestures still go out, so editor edits are not held back by a bad block.
    if (!stereoOf(p->audio_outputs, p->audio_outputs_count, out)) {
        sendGestures(p->out_events);
        return CLAP_PROCESS_ERROR;
    }
    if (!stereoOf(p->audio_inputs, p->audio_inputs_count, in)) {
        // With no input, the output is silenced for the whole block.
        for (float* channel : out)
            std::fill(channel, channel + frames, 0.0f);
        sendGestures(p->out_events);
        return CLAP_PROCESS_ERROR;
    }

    // The block in pieces of at most kMaxChanges changes each; the engine splits each piece
    // at its changes' offsets. A piece ends where the first change it could not take lies.
    uint32_t next = 0;
    int done = 0;
    do {
        const int n = takeChanges(events, next, count, done, frames);
        int end = frames;
        // A piece ends where the first unread event lies: if the changes stopped before an event
        // at 200 in a 512-frame block, this piece ends at 200 and the next one starts there.
        if (const clap_event_header_t* h = next < count ? events->get(events, next) : nullptr)
            end = std::clamp((int)std::min<uint32_t>(h->time, (uint32_t)frames), done, frames);
        const float* pieceIn[2] = {in[0] + done, in[1] + done};
        float* pieceOut[2] = {out[0] + done, out[1] + done};
        if (end > done) {
            engine->processBlock(pieceIn, pieceOut, end - done, changes, n);
        } else {  // changes at the end of the block, or in a block of no samples
            for (int i = 0; i < n; i++)
                engine->setParameterValue(changes[i].index, changes[i].value);
        }
        done = end;
    } while (done < frames || next < count);

    sendGestures(p->out_events);
    const uint32_t now = tail();
    // The host is told only when the tail differs from what it last heard.
    if (now != reportedTail) {
        reportedTail = now;
        if (hostTail && hostTail->changed)
            hostTail->changed(host);
    }
    // The host decides when to stop calling from the reported tail.
    return CLAP_PROCESS_TAIL;
}

bool ClapPlugin::paramInfo(uint32_t index, clap_param_info_t* info) const
{
    if (index >= (uint32_t)kNumParams || !info)
        return false;
    const ParameterInfo& p = kParameters[index];
    std::memset(info, 0, sizeof *info);
    info->id = index;
    // Every parameter is normalised to 0 … 1 and automatable.
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    info->cookie = nullptr;
    // Names longer than the field are cut off and stay terminated.
    std::snprintf(info->name, sizeof info->name, "%s", p.name);
    info->module[0] = 0;
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = p.defaultValue;
    return true;
}

bool ClapPlugin::paramValue(clap_id id, double* value)
{
    if (!engine || id >= (clap_id)kNumParams || !value)
        return false;
    *value = engine->parameterValue((int)id);
    return true;
}

bool ClapPlugin::valueToText(clap_id id, double value, char* text, uint32_t size) const
{
    if (id >= (clap_id)kNumParams || !text || size == 0)
        return false;
    // The menus' entries as the editor shows them, the rest as every format's display does.
    const int entry = entryOf((int)id, (float)value);
    if (entry >= 0)
        std::snprintf(text, size, "%s", kParameters[id].entries[entry]);
    else
        formatParameter((float)value, text, size);
    return true;
}

bool ClapPlugin::textToValue(clap_id id, const char* text, double* value) const
{
    float v;
    // The range test is written so that a parsed NaN also fails.
    if (id >= (clap_id)kNumParams || !value || !parseParameter((int)id, text, v) || !(v >= 0.0f && v <= 1.0f))
        return false;
    *value = v;
    return true;
}

void ClapPlugin::flush(const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (!engine)
        return;
    // Unlike process, every event here is applied at once, with no sample offsets.
    const uint32_t count = in && in->size && in->get ? in->size(in) : 0;
    for (uint32_t i = 0; i < count; i++) {
        int index;
        float value;
        if (parameterEvent(in->get(in, i), index, value))
            engine->setParameterValue(index, value);
    }
    sendGestures(out);
}

void ClapPlugin::sendGestures(const clap_output_events_t* out)
{
    if (!out || !out->try_push)
        return;
    // Each callback hands try_push's result back to drain.
    gestures.drain([out](EditorGestures::Kind kind, int index, float value) {
        if (kind == EditorGestures::kValue) {
            clap_event_param_value_t e = {};
            e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE};
            e.param_id = (clap_id)index;
            e.cookie = nullptr;
            e.note_id = -1;
            // -1 in note, port, channel and key applies the value to all of them, as CLAP's
            // wildcard.
            e.port_index = e.channel = e.key = -1;
            e.value = value;
            return out->try_push(out, &e.header);
        }
        clap_event_param_gesture_t e = {};
        // Any kind other than kValue and kBegin is sent as a gesture end.
        const uint16_t type = kind == EditorGestures::kBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, CLAP_EVENT_IS_LIVE};
        e.param_id = (clap_id)index;
        return out->try_push(out, &e.header);
    });
}

bool ClapPlugin::saveState(const clap_ostream_t* stream)
{
    if (!engine)
        return false;
    float values[kNumParams];
    for (int i = 0; i < kNumParams; i++)
        values[i] = engine->parameterValue(i);
    return clapstate::write(stream, values);
}

bool ClapPlugin::loadState(const clap_istream_t* stream)
{
    float values[kNumParams];
    // The engine is left untouched when the stream cannot be read.
    if (!engine || !clapstate::read(stream, values))
        return false;
    // Each value crosses as one atomic store: a block that begins meanwhile may take some
    // values of the old state and the rest with its successor, as with a host's automation.
    for (int i = 0; i < kNumParams; i++)
        engine->setParameterValue(i, values[i]);
    // The editor is updated now instead of at its next timer tick.
    if (editor)
        editor->followValues();
    if (hostParams && hostParams->rescan)
        hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

bool ClapPlugin::guiSupported(const char* api, bool floating) const
{
    // The window is embedded; its events and redraws need the host's timer.
    return !floating && api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && hostTimers;
}

bool ClapPlugin::guiCreate(const char* api, bool floating)
{
    // Only one editor at a time, and only once init made the engine.
    if (!engine || editor || !guiSupported(api, floating))
        return false;
    try {
        editor = std::make_unique<ClapEditor>(*engine, *this, host, hostTimers, hostFds);
    } catch (...) {
        return false;
    }
    return true;
}

void ClapPlugin::guiDestroy()
{
    editor.reset();
}

bool ClapPlugin::guiSetScale(double scale)
{
    if (!(scale > 0.0) || !std::isfinite(scale))
        return false;
    // The scale is kept even when the call returns false.
    hostScale = scale;
    // It joins the editor's choice of zoom when the size is asked for or the window opens;
    // an open window keeps its size until then.
    return !(editor && editor->isOpen());
}

void ClapPlugin::askForFlush(bool marked)
{
    // Asks only when the gesture queue's call returned true.
    if (marked && hostParams && hostParams->request_flush)
        hostParams->request_flush(host);
}

void ClapPlugin::beginEdit(int index)
{
    askForFlush(gestures.begin(index));
}

void ClapPlugin::parameterEdited(int index, float value)
{
    askForFlush(gestures.value(index, value));
}

void ClapPlugin::endEdit(int index)
{
    askForFlush(gestures.end(index));
}

bool ClapPlugin::resizeEditor(int width, int height)
{
    // Sizes of zero or below are refused before the cast, where -1 would become 4294967295.
    return hostGui && hostGui->request_resize && width > 0 && height > 0 &&
           hostGui->request_resize(host, (uint32_t)width, (uint32_t)height);
}
