// Activation and reset: what a host that stops and restarts the signal (a CLAP host's reset,
// a re-activation) gets. Nothing here allocates but the copy of the tube stage, which is made
// on the host's thread while nothing processes.
//
// Reset clears the signal and nothing else: the values, the programs, the plate impulse (and
// one that waits for its swap) and a pending request stay. The tube stage cannot be zeroed,
// because a zeroed stage is silent for a second and fades in over half a second more; it is
// put back as its warm-up left it, from the copy warmUpTubeStage keeps. An activation at a
// new rate warms a fresh stage up for that copy, on the host's thread; the audio thread never
// runs a warm-up.
#include "core/Controlsgui.h"

#include "dsp/QS_CHORUS_1.h"
#include "dsp/QS_ConvolverP.h"

#include <algorithm>
#include <memory>
#include <type_traits>

static_assert(std::is_trivially_destructible_v<TubeStage>, "reset constructs the copy in the stage's place");

void Controlsgui::activate()
{
    if (warmTube && warmTubeRate != currentSampleRate) {
        TubeStage fresh(hostPeriod);
        warmUp(fresh);
        warmTube.emplace(fresh);
        warmTubeRate = currentSampleRate;
    }
    prepareToPlay();
}

void Controlsgui::reset()
{
    for (int c = 0; c < 2; c++) {
        std::fill(std::begin(dryRing[c]), std::end(dryRing[c]), 0.0f);
        std::fill(std::begin(preDelayRing[c]), std::end(preDelayRing[c]), 0.0f);
    }
    dryRead = 0;
    dryWrite = dryDelay;
    preDelayRead = 0;
    preDelayWrite = preDelaySamples;  // the next control update sets it again

    // The filters keep their coefficients (they follow the values) and forget the signal.
    for (Biquad* q : {&highpass, &lowpass})
        for (int c = 0; c < 2; c++)
            q->x1[c] = q->x2[c] = q->y1[c] = q->y2[c] = 0.0;

    convolverInput[0] = convolverInput[1] = 0.0f;
    convolver->clearSignal();

    for (int c = 0; c < 2; c++) {
        chorusInput[c] = 0.0f;
        chorus[c]->clear();
    }
    modPhase = modIncrement = 0.0f;
    modGain[0] = modGain[1] = 0.0f;

    limiterGr = limiterSmoothed = limiterDb = 0.0f;
    limiterGain = 1.0f;
    limited[0] = limited[1] = 0.0f;

    antiDenormal = 1e-22f;
    if (warmTube) {
        // TubeStage refers to its tables and to our host period, so it cannot be assigned:
        // the copy is constructed in its place (a trivially destructible object, no memory).
        std::destroy_at(&tubeStage);
        std::construct_at(&tubeStage, *warmTube);
    }
    std::atomic_ref<float>(levelToPlate).store(0.0f, std::memory_order_relaxed);
}
