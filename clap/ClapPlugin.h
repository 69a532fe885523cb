// ClapPlugin: one instance of Lustrana as a CLAP plug-in, a thin face over the engine surface;
// it is also the engine's host link.
//
// Lifecycle, as CLAP orders it: [main thread] init makes the engine (everything is allocated
// there) and looks up the host's extensions; activate sets the rate, activates the engine
// (the tube stage warmed up, the plate for the current values built) and settles its first
// block, so the first sample reverberates; an activation after the first also resets the
// engine, so nothing of the audio before it is heard (at the new rate, if it changed).
// [audio thread] start_processing, process, stop_processing, reset, and params.flush while
// active. [main thread] deactivate, destroy, and every params, state, latency, tail, render
// and gui function; params.flush while inactive.
//
// Parameters: ids 0 … 16 are the table's indices, values the normalised 0 … 1 the table
// stores. A host's PARAM_VALUE event becomes a change at its sample offset, where the engine
// splits the block. The editor's gestures go out as GESTURE_BEGIN, PARAM_VALUE and GESTURE_END
// from the next process or flush, which params.request_flush asks for.
//
// Plate impulses: the process-wide timer builds them in real time (SynthesisDriver::Timer);
// once the host says it renders offline (clap.render), a requested impulse is built before
// the next sample, so an export does not depend on the machine's speed.
//
// reset clears the signal (EngineSurface::reset) and keeps values and plate. A state (see
// ClapState.h) may be loaded while the audio thread processes: each value crosses as one
// atomic store, and the editor and the host (params.rescan) are told on the main thread.
//
// The only host function called from the audio thread is tail.changed.
#pragma once

#include "clap/ClapExtensions.h"
#include "clap/EditorGestures.h"
#include "core/EngineSurface.h"
#include "core/Parameters.h"

#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <atomic>
#include <memory>
#include <optional>

class ClapEditor;

class ClapPlugin : public HostLink {
public:
    static constexpr char kId[] = "eu.lustranafx.lustrana";
    static constexpr uint32_t kMaxChanges = 256;  // parameter changes handed over per call

    // functions: the record the host gets (descriptor and functions), which the entry fills;
    // its plugin_data becomes this.
    ClapPlugin(const clap_host_t* host, const clap_plugin_t& functions);
    ~ClapPlugin() override;
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    clap_plugin_t* record() { return &plugin; }
    static ClapPlugin* of(const clap_plugin_t* plugin) { return static_cast<ClapPlugin*>(plugin->plugin_data); }

    // clap_plugin
    bool init();
    bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process(const clap_process_t* process);

    // params
    bool paramInfo(uint32_t index, clap_param_info_t* info) const;
    bool paramValue(clap_id id, double* value);
    bool valueToText(clap_id id, double value, char* text, uint32_t size) const;
    bool textToValue(clap_id id, const char* text, double* value) const;
    void flush(const clap_input_events_t* in, const clap_output_events_t* out);

    // state
    bool saveState(const clap_ostream_t* stream);
    bool loadState(const clap_istream_t* stream);

    // [main thread, audio thread] the tail counted from the last input sample: the latency,
    // then the plate and the pre-delay.
    uint32_t tail();
    // [main thread]
    bool setRenderMode(clap_plugin_render_mode mode);

    // gui [main thread]
    bool guiSupported(const char* api, bool floating) const;
    bool guiCreate(const char* api, bool floating);
    void guiDestroy();
    bool guiSetScale(double scale);
    ClapEditor* editorWindow() { return editor.get(); }

    // HostLink
    SynthesisDriver synthesisDriver() const override { return SynthesisDriver::Timer; }
    bool rendersOffline() override { return offline.load(std::memory_order_relaxed); }
    void beginEdit(int index) override;
    void parameterEdited(int index, float value) override;
    void endEdit(int index) override;
    bool resizeEditor(int width, int height) override;
    std::optional<double> editorScale() const override { return hostScale; }

private:
    template <typename T> const T* hostExtension(const char* id) const;
    // The host's events of one call, from `next` on, into `changes` (offsets relative to
    // `from`) until the list ends, the buffer is full or an event lies at or beyond `until`.
    int takeChanges(const clap_input_events_t* in, uint32_t& next, uint32_t count, int from, int frames);
    // Sends what the editor marked as output events.
    void sendGestures(const clap_output_events_t* out);
    // The request to flush, when the editor marked something new.
    void askForFlush(bool marked);

    clap_plugin_t plugin;                               // the record the host holds
    const clap_host_t* host;                            // the host, for its lifetime
    const clap_host_params_t* hostParams = nullptr;     // its extensions, or null
    const clap_host_tail_t* hostTail = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_posix_fd_support_t* hostFds = nullptr;

    std::unique_ptr<EngineSurface> engine;              // made by init
    std::unique_ptr<ClapEditor> editor;                 // between gui create and destroy
    EditorGestures gestures;                            // the editor's gestures for the host

    // [main thread]
    bool active = false;                                // between activate and deactivate
    bool activatedBefore = false;                       // an activation happened before
    std::optional<double> hostScale;                    // from gui.set_scale

    std::atomic<bool> offline{false};                   // clap.render said offline [main
                                                        // writes, audio reads]
    // [audio thread]
    uint32_t reportedTail = 0;                          // the tail the host was last told
    EngineSurface::ParameterChange changes[kMaxChanges];// one call's changes
};
