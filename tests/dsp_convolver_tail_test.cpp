// QS_ConvolverP's tail partitions (4 hops each, for partitions 7 to 262; the uniform ones go on
// beyond, as in the 7.3 s impulses at 96 kHz) against two references:
// a direct convolution in double precision, and the uniform partitions alone (the same
// convolver with useTailPartitions(false)), for plate-like impulses (noise decaying by 60 dB
// over its length) of 0.25 s to 7.3 s at 44.1, 48 and 96 kHz, across swaps.
//
// Bound: the residual's energy 120 dB below the reference's, per channel, over the whole run.
// Single-precision rounding is what remains: a sum of P partitions' products rounds to about
// eps² · P / 2 of the signal (-122 dB for the 342 of 7.3 s at 96 kHz in the uniform sum); the
// tail sums fewer, longer rows. Measured: -125 dB against the direct convolution at all three
// rates, -122 to -128 dB against the uniform partitions. A tail result one sample off errs by
// about 0 dB, a lost Nyquist term by -40 dB (the test input of the direct convolution has none,
// by design; the comparison with the uniform partitions catches it).
#include "dsp/QS_ConvolverP.h"
#include "tests/support/dsp_Reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using dspref::Stream;

namespace {

constexpr int kHop = 2048;

struct Rig {
    int impulseLength = 0;
    float inLeft = 0.0f;
    float inRight = 0.0f;
    QS_ConvolverP conv{impulseLength, 4096, inLeft, inRight};
};

struct Load {
    double seconds;   // impulse length
    double at;        // when it is loaded, in seconds (moved to 300 samples into its hop)
    bool adopt;       // taken over at once (adoptImpulse) instead of at a boundary
};

struct Impulse {
    std::vector<float> left, right;
};

Impulse plate(double seconds, int rate, unsigned seed)
{
    const int length = static_cast<int>(seconds * rate);
    return {dspref::decayingNoise(length, seed, 6.9), dspref::decayingNoise(length, seed + 1, 6.9)};
}

int loadSample(double at, int rate) { return static_cast<int>(at * rate) / kHop * kHop + 300; }

void load(Rig& rig, const Impulse& h)
{
    dspref::loadBoth(rig.conv, rig.impulseLength, h.left, h.right);
}

// What happened in a run: where each impulse came into use (the sample after the call in which
// the partition count changed: consecutive loads differ in it), and the blocks the tail served.
struct Outcome {
    std::vector<int> takeovers;
    int blocks = 0, served = 0;
};

// Runs the stream through the rig with the loads as scheduled.
Outcome runWithLoads(Rig& rig, Stream& s, const std::vector<Load>& loads, const std::vector<Impulse>& impulses,
                 int rate)
{
    Outcome r;
    const int length = static_cast<int>(s.inLeft.size());
    s.outLeft.resize(length);
    s.outRight.resize(length);
    size_t next = 0;
    int lastCount = rig.conv.partitionsInUse();
    for (int t = 0; t < length; ++t) {
        if (next < loads.size() && t == loadSample(loads[next].at, rate)) {
            EXPECT_FALSE(rig.conv.impulsePending());
            load(rig, impulses[next]);
            if (loads[next].adopt) {
                EXPECT_TRUE(rig.conv.adoptImpulse());
            }
            ++next;
        }
        rig.inLeft = s.inLeft[t];
        rig.inRight = s.inRight[t];
        rig.conv.processSample();
        s.outLeft[t] = *rig.conv.outputCell(0);
        s.outRight[t] = *rig.conv.outputCell(1);
        if ((t + 1) % kHop == 0) {
            ++r.blocks;
            r.served += rig.conv.tailServed();
        }
        if (rig.conv.partitionsInUse() != lastCount) {
            lastCount = rig.conv.partitionsInUse();
            r.takeovers.push_back(t + 1);
        }
    }
    return r;
}

double residualDb(const std::vector<float>& out, const std::vector<double>& ref)
{
    double error = 0.0, energy = 0.0;
    for (size_t t = 0; t < out.size(); ++t) {
        error += (out[t] - ref[t]) * (out[t] - ref[t]);
        energy += ref[t] * ref[t];
    }
    return 10.0 * std::log10(error / energy + 1e-300);
}

double residualDb(const std::vector<float>& out, const std::vector<float>& ref)
{
    return residualDb(out, std::vector<double>(ref.begin(), ref.end()));
}

std::vector<float> noise(int length, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(length);
    for (float& v : x)
        v = dist(gen);
    return x;
}

// The raw output of a convolution whose impulse changes at the takeovers, each new one
// continuing from the last raw sample of the old (the convolver's continuity), DC-blocked.
std::vector<double> reference(const std::vector<float>& x, const std::vector<std::vector<float>>& impulses,
                              const std::vector<int>& takeovers)
{
    const int length = static_cast<int>(x.size());
    std::vector<double> raw(length, 0.0);
    double offset = 0.0;
    for (size_t k = 0; k < impulses.size(); ++k) {
        const int begin = takeovers[k], end = k + 1 < impulses.size() ? takeovers[k + 1] : length;
        const std::vector<double> y = dspref::delayedConvolutionFast(x, impulses[k], 0.05, kHop, begin - 1, end);
        if (k > 0)
            offset = raw[begin - 1] - y[begin - 1];
        for (int t = begin; t < end; ++t)
            raw[t] = y[t] + offset;
    }
    return dspref::dcBlock(raw);
}

} // namespace

