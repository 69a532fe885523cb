// EngineSurface: everything a plug-in format needs from the Lustrana engine. The VST 2.4
// effect, the LV2, VST3 and CLAP bindings all reach the one engine through it; none of them
// sees its DSP components or another format's interface.
//
// Lifecycle: create (everything is allocated here) → setSampleRate → activate (and settle) →
// processBlock … (reset) → destruction. [UI thread] everything but processBlock, reset,
// meterLevel, ping and the synthesis service. [audio thread] processBlock and reset. Values
// cross between threads as atomics.
#pragma once

#include "core/HostLink.h"

#include <memory>

class EngineSurface {
public:
    // The dry and the reverberated signal come out this many samples late, at every rate.
    static constexpr int kLatencySamples = 2048;

    // One parameter change at a sample offset of a block (0 … frames; a change at `frames`
    // takes effect after the block's last sample). Changes come in order of their offsets.
    struct ParameterChange {
        int offset;
        int index;
        float value;
    };

    // A new engine that reaches its host through `host`, which outlives it. Null when it
    // cannot be made (out of memory). [UI thread]
    static std::unique_ptr<EngineSurface> create(HostLink& host);

    virtual ~EngineSurface() = default;

    // Parameters [any thread]: values are stored as given, unclamped; processing reads them
    // safely (NaN as the default, the rest held to 0..1). Indices outside 0..16 touch nothing.
    virtual float parameterValue(int index) = 0;
    virtual void setParameterValue(int index, float value) = 0;

    // Programs [UI thread]: a bank of kNumPrograms; changing the program first stores the live
    // values into the current one.
    virtual int currentProgram() = 0;
    virtual void changeProgram(int program) = 0;
    // The name as hosts list it, into kProgramNameSize characters; false for no such program.
    virtual bool programName(int program, char* text) = 0;
    virtual void renameProgram(const char* name) = 0;

    // Lifecycle [UI thread, never while processing]
    virtual void setSampleRate(float rate) = 0;
    // Warms the tube stage up the first time and makes the plate impulse for the current
    // values current, unless the one in use matches them, so the first sample reverberates.
    // At a rate other than the one of the last warm-up, it also warms up the copy of the tube
    // stage that reset() restores (the stage in use keeps its state).
    virtual void activate() = 0;
    // Runs a first block's control update now and builds the impulse it asks for, so that
    // what an instance sounds like does not depend on when a worker or the timer gets to it.
    virtual void settle() = 0;
    // [audio thread, or any thread while not processing] Silences the instance: the delay
    // rings, the filter memories, the convolver's signal history, the limiter and the
    // modulators are cleared, and the tube stage returns to the state its warm-up left at the
    // current rate (a copy made when it warmed up; the warm-up is not run again). The values,
    // the programs, the plate impulse and a pending request stay. What follows sounds as it
    // would from a fresh instance activated with the same values and plate. The dither is the
    // processing thread's sequence and goes on. Never allocates, locks or waits.
    virtual void reset() = 0;

    // [audio thread] Processes frames samples, in place or not; each change is applied at its
    // offset (the block is split there). Never allocates, locks or waits in real time.
    virtual void processBlock(const float* const* inputs, float* const* outputs, int frames,
                         const ParameterChange* changes = nullptr, int changeCount = 0) = 0;
    // [any thread] the level to the plate of the last block, 0 (-72 dB) … 1 (0 dB).
    virtual float meterLevel() = 0;
    // [any thread] one unit impulse into the plate at the next processed sample.
    virtual void ping() = 0;
    // [any thread] how long the output rings on after the input stops, in samples at the
    // current rate: the plate impulse's length plus the pre-delay.
    virtual int tailSamples() = 0;

    // Synthesis service for SynthesisDriver::Worker. [the host's worker thread] builds the
    // requested impulse; false when nothing was pending or a loaded one still waits for its
    // swap (processing asks again). [audio thread] the worker's answer arrived.
    virtual bool serveSynthesis() = 0;
    virtual void synthesisAnswered() = 0;
};
