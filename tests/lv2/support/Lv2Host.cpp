/*
 * Loads the installed plug-in through lilv and drives it the way an LV2 host would, so that tests
 * can compare its output with the VST render. One Lv2World, built on the first call to lv2World(),
 * holds the lilv world and plugin that instances and preset reads share. Unless the mode is None,
 * Lv2Instance passes the worker schedule feature. In Synchronous mode, schedule() runs work() and
 * delivers its responses before it returns. In Threaded mode, schedule() queues the message for
 * workerLoop(), respond() queues the results in done, and run() hands them to work_response after
 * the plugin's own run.
 */
#include "lv2/support/Lv2Host.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::string installedLv2Directory()
{
    return std::string(LUSTRANA_BINARY_DIR) + "/lv2-install/lib/lv2";
}

Lv2World::Lv2World()
{
    // Our bundle and the specifications (for the plugin classes), nothing else.
    const std::string path = installedLv2Directory() + ":/usr/lib/lv2";
    // Setting LV2_PATH before lilv_world_load_all limits lilv's scan to these two directories, and
    // the overwrite flag 1 replaces any path already in the environment.
    setenv("LV2_PATH", path.c_str(), 1);
    lilvWorld = lilv_world_new();
    lilv_world_load_all(lilvWorld);
    LilvNode* u = uri(lv2uri::kPlugin);
    // If the bundle is missing, lustrana stays null, and Lv2Instance and lv2PresetValues return
    // early instead of using it.
    lustrana = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilvWorld), u);
    lilv_node_free(u);
    EXPECT_NE(lustrana, nullptr) << "Lustrana not found in " << installedLv2Directory();
}

Lv2World::~Lv2World()
{
    lilv_world_free(lilvWorld);
}

LilvNode* Lv2World::uri(const char* text) const
{
    return lilv_new_uri(lilvWorld, text);
}

Lv2World& lv2World()
{
    // A function-local static, built on the first call and freed at program exit.
    static Lv2World world;
    return world;
}

Lv2Instance::Lv2Instance(WorkerMode m, double rate) : mode(m)
{
    const LilvPlugin* plugin = lv2World().plugin();
    if (!plugin)
        return;
    // The feature array must end with a null pointer; in None mode a null array is passed instead,
    // so the plugin sees no features at all.
    std::vector<const LV2_Feature*> features;
    if (mode != WorkerMode::None) {
        scheduleFeature.handle = this;
        scheduleFeature.schedule_work = &Lv2Instance::schedule;
        workerFeature.URI = LV2_WORKER__schedule;
        workerFeature.data = &scheduleFeature;
        features.push_back(&workerFeature);
    }
    features.push_back(nullptr);
    instance = lilv_plugin_instantiate(plugin, rate, mode == WorkerMode::None ? nullptr : features.data());
    if (!instance)
        return;
    // workerInterface stays null if the plugin gives no worker interface; schedule then returns
    // LV2_WORKER_ERR_UNKNOWN and run delivers nothing.
    if (mode != WorkerMode::None)
        workerInterface =
            static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
    // Every port from kFirstParameter up to kCount is connected to its own slot in control. Only
    // parameter ports get a default from kParameters; the others keep the zero from the
    // initializer. Tests then just write control[] before run.
    for (uint32_t p = lv2port::kFirstParameter; p < lv2port::kCount; p++) {
        if (lv2port::isParameter(p))
            control[p] = kParameters[lv2port::parameterOf(p)].defaultValue;
        lilv_instance_connect_port(instance, p, &control[p]);
    }
    // The thread starts only after instance and workerInterface are set, because workerLoop uses
    // both.
    if (mode == WorkerMode::Threaded)
        worker = std::thread([this] { workerLoop(); });
}

