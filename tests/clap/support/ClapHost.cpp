/*
 * Drives the installed CLAP plug-in as a host would for the tests. The library is loaded once per
 * process with dlopen, and each instance supplies host extensions, feeds parameter events and
 * moves state through streams of a chosen chunk size. Host callbacks count what they receive on
 * the instance and check which thread role made the call. An AudioRole guard marks the calls the
 * host makes as its audio thread, and wrong-thread calls collect under a mutex for violations().
 * The lifecycle is the CLAP one: init in the constructor, activate before process (which starts
 * processing on first use), and the destructor unwinds stopProcessing, deactivate and destroy in
 * that order. pump() serves registered fds and timers on the calling thread.
 */
#include "clap/support/ClapHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Thread-local, so a main thread and an audio thread each see only their own role.
thread_local bool inAudioRole = false;  // this thread is inside an [audio-thread] call

// Sets the flag for the life of a scope wrapped around a call the host makes as its audio thread.
struct AudioRole {
    AudioRole() { inAudioRole = true; }
    ~AudioRole() { inAudioRole = false; }
};

// Steady-clock milliseconds, which never run backwards, used for timer deadlines.
double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- event lists ----

struct InList {
    std::vector<clap_event_param_value_t> events;
};

uint32_t inSize(const clap_input_events_t* list)
{
    return (uint32_t)static_cast<const InList*>(list->ctx)->events.size();
}

// An index past the list gives null. The header is the event's first member, so its address is the
// whole event's.
const clap_event_header_t* inGet(const clap_input_events_t* list, uint32_t index)
{
    const auto& events = static_cast<const InList*>(list->ctx)->events;
    return index < events.size() ? &events[index].header : nullptr;
}

// When out is null, pushed events are still checked and counted but not kept. Once capacity pushes
// have been taken, outPush answers false, as a full host queue would.
struct OutList {
    std::vector<OutEvent>* out;
    size_t capacity;
    size_t taken = 0;
};

bool outPush(const clap_output_events_t* list, const clap_event_header_t* h)
{
    auto* o = static_cast<OutList*>(list->ctx);
    if (o->taken >= o->capacity)
        return false;
    o->taken++;
    EXPECT_EQ(h->space_id, CLAP_CORE_EVENT_SPACE_ID);
    // The id stays CLAP_INVALID_ID and the value 0 for event kinds that carry neither.
    OutEvent e{h->type, h->time, CLAP_INVALID_ID, 0.0, h->flags};
    if (h->type == CLAP_EVENT_PARAM_VALUE) {
        EXPECT_EQ(h->size, sizeof(clap_event_param_value_t));
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
        e.id = v->param_id;
        e.value = v->value;
        EXPECT_EQ(v->note_id, -1);
    } else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) {
        EXPECT_EQ(h->size, sizeof(clap_event_param_gesture_t));
        e.id = reinterpret_cast<const clap_event_param_gesture_t*>(h)->param_id;
    } else {
        // An unexpected type fails the test, but it is still taken and recorded.
        ADD_FAILURE() << "an output event of type " << h->type;
    }
    if (o->out)
        o->out->push_back(e);
    return true;
}

// Events keep the order given. A note id, port, channel and key of -1 apply the value to all of
// them, as CLAP defines, and the flags are 0.
InList eventsOf(const std::vector<ParamEvent>& events)
{
    InList list;
    for (const ParamEvent& p : events) {
        clap_event_param_value_t e = {};
        e.header = {sizeof e, p.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = p.id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = p.value;
        list.events.push_back(e);
    }
    return list;
}

// ---- streams ----

struct OutStream {
    std::vector<uint8_t>* bytes;
    size_t chunk;
};

// Accepts at most chunk bytes per call and returns how many it took, so the plug-in must loop. For
// example, 84 bytes in chunks of 5 take 17 calls: 16 of 5 and one of 4.
int64_t streamWrite(const clap_ostream_t* s, const void* buffer, uint64_t size)
{
    auto* o = static_cast<OutStream*>(s->ctx);
    const size_t n = (size_t)std::min<uint64_t>(size, o->chunk);
    const auto* b = static_cast<const uint8_t*>(buffer);
    o->bytes->insert(o->bytes->end(), b, b + n);
    return (int64_t)n;
}

struct InStream {
    const std::vector<uint8_t>* bytes;
    size_t chunk;
    bool failAtEnd;
    size_t at = 0;
};

// At the end, gives 0 to signal end of stream, or -1 when failAtEnd is set. Otherwise it gives the
// least of the request, the chunk and what remains: at 82 of 84, a request for 4 with chunk 3 gets
// 2.
int64_t streamRead(const clap_istream_t* s, void* buffer, uint64_t size)
{
    auto* i = static_cast<InStream*>(s->ctx);
    if (i->at >= i->bytes->size())
        return i->failAtEnd ? -1 : 0;
    const size_t n = (size_t)std::min<uint64_t>({size, (uint64_t)i->chunk, (uint64_t)(i->bytes->size() - i->at)});
    std::memcpy(buffer, i->bytes->data() + i->at, n);
    i->at += n;
    return (int64_t)n;
}

} // namespace

