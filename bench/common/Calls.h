// The cost of single calls of processReplacing at small blocks, the audio thread's worst case:
// every call timed on its own (thread CPU and wall clock, and the page faults it took), in
// steady streaming, around the swap of a new plate impulse and under "Length" automation.
#pragma once

#include "bench/common/Streams.h"

namespace bench {

struct CallTimes {
    double p99CpuUs = 0.0, p99WallUs = 0.0, maxCpuUs = 0.0, maxWallUs = 0.0;
    long worstFaults = 0;     // page faults taken by the call with the most thread CPU
    long faultCalls = 0;      // calls that took a page fault at all
    long calls = 0;
};

// `calls` calls of the stream's block, one after the other.
CallTimes callTimes(Stream& s, int calls);

// What changes before each stretch of timed audio.
enum class Change {
    Sound,    // "Sound" flips between two close values: a new impulse of the same length
    Length,   // "Length" automated: a new impulse of another length every time
};

// A plug-in instance at "Length" 1, blocks of `block`, paced in real time so that its timer
// thread builds the impulses as in a host: `swaps` times a change raises a request, and the
// 0.8 s of audio that follow (the impulse is built within 0.55 s and swapped in within a hop
// or two) are timed call by call.
CallTimes swapCallTimes(VstLibrary& lib, int swaps, int block = 64, Change change = Change::Sound);

// The same changes through the engine linked into the benchmark, without the clock: the
// synthesis runs on this thread between two calls (untimed) at fixed points, so every run
// makes the same calls. The run is repeated `repeats` times and each call's figure is its
// least over the runs: what the call itself costs, without the time the machine's other load
// (other processes, the hypervisor, interrupts) adds to a call now and then.
CallTimes intrinsicCallTimes(int swaps, int block, Change change, int repeats);

} // namespace bench