Lv2Instance::~Lv2Instance()
{
    if (worker.joinable()) {
        {
            // stopping is set under the mutex so the worker cannot miss it between testing its
            // predicate and waiting. The thread is joined before the instance is freed, since
            // work() runs on that instance.
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
    }
    if (instance)
        lilv_instance_free(instance);
}

void Lv2Instance::connectAudio(float* inL, float* inR, float* outL, float* outR)
{
    lilv_instance_connect_port(instance, lv2port::kInLeft, inL);
    lilv_instance_connect_port(instance, lv2port::kInRight, inR);
    lilv_instance_connect_port(instance, lv2port::kOutLeft, outL);
    lilv_instance_connect_port(instance, lv2port::kOutRight, outR);
}

void Lv2Instance::activate()
{
    lilv_instance_activate(instance);
}

void Lv2Instance::deactivate()
{
    lilv_instance_deactivate(instance);
}

void Lv2Instance::run(uint32_t frames)
{
    lilv_instance_run(instance, frames);
    // Responses can arrive from the worker at any time; delivering them only here, on the calling
    // thread after run, keeps work_response from ever running alongside run().
    if (mode != WorkerMode::Threaded || !workerInterface)
        return;
    std::deque<std::vector<char>> arrived;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapping out the whole queue lets work_response run without the mutex held, so the
        // worker can keep appending; anything that arrives after the swap waits for the next run.
        arrived.swap(done);
    }
    for (auto& r : arrived)
        workerInterface->work_response(lilv_instance_get_handle(instance), (uint32_t)r.size(), r.data());
}

void Lv2Instance::waitForWorker()
{
    std::unique_lock<std::mutex> lock(mutex);
    // Returns once no job is queued and work() is not running. The responses that work produced
    // stay in done until the next run.
    wake.wait(lock, [this] { return jobs.empty() && !busy; });
}

LV2_Worker_Status Lv2Instance::schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto* self = static_cast<Lv2Instance*>(handle);
    // Counts every call, including those that fail for lack of a worker interface.
    self->scheduled++;
    if (!self->workerInterface)
        return LV2_WORKER_ERR_UNKNOWN;
    const char* bytes = static_cast<const char*>(data);
    // Synchronous: work() runs on the caller's thread, and its responses, collected in responses,
    // are delivered before schedule returns. This means the change is in place for the plugin's
    // next step.
    if (self->mode == WorkerMode::Synchronous) {
        self->responses.clear();
        LV2_Handle plugin = lilv_instance_get_handle(self->instance);
        self->workerInterface->work(plugin, &Lv2Instance::respond, self, size, data);
        for (auto& r : self->responses)
            self->workerInterface->work_response(plugin, (uint32_t)r.size(), r.data());
        self->responses.clear();
        return LV2_WORKER_SUCCESS;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // The message is copied because the plugin's buffer is only guaranteed for the duration of
        // this call.
        self->jobs.emplace_back(bytes, bytes + size);
    }
    self->wake.notify_all();
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Lv2Instance::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    auto* self = static_cast<Lv2Instance*>(handle);
    const char* bytes = static_cast<const char*>(data);
    // Synchronous responses come on the scheduling thread and need no lock; threaded ones come
    // from the worker thread, so done is guarded.
    if (self->mode == WorkerMode::Synchronous) {
        self->responses.emplace_back(bytes, bytes + size);
    } else {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->done.emplace_back(bytes, bytes + size);
    }
    return LV2_WORKER_SUCCESS;
}

void Lv2Instance::workerLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // stopping is checked first, so any jobs still queued at shutdown are dropped.
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping)
            return;
        std::vector<char> job = std::move(jobs.front());
        jobs.pop_front();
        // busy is set before unlocking so that waitForWorker does not take an empty queue for
        // finished while work() still runs.
        busy = true;
        // The lock is released during work() so that schedule can queue jobs and run can take
        // responses in the meantime.
        lock.unlock();
        workerInterface->work(lilv_instance_get_handle(instance), &Lv2Instance::respond, this, (uint32_t)job.size(),
                              job.data());
        lock.lock();
        busy = false;
        // Wakes waitForWorker, which waits on the same condition variable.
        wake.notify_all();
    }
}

namespace {


} // namespace

