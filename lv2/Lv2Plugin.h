// Lv2Plugin: one instance of Lustrana as an LV2 plug-in, a thin face over the engine surface;
// it is also the engine's host link.
//
// Lifecycle: [instantiation] the constructor makes the engine (everything is allocated here).
// When the host offers a worker, plate impulses are built in its work(); otherwise the engine
// builds them before the next sample, inside run() (offline tools such as lv2apply have no
// worker). activate gives the engine the control ports' values, activates it (tube stage
// warmed up, the impulse for those values current) and settles its first block, so the first
// sample reverberates. [audio thread] run hands changed port values to the engine, processes
// and writes the latency and the meter; it never allocates, locks or waits when a worker is
// offered, and neither does an activation after the first one then (Ardour activates on its
// audio thread). work_response runs in run's context (also inside schedule_work, when the host
// runs the worker synchronously, as Ardour does while freewheeling).
#pragma once

#include "core/EngineSurface.h"
#include "core/Parameters.h"
#include "lv2/Lv2Ports.h"

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <memory>

class Lv2Plugin : public HostLink {
public:
    Lv2Plugin(double sampleRate, const LV2_Feature* const* features);
    ~Lv2Plugin() override;
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    bool isValid() const { return engine != nullptr; }
    void connectPort(uint32_t port, void* data);  // [any thread but run's]
    void activate();  // [instantiation thread; Ardour also calls it on its audio thread]
    void run(uint32_t frames);                    // [audio thread]

    // The worker interface. [worker thread, or inside schedule_work]
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                           const void* data);
    // [audio thread]
    LV2_Worker_Status workResponse(uint32_t size, const void* data);

    // HostLink
    SynthesisDriver synthesisDriver() const override;
    bool scheduleSynthesis() override;  // [audio thread]

private:
    // Hands every control port whose value moved to the engine; a rising edge of the ping
    // port sends the plate click when pingEdges.
    void takeControls(bool pingEdges);

    const LV2_Worker_Schedule* worker = nullptr;   // the host's worker, or null
    std::unique_ptr<EngineSurface> engine;         // owned
    float* ports[lv2port::kCount] = {};            // connected buffers [audio thread reads]
    float given[kNumParams];                       // values last handed to the engine
    bool pingHigh = false;                         // the ping port was up at the last run
    bool prepared = false;                         // activated before: the plate was built
    float level = 0.0f;                            // meter value of the last block
};