// The plug-in as installed into the build tree, not the copy next to the build's objects.
std::string installedClapFile()
{
    return std::string(LUSTRANA_BINARY_DIR) + "/clap-install/lib/clap/Lustrana.clap";
}

ClapLibrary::ClapLibrary(const std::string& path)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than mid-test.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        return;
    }
    entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    if (!entry || !entry->init || !entry->init(path.c_str())) {
        ADD_FAILURE() << "no clap_entry, or its init failed";
        // Cleared so the destructor does not call deinit for an entry whose init failed or that
        // has none.
        entry = nullptr;
        return;
    }
    factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory)
        ADD_FAILURE() << "no plug-in factory";
}

// deinit runs before dlclose, while the entry's code is still mapped.
ClapLibrary::~ClapLibrary()
{
    if (entry)
        entry->deinit();
    if (handle)
        dlclose(handle);
}

ClapLibrary& clapLibrary()
{
    // A function-local static: loaded on first use, shared by every instance, and unloaded at
    // process exit.
    static ClapLibrary library(installedClapFile());
    return library;
}

// ---- the host's extensions ----

const void* ClapInstance::hostExtension(const clap_host_t* h, const char* id)
{
    // These tables are static and shared by all instances. Each callback reaches its own instance
    // through the host pointer it is given, whose host_data the constructor sets.
    static const clap_host_params_t params = {
        [](const clap_host_t* h, clap_param_rescan_flags flags) {
            of(h).mainThreadOnly("params.rescan");
            of(h).rescans++;
            of(h).lastRescanFlags = flags;
        },
        [](const clap_host_t* h, clap_id, clap_param_clear_flags) { of(h).mainThreadOnly("params.clear"); },
        [](const clap_host_t* h) {
            of(h).notAudioThread("params.request_flush");
            of(h).flushRequests++;
        },
    };
    // Latency changes are allowed only on the main thread, and each one is counted.
    static const clap_host_latency_t latency = {[](const clap_host_t* h) {
        of(h).mainThreadOnly("latency.changed");
        of(h).latencyChanges++;
    }};
    // Tail changes are allowed only from a call in the audio role.
    static const clap_host_tail_t tail = {[](const clap_host_t* h) {
        of(h).audioThreadOnly("tail.changed");
        of(h).tailChanges++;
    }};
    // Resize requests are recorded and answered with acceptResize. The other gui requests are
    // refused or ignored.
    static const clap_host_gui_t gui = {
        [](const clap_host_t*) {},
        [](const clap_host_t* h, uint32_t width, uint32_t height) {
            of(h).mainThreadOnly("gui.request_resize");
            of(h).resizeRequests.push_back({width, height});
            return of(h).acceptResize;
        },
        [](const clap_host_t*) { return false; },
        [](const clap_host_t*) { return false; },
        [](const clap_host_t*, bool) {},
    };
    // Ids are handed out from nextTimer, and the first firing is due one period after registering.
    static const clap_host_timer_support_t timers = {
        [](const clap_host_t* h, uint32_t period, clap_id* id) {
            ClapInstance& self = of(h);
            self.mainThreadOnly("timer_support.register_timer");
            if (!id)
                return false;
            *id = self.nextTimer++;
            self.timers[*id] = period;
            self.timerDue[*id] = nowMs() + period;
            return true;
        },
        [](const clap_host_t* h, clap_id id) {
            ClapInstance& self = of(h);
            self.mainThreadOnly("timer_support.unregister_timer");
            self.timerDue.erase(id);
            // True only if the id was registered.
            return self.timers.erase(id) == 1;
        },
    };
    static const clap_host_posix_fd_support_t fds = {
        [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
            of(h).mainThreadOnly("posix_fd_support.register_fd");
            // Registering an fd that is already there is refused, since emplace keeps the old
            // entry.
            return of(h).fds.emplace(fd, flags).second;
        },
        [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
            of(h).mainThreadOnly("posix_fd_support.modify_fd");
            auto it = of(h).fds.find(fd);
            if (it == of(h).fds.end())
                return false;
            it->second = flags;
            return true;
        },
        [](const clap_host_t* h, int fd) {
            of(h).mainThreadOnly("posix_fd_support.unregister_fd");
            return of(h).fds.erase(fd) == 1;
        },
    };
    static const clap_host_state_t state = {[](const clap_host_t* h) { of(h).mainThreadOnly("state.mark_dirty"); }};
    static const clap_host_thread_check_t threadCheck = {
        [](const clap_host_t* h) { return std::this_thread::get_id() == of(h).mainThread && !inAudioRole; },
        [](const clap_host_t*) { return inAudioRole; },
    };
    if (!id)
        return nullptr;
    const std::string name = id;
    if (name == CLAP_EXT_PARAMS)
        return &params;
    if (name == CLAP_EXT_LATENCY)
        return &latency;
    if (name == CLAP_EXT_TAIL)
        return &tail;
    if (name == CLAP_EXT_GUI)
        return &gui;
    // Timers are offered only to instances built with them, so a test can also run the plug-in
    // without them.
    if (name == CLAP_EXT_TIMER_SUPPORT)
        return of(h).offerTimers ? &timers : nullptr;
    if (name == CLAP_EXT_POSIX_FD_SUPPORT)
        return &fds;
    if (name == CLAP_EXT_STATE)
        return &state;
    if (name == CLAP_EXT_THREAD_CHECK)
        return &threadCheck;
    return nullptr;
}

