// The convolver's loader and audio threads running at once: the loader writes a new impulse
// whenever no loaded one waits for its swap, the audio thread processes without pause. Each
// impulse is a single tap whose position and gain identify it, so a torn hand-over (half old,
// half new, or a back set written while it was being swapped) shows up in the output.
#include "dsp/QS_ConvolverP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Rig {
    int impulseLength = 0;
    float inLeft = 0.0f;
    float inRight = 0.0f;
    QS_ConvolverP conv{impulseLength, 4096, inLeft, inRight};
};

constexpr int kHop = 2048;
constexpr int kLoads = 12;

int tapOf(int load) { return 1 + 37 * load; }
float gainOf(int load) { return 1.0f + 0.25f * load; }

// [loader thread] writes an impulse of `length` samples that is one tap, its mirror on the
// right, into the back set and loads it.
void loadTap(Rig& rig, int length, int tap, float gain)
{
    float* left = rig.conv.impulseBufferRef(0);
    float* right = rig.conv.impulseBufferRef(1);
    for (int i = 0; i < length; ++i)
        left[i] = right[i] = 0.0f;
    left[tap] = gain;
    right[tap] = -gain;
    rig.impulseLength = length;
    rig.conv.loadImpulse();
}

// [audio thread] one hop of a constant input, 1.0 left and 1.0 right (which makes the DC-free
// raw output constant too); false if the channels stopped holding mirror impulses of one load.
bool runConstantHop(Rig& rig)
{
    const float* outLeft = rig.conv.outputCell(0);
    const float* outRight = rig.conv.outputCell(1);
    bool consistent = true;
    for (int i = 0; i < kHop; ++i) {
        rig.inLeft = 1.0f;
        rig.inRight = 1.0f;
        rig.conv.processSample();
        if (std::fabs(*outLeft + *outRight) > 1e-3f)
            consistent = false;
    }
    return consistent;
}

// Once the impulse in use is a tap of `gain` at `tap`, the wet signal is 0.05 · gain · x delayed
// by hop + tap, plus a constant left by the swap. The blocker's recursion gives
// y(t) - 0.996 y(t-1) = raw(t) - raw(t-1), which drops that constant, so this plays `length`
// samples and compares differences of the delayed input from sample `from` on: the worst error.
double worstTapError(Rig& rig, int length, int tap, float gain, int from)
{
    std::vector<float> x(length), yl(x.size());
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = (t / 2) % 3 == 0 ? 1.0f : -0.5f;
    const float* outLeft = rig.conv.outputCell(0);
    for (size_t t = 0; t < x.size(); ++t) {
        rig.inLeft = x[t];
        rig.inRight = x[t];
        rig.conv.processSample();
        yl[t] = *outLeft;
    }
    const double g = 0.05 * gain;
    double worst = 0.0;
    for (size_t t = from; t < x.size(); ++t) {
        const double expected = g * (x[t - kHop - tap] - x[t - 1 - kHop - tap]);
        worst = std::max(worst, std::fabs((yl[t] - 0.996 * yl[t - 1]) - expected));
    }
    return worst;
}

} // namespace

TEST(ConvolverThreads, LoaderAndAudioThreadHandOverEveryImpulse)
{
    auto rig = std::make_unique<Rig>();
    std::atomic<int> loadsDone{0};

    std::thread loader([&] {
        for (int load = 0; load < kLoads; ++load) {
            // a new impulse waits until the previous one has been swapped in
            while (rig->conv.impulsePending())
                std::this_thread::yield();
            loadTap(*rig, (1 + load % 3) * kHop, tapOf(load), gainOf(load));
            loadsDone.store(load + 1, std::memory_order_release);
        }
    });

    // The audio thread runs hops of a constant input until every load has been swapped in.
    long samples = 0;
    bool consistent = true;
    while (loadsDone.load(std::memory_order_acquire) < kLoads || rig->conv.impulsePending()) {
        consistent = runConstantHop(*rig) && consistent;
        samples += kHop;
        ASSERT_LT(samples, 100L * 1000 * 1000) << "a load was never swapped in";
    }
    loader.join();
    EXPECT_TRUE(consistent);
    EXPECT_EQ(rig->conv.partitionsInUse(), 1 + (kLoads - 1) % 3);

    // after the last swap: the last load's tap
    EXPECT_LT(worstTapError(*rig, 6 * kHop, tapOf(kLoads - 1), gainOf(kLoads - 1), 5 * kHop), 1e-4);
}

// The same with impulses long enough for the tail partitions, each a single tap inside them:
// every other load comes as soon as the back set is free, while a tail block made with the
// impulse just swapped out is still in flight (its products must not touch the rows the loader
// now rewrites), the others once the tail has served the new impulse for a few blocks.
TEST(ConvolverThreads, TailPartitionsHandOverWhileTheLoaderRewritesTheBackSet)
{
    auto rig = std::make_unique<Rig>();
    constexpr int kTailLoads = 8;
    auto tailTap = [](int load) { return 9 * kHop + 101 * load; };   // partitions 9 and 10
    std::atomic<int> loadsDone{0};
    std::atomic<int> servedBlocks{0};
    std::atomic<bool> stop{false};

    std::thread loader([&] {
        for (int load = 0; load < kTailLoads && !stop.load(); ++load) {
            while (rig->conv.impulsePending() && !stop.load())
                std::this_thread::yield();
            if (load % 2 == 0 && load > 0) {
                const int seen = servedBlocks.load(std::memory_order_acquire);
                while (servedBlocks.load(std::memory_order_acquire) < seen + 3 && !stop.load())
                    std::this_thread::yield();
            }
            loadTap(*rig, (12 + 4 * (load % 3)) * kHop, tailTap(load), gainOf(load));
            loadsDone.store(load + 1, std::memory_order_release);
        }
    });

    long samples = 0;
    bool consistent = true;
    while (loadsDone.load(std::memory_order_acquire) < kTailLoads || rig->conv.impulsePending()) {
        consistent = runConstantHop(*rig) && consistent;
        if (rig->conv.tailServed())
            servedBlocks.fetch_add(1, std::memory_order_release);
        samples += kHop;
        if (samples > 100L * 1000 * 1000) {
            stop.store(true);
            break;
        }
    }
    loader.join();
    ASSERT_FALSE(stop.load()) << "a load was never swapped in";
    EXPECT_TRUE(consistent);
    EXPECT_GT(servedBlocks.load(), 3 * kTailLoads / 2);

    // the last impulse through the tail
    const int tap = tailTap(kTailLoads - 1);
    EXPECT_LT(worstTapError(*rig, (tap / kHop + 8) * kHop, tap, gainOf(kTailLoads - 1), (tap / kHop + 4) * kHop),
              1e-4);
    EXPECT_TRUE(rig->conv.tailServed());
}