// Impulses in decreasing length, so that a new one meets the whole past input in the ring
// (one that grows back is the next test's), the input in equal sample pairs, so that no row
// has a Nyquist term for the uniform sum to drop: then the convolver's output is the plain
// convolution, joined without a step at each takeover.
TEST(ConvolverTail, FollowsTheDirectConvolutionAcrossSwaps)
{
    for (int rate : {44100, 48000, 96000}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const std::vector<Load> loads = {{7.3, 0.0, false}, {2.0, 7.8, false}, {0.25, 9.3, false}};
        std::vector<Impulse> impulses;
        for (size_t k = 0; k < loads.size(); ++k)
            impulses.push_back(plate(loads[k].seconds, rate, 20 + static_cast<unsigned>(k)));
        const int length = static_cast<int>(10.0 * rate);
        Stream s;
        s.inLeft = dspref::pairedNoise(length, 1);
        s.inRight = dspref::pairedNoise(length, 2);
        auto rig = std::make_unique<Rig>();
        const Outcome run = runWithLoads(*rig, s, loads, impulses, rate);

        // each load in the first half of its hop takes over at that hop's end
        ASSERT_EQ(run.takeovers.size(), loads.size());
        for (size_t k = 0; k < loads.size(); ++k)
            EXPECT_EQ(run.takeovers[k], loadSample(loads[k].at, rate) - 300 + kHop) << "load " << k;
        // the tail served while the 7.3 s impulse was in use (from its third block on)
        const int blocksOfTheLongest = run.takeovers[1] / kHop - 1;
        EXPECT_GE(run.served, blocksOfTheLongest - 9);

        // the convolver uses whole partitions only
        std::vector<std::vector<float>> left, right;
        for (const Impulse& h : impulses) {
            const size_t used = h.left.size() / kHop * kHop;
            left.emplace_back(h.left.begin(), h.left.begin() + used);
            right.emplace_back(h.right.begin(), h.right.begin() + used);
        }
        const double l = residualDb(s.outLeft, reference(s.inLeft, left, run.takeovers));
        const double r = residualDb(s.outRight, reference(s.inRight, right, run.takeovers));
        std::printf("%d Hz: residual %.1f dB, %.1f dB; the tail served %d of %d blocks\n", rate, l, r, run.served,
                    run.blocks);
        EXPECT_LT(l, -120.0);
        EXPECT_LT(r, -120.0);
    }
}

