// What the format tests render and compare: one programme and a few settings through each
// format's face, held to the VST 2.4 plug-in's offline render of the same input and settings.
#pragma once

#include "support/Plugin.h"

#include <functional>
#include <utility>
#include <vector>

// Parameter values as (index, value) pairs.
using Values = std::vector<std::pair<int, float>>;

// A parameter change at a sample of the input.
struct ValueChange {
    size_t at;
    int index;
    float value;
};

// Short plates keep the renders quick: one through the solid stage, one through the tube.
extern const Values kSolidShort;
extern const Values kTubeShort;

// A click at sample 0, a second one later, and a short noise burst in between.
StereoBuffer clickProgramme(size_t frames);

// Runs body on a thread of its own and waits for it: its dither sequence starts afresh.
void onFreshThread(const std::function<void()>& body);

// The reference: the build's VST 2.4 plug-in, loaded through its entry on a fresh thread,
// rendering offline (process level offline) at `rate`: the values set before the resume (or
// after it), then blocks of `block` samples split at the changes.
enum class ValuesAt { BeforeResume, AfterResume };
StereoBuffer renderVstOffline(const StereoBuffer& in, const Values& values, const std::vector<ValueChange>& changes = {},
                              int block = 512, float rate = 44100.0f, ValuesAt when = ValuesAt::BeforeResume);

// The first sample at which the two differ bit for bit, or the shorter one's length.
size_t firstDifference(const StereoBuffer& a, const StereoBuffer& b);
// The energy of a - b relative to b's, in dB, both channels together (-300 when equal).
double residualDb(const StereoBuffer& a, const StereoBuffer& b);
