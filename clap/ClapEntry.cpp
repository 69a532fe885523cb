// The library's entry: clap_entry, the only symbol Lustrana.clap exports, its plug-in factory
// with the one descriptor, and the C functions of the plug-in record and of its extensions,
// each handing on to the instance's ClapPlugin.
#include "clap/ClapEditor.h"
#include "clap/ClapPlugin.h"
#include "core/PluginIdentity.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/plugin-factory.h>

#include <cstring>
#include <new>

namespace {

// Turns the record the host passes back into its ClapPlugin; every wrapper below goes through it.
ClapPlugin* self(const clap_plugin_t* plugin)
{
    return ClapPlugin::of(plugin);
}

// ---- audio-ports: one stereo input, one stereo output, processed in place as a pair ----

uint32_t audioPortCount(const clap_plugin_t*, bool)
{
    return 1;
}

bool audioPortInfo(const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    // Each direction has exactly one port, index 0.
    if (index != 0 || !info)
        return false;
    // Zeroing first leaves every field not set below at zero.
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    std::strcpy(info->name, isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // Naming port 0 of the other direction lets the host hand the same buffer to input and output.
    info->in_place_pair = 0;  // the other direction's port 0
    return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {audioPortCount, audioPortInfo};

// ---- params ----

uint32_t paramCount(const clap_plugin_t*)
{
    return kNumParams;
}

bool paramInfo(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
{
    return self(p)->paramInfo(index, info);
}

bool paramValue(const clap_plugin_t* p, clap_id id, double* value)
{
    return self(p)->paramValue(id, value);
}

bool valueToText(const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size)
{
    return self(p)->valueToText(id, value, text, size);
}

bool textToValue(const clap_plugin_t* p, clap_id id, const char* text, double* value)
{
    return self(p)->textToValue(id, text, value);
}

void paramFlush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
{
    self(p)->flush(in, out);
}

// The functions must follow the field order of clap_plugin_params_t: count, get_info, get_value,
// value_to_text, text_to_value, flush.
const clap_plugin_params_t kParams = {paramCount, paramInfo, paramValue, valueToText, textToValue, paramFlush};

// ---- state, latency, tail, render ----

bool stateSave(const clap_plugin_t* p, const clap_ostream_t* stream)
{
    return self(p)->saveState(stream);
}

bool stateLoad(const clap_plugin_t* p, const clap_istream_t* stream)
{
    return self(p)->loadState(stream);
}

const clap_plugin_state_t kState = {stateSave, stateLoad};

uint32_t latency(const clap_plugin_t*)
{
    // The latency is a constant, so no instance is needed.
    return EngineSurface::kLatencySamples;
}

const clap_plugin_latency_t kLatency = {latency};

uint32_t tail(const clap_plugin_t* p)
{
    // The instance adds the latency to the engine's own tail.
    return self(p)->tail();
}

const clap_plugin_tail_t kTail = {tail};

bool hardRealtime(const clap_plugin_t*)
{
    // False lets the host render offline faster than real time.
    return false;  // an offline render is as good as a real-time one, and reproducible
}

bool setRender(const clap_plugin_t* p, clap_plugin_render_mode mode)
{
    return self(p)->setRenderMode(mode);
}

const clap_plugin_render_t kRender = {hardRealtime, setRender};

// ---- gui (X11, embedded), with the timer and the descriptor it asks the host for ----

bool guiIsApiSupported(const clap_plugin_t* p, const char* api, bool floating)
{
    // Embedded X11 only, and only when the host gave timer support.
    return self(p)->guiSupported(api, floating);
}

bool guiPreferredApi(const clap_plugin_t*, const char** api, bool* floating)
{
    if (!api || !floating)
        return false;
    *api = CLAP_WINDOW_API_X11;
    *floating = false;
    return true;
}

bool guiCreate(const clap_plugin_t* p, const char* api, bool floating)
{
    return self(p)->guiCreate(api, floating);
}

void guiDestroy(const clap_plugin_t* p)
{
    self(p)->guiDestroy();
}

bool guiSetScale(const clap_plugin_t* p, double scale)
{
    return self(p)->guiSetScale(scale);
}

bool guiGetSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{
    ClapEditor* editor = self(p)->editorWindow();
    // False until guiCreate has made the editor, so a size asked for earlier is refused.
    return editor && editor->size(width, height);
}

bool guiCanResize(const clap_plugin_t*)
{
    // The host must not resize the window; size changes start in the editor and go through
    // request_resize.
    return false;  // its zoom menu resizes it
}

bool guiResizeHints(const clap_plugin_t*, clap_gui_resize_hints_t*)
{
    return false;
}

bool guiAdjustSize(const clap_plugin_t*, uint32_t*, uint32_t*)
{
    return false;
}

bool guiSetSize(const clap_plugin_t* p, uint32_t width, uint32_t height)
{
    ClapEditor* editor = self(p)->editorWindow();
    // True only when the size asked for is the editor's current one.
    return editor && editor->setSize(width, height);
}

bool guiSetParent(const clap_plugin_t* p, const clap_window_t* window)
{
    ClapEditor* editor = self(p)->editorWindow();
    // True only after guiCreate succeeded and the window opened in the given parent.
    return editor && editor->setParent(window);
}

bool guiSetTransient(const clap_plugin_t*, const clap_window_t*)
{
    return false;  // no floating window
}

void guiSuggestTitle(const clap_plugin_t*, const char*)
{
}

// Both show and hide only report whether a gui exists; nothing is mapped or unmapped here.
bool guiShow(const clap_plugin_t* p)
{
    // The window is mapped inside the host's from set_parent on; the host shows its own.
    return self(p)->editorWindow() != nullptr;
}

bool guiHide(const clap_plugin_t* p)
{
    return self(p)->editorWindow() != nullptr;
}

const clap_plugin_gui_t kGui = {guiIsApiSupported, guiPreferredApi, guiCreate,     guiDestroy,
                                guiSetScale,       guiGetSize,      guiCanResize,  guiResizeHints,
                                guiAdjustSize,     guiSetSize,      guiSetParent,  guiSetTransient,
                                guiSuggestTitle,   guiShow,         guiHide};

// Timer and descriptor callbacks go to the editor; with no gui they are dropped.
void onTimer(const clap_plugin_t* p, clap_id id)
{
    if (ClapEditor* editor = self(p)->editorWindow())
        editor->onTimer(id);
}

const clap_plugin_timer_support_t kTimerSupport = {onTimer};

void onFd(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags)
{
    if (ClapEditor* editor = self(p)->editorWindow())
        editor->onFd(fd, flags);
}

const clap_plugin_posix_fd_support_t kFdSupport = {onFd};

// ---- the plug-in record ----

bool pluginInit(const clap_plugin_t* p)
{
    return self(p)->init();
}

void pluginDestroy(const clap_plugin_t* p)
{
    // Frees the instance createPlugin allocated; its destructor closes the editor before the
    // engine goes.
    delete self(p);
}

bool pluginActivate(const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
{
    return self(p)->activate(rate, minFrames, maxFrames);
}

void pluginDeactivate(const clap_plugin_t* p)
{
    self(p)->deactivate();
}

// Starting and stopping processing need no work; activate and deactivate carry the state.
bool pluginStartProcessing(const clap_plugin_t*)
{
    return true;
}

void pluginStopProcessing(const clap_plugin_t*)
{
}

void pluginReset(const clap_plugin_t* p)
{
    self(p)->reset();
}

clap_process_status pluginProcess(const clap_plugin_t* p, const clap_process_t* process)
{
    return self(p)->process(process);
}

const void* pluginExtension(const clap_plugin_t*, const char* id)
{
    if (!id)
        return nullptr;
    struct Extension {
        const char* id;
        const void* table;
    };
    // Maps each extension id the host may ask for to its function table.
    static const Extension kExtensions[] = {
        {CLAP_EXT_AUDIO_PORTS, &kAudioPorts}, {CLAP_EXT_PARAMS, &kParams},   {CLAP_EXT_STATE, &kState},
        {CLAP_EXT_LATENCY, &kLatency},        {CLAP_EXT_TAIL, &kTail},       {CLAP_EXT_RENDER, &kRender},
        {CLAP_EXT_GUI, &kGui},                {CLAP_EXT_TIMER_SUPPORT, &kTimerSupport},
        {CLAP_EXT_POSIX_FD_SUPPORT, &kFdSupport},
    };
    // An exact string match picks the table; an unknown id gives null, which the host reads as
    // unsupported.
    for (const Extension& e : kExtensions)
        if (std::strcmp(id, e.id) == 0)
            return e.table;
    return nullptr;
}

void pluginOnMainThread(const clap_plugin_t*)
{
}

// ---- the descriptor and the factory ----

const char* kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB, CLAP_PLUGIN_FEATURE_STEREO,
                           nullptr};

// Fields in the order of clap_plugin_descriptor_t: version, id, name, vendor, url, manual url,
// support url, version, description, features.
const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION_INIT,
    ClapPlugin::kId,
    kPluginName,
    kPluginVendor,
    "https://lustranafx.eu/",
    "",
    "",
    LUSTRANA_VERSION,
    "A stereo plate reverb: a suspended metal plate's impulse, synthesised from noise",
    kFeatures,
};

// A shared template: plugin_data is null here and is set in each instance's own copy by the
// ClapPlugin constructor.
const clap_plugin_t kFunctions = {
    &kDescriptor,        nullptr,          pluginInit,  pluginDestroy,   pluginActivate,     pluginDeactivate,
    pluginStartProcessing, pluginStopProcessing, pluginReset, pluginProcess, pluginExtension, pluginOnMainThread,
};

uint32_t pluginCount(const clap_plugin_factory_t*)
{
    return 1;
}

const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t*, uint32_t index)
{
    // One descriptor, so only index 0 is valid.
    return index == 0 ? &kDescriptor : nullptr;
}

// Refuses a null host, an id other than this plug-in's, and a host whose CLAP version is
// incompatible.
const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    // Nothing of the host is called here: its extensions are looked up in init.
    if (!host || !id || std::strcmp(id, ClapPlugin::kId) != 0 || !clap_version_is_compatible(host->clap_version))
        return nullptr;
    // A throwing allocation or constructor gives null instead of letting the exception cross the C
    // interface.
    try {
        return (new ClapPlugin(host, kFunctions))->record();
    } catch (...) {
        return nullptr;
    }
}

const clap_plugin_factory_t kFactory = {pluginCount, pluginDescriptor, createPlugin};

bool entryInit(const char*)
{
    return true;  // nothing to prepare: scanning stays quick
}

void entryDeinit()
{
}

const void* entryFactory(const char* id)
{
    // Only the plug-in factory is offered; any other factory id gives null.
    return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

} // namespace

// The version field tells the host which CLAP interface the table follows.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entryInit, entryDeinit,
                                                              entryFactory};