// White noise (its Nyquist terms matter now) through the convolver and through its uniform
// partitions alone, loads that make the ring grow, shrink and grow again (the tail steps aside
// until the ring holds the input it needs), a swap in the middle of a hop, loads at places in
// the hop that move the takeover to the next boundary: the same output within rounding, the
// same takeovers.
TEST(ConvolverTail, EqualsTheUniformPartitionsAcrossSwapsAndRegrowth)
{
    struct Case {
        int rate;
        double seconds;
        std::vector<Load> loads;
        int minimumServed;   // blocks the tail must have served
    };
    const Case cases[] = {
        // the ring shrinks (from the empty start's 48 rows), grows (to 157: the tail waits until
        // it holds the 7.3 s of input it needs), shrinks and grows again
        {44100, 15.0, {{1.0, 0.0, false}, {7.3, 2.0, false}, {0.25, 10.0, false}, {3.0, 10.6, false}}, 80},
        // a swap in the middle of a hop, a load late in a hop
        {48000, 11.0, {{7.3, 0.0, false}, {2.0, 8.02, true}, {0.5, 9.5, false}}, 200},
        // 342 partitions
        {96000, 12.0, {{0.25, 0.0, false}, {7.3, 0.5, false}, {5.0, 9.0, false}}, 180},
        // a first impulse that comes after half a second of audio (as the timer's would): the
        // tail serves from its third block on, as it does after a load at the start
        {44100, 5.0, {{3.0, 0.5, false}}, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz");
        std::vector<Impulse> impulses;
        for (size_t k = 0; k < c.loads.size(); ++k)
            impulses.push_back(plate(c.loads[k].seconds, c.rate, 40 + static_cast<unsigned>(k)));
        const int length = static_cast<int>(c.seconds * c.rate);
        Stream tail, uniform;
        tail.inLeft = uniform.inLeft = noise(length, 3);
        tail.inRight = uniform.inRight = noise(length, 4);
        auto withTail = std::make_unique<Rig>();
        auto withoutTail = std::make_unique<Rig>();
        withoutTail->conv.useTailPartitions(false);
        const Outcome a = runWithLoads(*withTail, tail, c.loads, impulses, c.rate);
        const Outcome b = runWithLoads(*withoutTail, uniform, c.loads, impulses, c.rate);

        EXPECT_EQ(a.takeovers, b.takeovers);
        EXPECT_EQ(b.served, 0);
        EXPECT_GE(a.served, c.minimumServed);
        const double l = residualDb(tail.outLeft, uniform.outLeft);
        const double r = residualDb(tail.outRight, uniform.outRight);
        std::printf("%d Hz: residual %.1f dB, %.1f dB; the tail served %d of %d blocks\n", c.rate, l, r, a.served,
                    a.blocks);
        EXPECT_LT(l, -120.0);
        EXPECT_LT(r, -120.0);
    }
}

// Clearing the signal (a host's reset) while the tail serves: nothing of the earlier input
// comes back, though the tail's rows still hold its spectra, and the tail serves again once its
// ring holds new input; a click then sounds as through a fresh convolver, within rounding.
TEST(ConvolverTail, ClearingTheSignalForgetsTheTailsInput)
{
    const int rate = 44100;
    const Impulse h = plate(3.0, rate, 40);
    auto used = std::make_unique<Rig>();
    auto fresh = std::make_unique<Rig>();
    for (Rig* rig : {used.get(), fresh.get()}) {
        load(*rig, h);
        ASSERT_TRUE(rig->conv.adoptImpulse());
    }
    std::vector<float> noise = dspref::pairedNoise(6 * rate, 3);
    int servedBefore = 0;
    for (float x : noise) {
        used->inLeft = used->inRight = x;
        used->conv.processSample();
        servedBefore += used->conv.tailServed();
    }
    ASSERT_GT(servedBefore, 0) << "the tail served before the clearing";

    used->conv.clearSignal();
    const int length = 8 * rate;   // long enough for the tail's ring to fill again
    std::vector<float> outUsed(length), outFresh(length);
    int servedAfter = 0;
    for (int t = 0; t < length; ++t) {
        const float x = t == rate ? 0.5f : 0.0f;   // silence, a click at 1 s, silence
        for (auto [rig, out] : {std::pair{used.get(), &outUsed}, std::pair{fresh.get(), &outFresh}}) {
            rig->inLeft = rig->inRight = x;
            rig->conv.processSample();
            (*out)[t] = *rig->conv.outputCell(0);
        }
        servedAfter += used->conv.tailServed();
    }
    float before = 0.0f;   // a second of silence in: the click has not come through yet
    for (int t = 0; t < rate; ++t)
        before = std::max(before, std::fabs(outUsed[t]));
    EXPECT_LT(before, 1e-12f) << "the earlier input rang on after the clearing";
    EXPECT_GT(servedAfter, 0) << "the tail serves again";
    EXPECT_LT(residualDb(outUsed, outFresh), -120.0);
}
