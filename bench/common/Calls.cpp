/*
 * Times single calls of processReplacing one by one. Recorder brackets each call with readings of
 * the thread's page faults, the wall clock and the thread's CPU clock, and keeps one entry per
 * call in each of three parallel vectors. times() reduces them to percentiles and fault counts.
 * callTimes times consecutive blocks of a warmed stream. swapCallTimes paces a loaded plug-in
 * against the clock while parameter changes raise new impulses. intrinsicCallTimes repeats an
 * unpaced run of an in-process Controlsgui and keeps each call's minimum over the runs.
 */
#include "bench/common/Calls.h"

#include "bench/common/Measure.h"
#include "core/Controlsgui.h"
#include "core/HostLink.h"
#include "core/Parameters.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace bench {

namespace {

// A host whose worker never answers: the requests wait until the bench serves them itself
// (synthesisePending) at the points it chooses.
struct BenchServesSynthesis final : HostLink {
    SynthesisDriver synthesisDriver() const override { return SynthesisDriver::Worker; }
};

// Minor plus major faults of the calling thread so far; only the difference across one call is
// meaningful. RUSAGE_THREAD is Linux-only.
long threadFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

struct Recorder {
    std::vector<double> cpu, wall;
    std::vector<long> faults;

    template <typename F> void call(F&& f)
    {
        // The readings nest with the CPU clock innermost, so the cost of the fault and wall
        // readings is not billed to the call's CPU time.
        const long f0 = threadFaults();
        const double w0 = wallSeconds();
        const double c0 = threadCpuSeconds();
        f();
        const double c1 = threadCpuSeconds();
        const double w1 = wallSeconds();
        faults.push_back(threadFaults() - f0);
        // Seconds to microseconds.
        cpu.push_back((c1 - c0) * 1e6);
        wall.push_back((w1 - w0) * 1e6);
    }

    CallTimes times() const
    {
        CallTimes t;
        t.calls = (long)cpu.size();
        // With no calls every figure stays zero.
        if (cpu.empty())
            return t;
        t.p99CpuUs = percentile(cpu, 99.0);
        t.p99WallUs = percentile(wall, 99.0);
        // The 100th percentile is read as the maximum.
        t.maxCpuUs = percentile(cpu, 100.0);
        t.maxWallUs = percentile(wall, 100.0);
        // Faults of the call with the most CPU time; on a tie, the first such call. The three
        // vectors always have equal length, because each call pushes to all three.
        t.worstFaults = faults[std::max_element(cpu.begin(), cpu.end()) - cpu.begin()];
        t.faultCalls = (long)std::count_if(faults.begin(), faults.end(), [](long f) { return f > 0; });
        return t;
    }
};

} // namespace

CallTimes callTimes(Stream& s, int calls)
{
    Recorder r;
    r.cpu.reserve(calls);
    r.wall.reserve(calls);
    r.faults.reserve(calls);
    for (int i = 0; i < calls; i++)
        r.call([&] { s.run(s.block); });
    return r.times();
}

CallTimes swapCallTimes(VstLibrary& lib, int swaps, int block, Change change)
{
    auto s = lustranaStream(lib, block, 1.0f);
    float* ins[2] = {s->in.left.data(), s->in.right.data()};
    float* outs[2] = {s->outL.data(), s->outR.data()};
    using Clock = std::chrono::steady_clock;
    // One start time and one running sample count span all swaps, so the pacing is continuous
    // across parameter changes.
    const auto start = Clock::now();
    long samples = 0;
    // "Length" runs through short and long plates in turn, so the ring grows and shrinks.
    const float lengths[] = {0.2f, 1.0f, 0.5f, 0.0f, 0.8f, 1.0f};
    Recorder r;
    for (int swap = 0; swap < swaps; swap++) {
        // Sound alternates 0.30001 on even swaps and 0.3 on odd ones, so every swap is a change.
        // Length cycles through the six values.
        if (change == Change::Sound)
            s->fx->setParameter(kSound, swap % 2 ? 0.3f : 0.30001f);
        else
            s->fx->setParameter(kLength, lengths[swap % 6]);
        // Blocks in 0.8 s of audio, with the integer division dropping a partial block.
        for (int i = 0; i < (int)(0.8 * kRate) / block; i++) {
            // in step with the clock, as a host's audio thread is
            std::this_thread::sleep_until(start + std::chrono::microseconds((long)(samples * 1e6 / kRate)));
            r.call([&] { s->fx->processReplacing(ins, outs, block); });
            samples += block;
        }
    }
    return r.times();
}

CallTimes intrinsicCallTimes(int swaps, int block, Change change, int repeats)
{
    // Must not capture anything, so that it converts to a plain function pointer. It answers
    // opcode 1 with 2400 and every other opcode with 0.
    static VstIntPtr (*host)(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) =
        [](AEffect*, VstInt32 op, VstInt32, VstIntPtr, void*, float) -> VstIntPtr { return op == 1 ? 2400 : 0; };
    const float lengths[] = {0.2f, 1.0f, 0.5f, 0.0f, 0.8f, 1.0f};
    const int callsPerSwap = (int)(0.8 * kRate) / block;
    Noise in(block, 0.3f, 1);
    std::vector<float> outL(block), outR(block);
    float* ins[2] = {in.left.data(), in.right.data()};
    float* outs[2] = {outL.data(), outR.data()};
    // A fresh instance and Recorder for each repeat, so every run starts from the same state.
    std::vector<Recorder> runs(repeats);
    BenchServesSynthesis link;
    for (Recorder& r : runs) {
        auto fx = std::make_unique<Controlsgui>(host, &link);
        fx->setSampleRate((float)kRate);
        fx->setBlockSize(block);
        fx->setParameter(kLength, 1.0f);
        fx->resume();
        // Untimed warm-up of 170 × 2048 samples, for example 5440 calls at block 64.
        for (int i = 0; i < 170 * 2048 / block; i++)
            fx->processReplacing(ins, outs, block);
        for (int swap = 0; swap < swaps; swap++) {
            if (change == Change::Sound)
                fx->setParameter(kSound, swap % 2 ? 0.3f : 0.30001f);
            else
                fx->setParameter(kLength, lengths[swap % 6]);
            // The serving point is 40 + (7·swap mod 29), so it lies in 40…68. For example, swap 5
            // gives 35 mod 29 = 6, so synthesis runs just before call 46.
            for (int i = 0; i < callsPerSwap; i++) {
                // the request is raised by the first call; the impulse arrives before the
                // 40th, at an offset within the hop that moves from swap to swap
                if (i == 40 + 7 * swap % 29)
                    fx->synthesisePending();
                r.call([&] { fx->processReplacing(ins, outs, block); });
            }
        }
    }
    // Every run makes swaps × callsPerSwap calls, so the indices line up. Each figure takes its
    // minimum independently, so one call's CPU, wall and fault minima may come from different
    // runs. repeats must be at least 1.
    Recorder least = runs[0];
    for (const Recorder& r : runs)
        for (size_t i = 0; i < least.cpu.size(); i++) {
            least.cpu[i] = std::min(least.cpu[i], r.cpu[i]);
            least.wall[i] = std::min(least.wall[i], r.wall[i]);
            least.faults[i] = std::min(least.faults[i], r.faults[i]);
        }
    return least.times();
}

} // namespace bench
