// Lustrana.vst3 with a host's threads against each other: the audio thread processes (with
// the host's queued changes) while the host's UI thread restores states, saves them, sets the
// controller's values and reads the tail, and the engine's timer builds the plates that the
// restored states ask for. Run under ThreadSanitizer in CI.
#include "core/Parameters.h"
#include "tests/vst3/support/Vst3Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST(Vst3Threads, StatesRestoredWhileProcessingAreTakenWholeAndNothingRaces)
{
    // two states that differ in every value, made the way a host saves them
    std::vector<std::pair<int, float>> a, b;
    for (int i = 0; i < kNumParams; i++) {
        a.emplace_back(i, kParameters[i].selection == Selection::None ? 0.1f + 0.02f * (float)i : entryValue(i, 0));
        b.emplace_back(i, kParameters[i].selection == Selection::None ? 0.3f + 0.03f * (float)i : entryValue(i, 1));
    }
    a[kLength].second = 0.05f;
    b[kLength].second = 0.1f;  // short plates: the timer's builds stay quick
    const std::vector<uint8_t> stateA = stateOf(a), stateB = stateOf(b);
    ASSERT_NE(stateA, stateB);

    Vst3Instance fx, probe;  // probe reads saved states back
    ASSERT_TRUE(fx.valid() && probe.valid());
    ASSERT_TRUE(fx.prepare(44100, 256));
    ASSERT_TRUE(fx.start());
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* io[2] = {left.data(), right.data()};
        for (int n = 0; !stop.load(); n++) {
            for (int i = 0; i < 256; i++)
                left[i] = right[i] = (i == 0 && n % 50 == 0) ? 0.5f : 0.0f;
            std::vector<Vst3Point> points;
            if (n % 7 == 0)
                points = {{0, kModVel, 0.4}, {100, kVolume, 0.7}, {256, kModVel, 0.5}};
            fx.process(io, io, 256, points);
            for (int i = 0; i < 256; i++)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                    finite.store(false);
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    for (int round = 0; round < 40; round++) {
        const std::vector<uint8_t>& wanted = round % 2 ? stateB : stateA;
        const auto& values = round % 2 ? b : a;
        ASSERT_EQ(fx.setState(wanted), kResultOk);
        // saved straight away, while the audio thread runs: the values just restored, apart
        // from the two the audio thread's queues keep setting
        ASSERT_EQ(probe.setState(fx.state()), kResultOk);
        for (int i = 0; i < kNumParams; i++) {
            if (i != kModVel && i != kVolume) {
                EXPECT_FLOAT_EQ((float)probe.controller->getParamNormalized(i), values[i].second) << round << " " << i;
            }
        }
        for (int i = 0; i < kNumParams; i++)
            fx.controller->setParamNormalized(i, fx.controller->getParamNormalized(i));
        EXPECT_GT(fx.processor->getTailSamples(), 0u);
        const int until = blocks.load() + 3;
        while (blocks.load() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GT(blocks.load(), 100);
}