void ClapInstance::mainThreadOnly(const char* call)
{
    // Even on the constructing thread, a call made inside an audio role counts as off the main
    // thread.
    if (std::this_thread::get_id() != mainThread || inAudioRole) {
        // The lock is needed because calls in the audio role can come from another thread while
        // the main thread records or reads.
        std::lock_guard<std::mutex> lock(violationMutex);
        wrongThreads.push_back(std::string(call) + " off the main thread");
    }
}

void ClapInstance::audioThreadOnly(const char* call)
{
    if (!inAudioRole) {
        std::lock_guard<std::mutex> lock(violationMutex);
        wrongThreads.push_back(std::string(call) + " off the audio thread");
    }
}

void ClapInstance::notAudioThread(const char* call)
{
    if (inAudioRole) {
        std::lock_guard<std::mutex> lock(violationMutex);
        wrongThreads.push_back(std::string(call) + " on the audio thread");
    }
}

std::vector<std::string> ClapInstance::violations() const
{
    std::lock_guard<std::mutex> lock(violationMutex);
    // Returns a copy taken under the lock, safe to inspect while the other thread goes on.
    return wrongThreads;
}

// ---- the instance ----

ClapInstance::ClapInstance(bool withTimers) : offerTimers(withTimers), mainThread(std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    // Lets the host callbacks find this instance again from the host pointer.
    host.host_data = this;
    host.name = "Lustrana test host";
    host.vendor = "lustranafx.eu";
    host.url = "";
    host.version = "1";
    host.get_extension = &ClapInstance::hostExtension;
    host.request_restart = [](const clap_host_t* h) { of(h).restarts++; };
    host.request_process = [](const clap_host_t*) {};
    host.request_callback = [](const clap_host_t*) {};

    ClapLibrary& library = clapLibrary();
    if (!library.factory)
        return;
    const clap_plugin_t* made = library.factory->create_plugin(library.factory, &host, "eu.lustranafx.lustrana");
    if (!made) {
        ADD_FAILURE() << "the factory made no plug-in";
        return;
    }
    // After a failed init the plug-in is destroyed and not kept, so the destructor has nothing to
    // do.
    if (!made->init(made)) {
        ADD_FAILURE() << "init failed";
        made->destroy(made);
        return;
    }
    plugin = made;
    // Extensions are queried once after init. Any that the plug-in lacks stays null.
    auto ext = [this](const char* id) { return plugin->get_extension(plugin, id); };
    params = static_cast<const clap_plugin_params_t*>(ext(CLAP_EXT_PARAMS));
    state = static_cast<const clap_plugin_state_t*>(ext(CLAP_EXT_STATE));
    latency = static_cast<const clap_plugin_latency_t*>(ext(CLAP_EXT_LATENCY));
    tail = static_cast<const clap_plugin_tail_t*>(ext(CLAP_EXT_TAIL));
    render = static_cast<const clap_plugin_render_t*>(ext(CLAP_EXT_RENDER));
    gui = static_cast<const clap_plugin_gui_t*>(ext(CLAP_EXT_GUI));
    audioPorts = static_cast<const clap_plugin_audio_ports_t*>(ext(CLAP_EXT_AUDIO_PORTS));
    timerSupport = static_cast<const clap_plugin_timer_support_t*>(ext(CLAP_EXT_TIMER_SUPPORT));
    fdSupport = static_cast<const clap_plugin_posix_fd_support_t*>(ext(CLAP_EXT_POSIX_FD_SUPPORT));
}