StereoBuffer renderLv2(const StereoBuffer& in, const std::vector<std::pair<int, float>>& values,
                       const std::vector<PortChange>& changes, const Lv2Render& how)
{
    StereoBuffer out(in.size());
    onFreshThread([&] {
        Lv2Instance lv2(how.mode, how.rate);
        if (!lv2.valid()) {
            ADD_FAILURE() << "no instance";
            return;
        }
        for (const auto& [index, value] : values)
            lv2.control[lv2port::portOf(index)] = value;
        StereoBuffer work = in;  // in place: the outputs are written over this copy
        // With inPlace, outputs are written at the same addresses as the inputs, inside work.
        StereoBuffer* target = how.inPlace ? &work : &out;
        lv2.activate();
        size_t pos = 0, next = 0, blockIndex = 0;
        // The blockIndex == 0 test makes an empty input still run once, with n = 0.
        while (pos < in.size() || blockIndex == 0) {
            // Applies every change due at or before pos; changes must be sorted by at for this to
            // work.
            while (next < changes.size() && changes[next].at <= pos) {
                lv2.control[changes[next].port] = changes[next].value;
                next++;
            }
            // Block lengths cycle and are clamped to what remains. For example, blocks {256, 100}
            // over 600 samples run 256, 100, then 244. A pending change also cuts the block: with
            // {512} and a change at 300, the run is 300 and then the rest.
            size_t n = std::min<size_t>(how.blocks[blockIndex++ % how.blocks.size()], in.size() - pos);
            if (next < changes.size())
                n = std::min(n, changes[next].at - pos);
            // The ports are reconnected for each block because the offset into the buffers moves.
            lv2.connectAudio(work.left.data() + pos, work.right.data() + pos, target->left.data() + pos,
                             target->right.data() + pos);
            lv2.run((uint32_t)n);
            pos += n;
            // Stops after 100000000 blocks, for example if a block length of 0 keeps pos from
            // advancing.
            if (blockIndex > 100000000)
                break;
        }
        lv2.deactivate();
        if (how.inPlace)
            out = work;
    });
    return out;
}

namespace {

// A URID map of the test's own, as a host keeps one: every URI gets the next number.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    // The handle is the host's URI list; a URI's number is its index plus 1, so the first URI gets
    // 1 and 0 is never handed out.
    auto& uris = *static_cast<std::vector<std::string>*>(handle);
    for (size_t i = 0; i < uris.size(); i++)
        if (uris[i] == uri)
            return (LV2_URID)(i + 1);
    uris.emplace_back(uri);
    return (LV2_URID)uris.size();
}

struct PresetReading {
    LV2_URID_Map* map;
    std::vector<std::pair<int, float>> values;
};

// Callback for lilv_state_emit_port_values. A Float is taken as is and a Double is narrowed; any
// other type fails the test and is skipped. The symbol is then resolved to a port index through
// the plugin, and an unknown symbol falls back to kCount, which is past the connected ports.
void takePortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
{
    auto& reading = *static_cast<PresetReading*>(data);
    float v = 0.0f;
    if (type == reading.map->map(reading.map->handle, LV2_ATOM__Float) && size == sizeof(float))
        std::memcpy(&v, value, sizeof v);
    else if (type == reading.map->map(reading.map->handle, LV2_ATOM__Double) && size == sizeof(double)) {
        double d;
        std::memcpy(&d, value, sizeof d);
        v = (float)d;
    } else {
        ADD_FAILURE() << symbol << ": a value of type " << type << " and size " << size;
        return;
    }
    LilvNode* name = lilv_new_string(lv2World().world(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(lv2World().plugin(), name);
    lilv_node_free(name);
    const uint32_t index = port ? lilv_port_get_index(lv2World().plugin(), port) : lv2port::kCount;
    if (!lv2port::isParameter(index)) {
        ADD_FAILURE() << symbol << " is no parameter port";
        return;
    }
    reading.values.emplace_back(lv2port::parameterOf(index), v);
}

} // namespace

std::vector<std::pair<int, float>> lv2PresetValues(const std::string& presetUri)
{
    std::vector<std::string> uris;
    // The map and its URI list live on this stack frame; the state built with them is freed before
    // returning.
    LV2_URID_Map map{&uris, &mapUri};
    PresetReading reading{&map, {}};
    if (!lv2World().plugin())
        return {};
    LilvNode* preset = lv2World().uri(presetUri.c_str());
    // The preset's resource is loaded first so that its data is in the world for
    // lilv_state_new_from_world.
    lilv_world_load_resource(lv2World().world(), preset);
    LilvState* state = lilv_state_new_from_world(lv2World().world(), &map, preset);
    lilv_node_free(preset);
    if (!state) {
        ADD_FAILURE() << "lilv cannot load the preset " << presetUri;
        return {};
    }
    lilv_state_emit_port_values(state, &takePortValue, &reading);
    lilv_state_free(state);
    return reading.values;
}

StereoBuffer renderVst(const StereoBuffer& in, const std::vector<std::pair<int, float>>& values,
                       const std::vector<PortChange>& changes, int block, float rate)
{
    std::vector<ValueChange> parameterChanges;
    // Only changes to parameter ports carry over, converted to parameter indices; other port
    // changes are dropped.
    for (const PortChange& c : changes)
        if (lv2port::isParameter(c.port))
            parameterChanges.push_back({c.at, lv2port::parameterOf(c.port), c.value});
    return renderVstOffline(in, values, parameterChanges, block, rate);
}
