// A CLAP host of the tests' own, behaving as the format's rules say a host behaves: it loads
// the installed Lustrana.clap with dlopen and clap_entry, creates instances through the
// plug-in factory, offers the host extensions a DAW offers (params, latency, tail, gui,
// timer-support, posix-fd-support, state, thread-check), records every call the plug-in
// makes, and checks that each came on a thread the rules allow: the main thread is the one
// that made the host, the audio thread whichever thread is inside process, reset,
// start/stop_processing or an active flush.
#pragma once

#include "support/Plugin.h"
#include "support/format_renders.h"

#include "clap/ClapExtensions.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Where the tests' install step put the plug-in (lib/clap below the prefix).
std::string installedClapFile();

class ClapLibrary {
public:
    explicit ClapLibrary(const std::string& path);  // the test fails if it does not load
    ~ClapLibrary();                                 // deinit, then dlclose
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

ClapLibrary& clapLibrary();  // the installed plug-in, loaded once per test program

// A parameter change for the plug-in: a PARAM_VALUE event at a sample of the block.
struct ParamEvent {
    uint32_t time;
    uint32_t id;
    double value;
};

// What the plug-in sent out of process or flush.
struct OutEvent {
    uint16_t type;     // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
    uint32_t time;
    uint32_t id;
    double value;      // for PARAM_VALUE
    uint32_t flags;
};

class ClapInstance {
public:
    // Creates the plug-in through the factory and initialises it; valid() says whether it
    // worked. withTimers: offer timer-support (the gui needs it).
    explicit ClapInstance(bool withTimers = true);
    ~ClapInstance();  // stops, deactivates, destroys the gui and the plug-in
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    bool valid() const { return plugin != nullptr; }
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_tail_t* tail = nullptr;
    const clap_plugin_render_t* render = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    const clap_plugin_timer_support_t* timerSupport = nullptr;
    const clap_plugin_posix_fd_support_t* fdSupport = nullptr;

    bool activate(double rate, uint32_t minFrames = 1, uint32_t maxFrames = 8192);
    void deactivate();
    bool startProcessing();   // on this thread, as the audio thread
    void stopProcessing();
    void reset();             // as the audio thread
    // One process call on this thread as the audio thread: the planar stereo buffers
    // (outputs may be the inputs), the events sorted by time; what the plug-in sent out is
    // added to `out` when given. outCapacity: how many events the output list takes.
    clap_process_status process(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames,
                                const std::vector<ParamEvent>& events = {}, std::vector<OutEvent>* out = nullptr,
                                size_t outCapacity = 1024);
    // params.flush: as the audio thread while active, the main thread otherwise.
    void flush(const std::vector<ParamEvent>& events, std::vector<OutEvent>* out = nullptr);
    double value(uint32_t id);  // params.get_value, NaN when refused

    // state with streams that move at most `chunk` bytes per call
    bool save(std::vector<uint8_t>& bytes, size_t chunk = 4096);
    bool load(const std::vector<uint8_t>& bytes, size_t chunk = 4096, bool failAtEnd = false);

    // The gui's host side: registered timers and descriptors, served by pump.
    std::map<clap_id, uint32_t> timers;         // id → period, ms
    std::map<int, uint32_t> fds;                // descriptor → flags
    // Runs registered timers when due and on_fd for ready descriptors, for about ms.
    void pump(int ms);

    // Calls the plug-in made, counted [any thread].
    std::atomic<int> flushRequests{0};
    std::atomic<int> tailChanges{0};
    std::atomic<int> rescans{0};               // params.rescan
    std::atomic<uint32_t> lastRescanFlags{0};
    std::atomic<int> latencyChanges{0};
    std::atomic<int> restarts{0};
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;  // [main thread]
    bool acceptResize = true;                   // the answer to request_resize
    // Calls on a thread the rules forbid, as text ("request_flush on the audio thread").
    std::vector<std::string> violations() const;

private:
    static const void* hostExtension(const clap_host_t* host, const char* id);
    static ClapInstance& of(const clap_host_t* host) { return *static_cast<ClapInstance*>(host->host_data); }
    void mainThreadOnly(const char* call);
    void audioThreadOnly(const char* call);
    void notAudioThread(const char* call);

    clap_host_t host{};
    bool offerTimers;
    std::thread::id mainThread;                // the thread that made the instance
    bool active = false, processing = false;
    mutable std::mutex violationMutex;
    std::vector<std::string> wrongThreads;
    clap_id nextTimer = 1;
    std::map<clap_id, double> timerDue;        // ms since the epoch below
};

// Renders in through a fresh instance on a fresh thread (whose dither starts at 1): the values
// given by flush before activation, render mode offline (unless realtime), then process in
// blocks of the given lengths, repeated, with the changes as events inside the blocks.
using ParamChange = ValueChange;
struct ClapRender {
    std::vector<uint32_t> blocks = {512};
    bool inPlace = false;
    double rate = 44100.0;
    bool offline = true;
};
StereoBuffer renderClap(const StereoBuffer& in, const std::vector<std::pair<int, float>>& values,
                        const std::vector<ParamChange>& changes = {}, const ClapRender& how = {});