ClapInstance::~ClapInstance()
{
    if (!plugin)
        return;
    // Stop, then deactivate, then destroy: the order CLAP requires before a plug-in goes away.
    if (processing)
        stopProcessing();
    if (active)
        deactivate();
    plugin->destroy(plugin);
}

bool ClapInstance::activate(double rate, uint32_t minFrames, uint32_t maxFrames)
{
    active = plugin->activate(plugin, rate, minFrames, maxFrames);
    return active;
}

void ClapInstance::deactivate()
{
    if (processing)
        stopProcessing();
    plugin->deactivate(plugin);
    active = false;
}

bool ClapInstance::startProcessing()
{
    // CLAP calls start_processing on the audio thread, so it runs inside the role. The same holds
    // for stop and reset below.
    AudioRole role;
    processing = plugin->start_processing(plugin);
    return processing;
}

void ClapInstance::stopProcessing()
{
    AudioRole role;
    plugin->stop_processing(plugin);
    processing = false;
}

void ClapInstance::reset()
{
    AudioRole role;
    plugin->reset(plugin);
}

clap_process_status ClapInstance::process(const float* inL, const float* inR, float* outL, float* outR,
                                          uint32_t frames, const std::vector<ParamEvent>& events,
                                          std::vector<OutEvent>* out, size_t outCapacity)
{
    // The first process call starts processing itself, so a test need only activate.
    if (!processing)
        startProcessing();
    InList in = eventsOf(events);
    OutList outList{out, outCapacity};
    const clap_input_events_t inEvents = {&in, inSize, inGet};
    const clap_output_events_t outEvents = {&outList, outPush};
    // clap_audio_buffer_t holds non-const channel pointers even for inputs.
    float* inputs[2] = {const_cast<float*>(inL), const_cast<float*>(inR)};
    float* outputs[2] = {outL, outR};
    // Two 32-bit channels, no 64-bit data, latency 0 and no constant channels.
    clap_audio_buffer_t inBuffer = {inputs, nullptr, 2, 0, 0};
    clap_audio_buffer_t outBuffer = {outputs, nullptr, 2, 0, 0};
    clap_process_t p = {};
    // -1 means the steady time is unknown, and a null transport gives the plug-in no transport
    // information.
    p.steady_time = -1;
    p.frames_count = frames;
    p.transport = nullptr;
    p.audio_inputs = &inBuffer;
    p.audio_outputs = &outBuffer;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = &inEvents;
    p.out_events = &outEvents;
    // Only the plug-in call itself runs in the audio role, not the preparation above.
    AudioRole role;
    return plugin->process(plugin, &p);
}

void ClapInstance::flush(const std::vector<ParamEvent>& events, std::vector<OutEvent>* out)
{
    InList in = eventsOf(events);
    // Up to 1024 output events are taken from a flush.
    OutList outList{out, 1024};
    const clap_input_events_t inEvents = {&in, inSize, inGet};
    const clap_output_events_t outEvents = {&outList, outPush};
    // CLAP has the host flush on the audio thread while active and on the main thread otherwise,
    // so the role follows active.
    if (active) {
        AudioRole role;
        params->flush(plugin, &inEvents, &outEvents);
    } else {
        params->flush(plugin, &inEvents, &outEvents);
    }
}

double ClapInstance::value(uint32_t id)
{
    double v = 0.0;
    // A refused id shows up as NaN rather than a value.
    return params->get_value(plugin, id, &v) ? v : std::numeric_limits<double>::quiet_NaN();
}

