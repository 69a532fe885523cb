#include "lv2/Lv2Plugin.h"

#include <cstring>

namespace {

constexpr uint8_t kSynthesise = 1;  // the one work message: serve the pending request

} // namespace

Lv2Plugin::Lv2Plugin(double sampleRate, const LV2_Feature* const* features)
{
    for (const LV2_Feature* const* f = features; f && *f; f++)
        if (std::strcmp((*f)->URI, LV2_WORKER__schedule) == 0 && (*f)->data)
            worker = static_cast<const LV2_Worker_Schedule*>((*f)->data);
    engine = EngineSurface::create(*this);
    if (!engine)
        return;
    engine->setSampleRate((float)sampleRate);
    for (int i = 0; i < kNumParams; i++)
        given[i] = engine->parameterValue(i);
}

Lv2Plugin::~Lv2Plugin() = default;

SynthesisDriver Lv2Plugin::synthesisDriver() const
{
    return worker ? SynthesisDriver::Worker : SynthesisDriver::Inline;
}

void Lv2Plugin::connectPort(uint32_t port, void* data)
{
    if (port >= lv2port::kCount)
        return;
    ports[port] = static_cast<float*>(data);
    // Some hosts read the latency before the first run (lv2proc does after activate).
    if (port == lv2port::kLatency && data)
        *ports[port] = (float)EngineSurface::kLatencySamples;
}

void Lv2Plugin::takeControls(bool pingEdges)
{
    for (int i = 0; i < kNumParams; i++) {
        const float* port = ports[lv2port::portOf(i)];
        if (!port)
            continue;
        const float v = *port;
        // Compared bit for bit, so that a NaN from the host is handed over once, not forever.
        if (std::memcmp(&v, &given[i], sizeof v) != 0) {
            given[i] = v;
            engine->setParameterValue(i, v);
        }
    }
    if (const float* ping = ports[lv2port::kPing]) {
        const bool high = *ping > 0.5f;
        if (high && !pingHigh && pingEdges)
            engine->ping();
        pingHigh = high;
    }
}

void Lv2Plugin::activate()
{
    // Hosts connect the control ports before activating; a port not yet connected keeps the
    // value it had, and a value that differs at the first run is followed from there. A ping
    // port found up (a session saved with it up) is no click.
    takeControls(false);
    if (float* latency = ports[lv2port::kLatency])
        *latency = (float)EngineSurface::kLatencySamples;
    // Ardour also activates on its audio thread (a plug-in switched back on while playing):
    // with a worker, only the first activation builds plates here; later changes go to the
    // worker from the first run on, which a host that renders offline runs synchronously.
    if (prepared && worker)
        return;
    prepared = true;
    engine->activate();
    engine->settle();
}

bool Lv2Plugin::scheduleSynthesis()
{
    return worker->schedule_work(worker->handle, sizeof kSynthesise, &kSynthesise) == LV2_WORKER_SUCCESS;
}

void Lv2Plugin::run(uint32_t frames)
{
    takeControls(true);
    if (float* latency = ports[lv2port::kLatency])
        *latency = (float)EngineSurface::kLatencySamples;
    if (!ports[lv2port::kInLeft] || !ports[lv2port::kInRight] || !ports[lv2port::kOutLeft] ||
        !ports[lv2port::kOutRight])
        return;

    // Without a worker a block of no samples does nothing; with one it may still hand a
    // shaping change to the worker.
    if (frames > 0 || worker) {
        const float* in[2] = {ports[lv2port::kInLeft], ports[lv2port::kInRight]};
        float* out[2] = {ports[lv2port::kOutLeft], ports[lv2port::kOutRight]};
        engine->processBlock(in, out, (int)frames);
        if (frames > 0)
            level = engine->meterLevel();
    }
    if (float* meter = ports[lv2port::kLevel])
        *meter = level;
}

LV2_Worker_Status Lv2Plugin::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                  uint32_t size, const void* data)
{
    if (size != sizeof kSynthesise || *static_cast<const uint8_t*>(data) != kSynthesise)
        return LV2_WORKER_ERR_UNKNOWN;
    // False when nothing was pending any more or a loaded impulse still waits for its swap:
    // processing asks again once the request is still there and the back set is free.
    engine->serveSynthesis();
    return respond(handle, sizeof kSynthesise, &kSynthesise);
}

LV2_Worker_Status Lv2Plugin::workResponse(uint32_t, const void*)
{
    // The convolver swaps the loaded impulse in by itself at its next block boundary.
    engine->synthesisAnswered();
    return LV2_WORKER_SUCCESS;
}