bool ClapInstance::save(std::vector<uint8_t>& bytes, size_t chunk)
{
    // Cleared first so the bytes hold this save alone.
    bytes.clear();
    OutStream o{&bytes, chunk};
    const clap_ostream_t stream = {&o, streamWrite};
    return state->save(plugin, &stream);
}

bool ClapInstance::load(const std::vector<uint8_t>& bytes, size_t chunk, bool failAtEnd)
{
    // failAtEnd makes reads past the last byte answer -1 instead of 0.
    InStream i{&bytes, chunk, failAtEnd};
    const clap_istream_t stream = {&i, streamRead};
    return state->load(plugin, &stream);
}

void ClapInstance::pump(int ms)
{
    const double end = nowMs() + ms;
    // Runs at least once, so pump(0) still serves whatever is ready.
    do {
        std::vector<pollfd> waits;
        for (const auto& [fd, flags] : fds)
            waits.push_back({fd, (short)((flags & CLAP_POSIX_FD_READ) ? POLLIN : 0), 0});
        // Waits at most 5 ms, which sets how finely timers are served.
        poll(waits.data(), waits.size(), 5);
        for (const pollfd& w : waits)
            if ((w.revents & POLLIN) && fds.count(w.fd))
                fdSupport->on_fd(plugin, w.fd, CLAP_POSIX_FD_READ);
        // Due ids are collected first, because on_timer may register or unregister timers and
        // change the maps during the walk.
        std::vector<clap_id> due;
        for (const auto& [id, at] : timerDue)
            if (nowMs() >= at)
                due.push_back(id);
        for (clap_id id : due) {
            // Skips a timer unregistered by an earlier callback in this pass.
            if (!timers.count(id))
                continue;
            // The next deadline counts from now, not from the missed one, so a late timer fires
            // once, not in a burst.
            timerDue[id] = nowMs() + timers[id];
            timerSupport->on_timer(plugin, id);
        }
    } while (nowMs() < end);
}

// ---- renders ----

StereoBuffer renderClap(const StereoBuffer& in, const std::vector<std::pair<int, float>>& values,
                        const std::vector<ParamChange>& changes, const ClapRender& how)
{
    StereoBuffer out(in.size());
    // The instance is built on that thread, which therefore plays the main thread for it.
    onFreshThread([&] {
        ClapInstance clap;
        if (!clap.valid())
            return;
        std::vector<ParamEvent> initial;
        for (const auto& [index, value] : values)
            initial.push_back({0, (uint32_t)index, value});
        clap.flush(initial);  // inactive: on the main thread
        if (how.offline) {
            EXPECT_TRUE(clap.render->set(clap.plugin, CLAP_RENDER_OFFLINE));
        }
        // The longest block is the maximum frame count given to activate, and 1 is the minimum.
        const uint32_t longest = *std::max_element(how.blocks.begin(), how.blocks.end());
        if (!clap.activate(how.rate, 1, longest)) {
            ADD_FAILURE() << "activate failed";
            return;
        }
        StereoBuffer work = in;  // in place: the outputs are written over this copy
        StereoBuffer* target = how.inPlace ? &work : &out;
        size_t pos = 0, next = 0, block = 0;
        while (pos < in.size()) {
            // Block sizes repeat in turn, and the last block is clipped: 300 frames with blocks
            // {64, 100} run as 64, 100, 64 and 72.
            const size_t n = std::min<size_t>(how.blocks[block++ % how.blocks.size()], in.size() - pos);
            std::vector<ParamEvent> events;
            // Changes are taken in their given order while they fall before the block's end. Each
            // one's time is made relative to the start of its block.
            for (; next < changes.size() && changes[next].at < pos + n; next++)
                events.push_back({(uint32_t)(changes[next].at - pos), (uint32_t)changes[next].index,
                                  changes[next].value});
            const clap_process_status status =
                clap.process(work.left.data() + pos, work.right.data() + pos, target->left.data() + pos,
                             target->right.data() + pos, (uint32_t)n, events);
            // Every block is expected to report CLAP_PROCESS_TAIL.
            EXPECT_EQ(status, CLAP_PROCESS_TAIL);
            pos += n;
        }
        clap.deactivate();
        EXPECT_TRUE(clap.violations().empty());
        // In place, the outputs live in work and are copied out at the end.
        if (how.inPlace)
            out = work;
    });
    return out;
}

