// Lustrana.clap with its two threads against each other, as a host runs them (and as the
// ThreadSanitizer build checks them): states loaded, saved and read on the main thread while
// the audio thread processes and resets; the editor's gestures marked on the main thread and
// sent from the audio thread.
#include "clap/EditorGestures.h"
#include "clap/support/ClapHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST(ClapThreads, StatesLoadOnTheMainThreadWhileTheAudioThreadProcesses)
{
    ClapInstance source;
    ASSERT_TRUE(source.valid());
    std::vector<uint8_t> states[2];
    source.flush({{0, kMix, 0.2}, {0, kGain, 0.5}, {0, kLength, 0.05}, {0, kInputStage, 0.1}});
    ASSERT_TRUE(source.save(states[0]));
    source.flush({{0, kMix, 0.9}, {0, kGain, 0.1}, {0, kLength, 0.08}, {0, kPlateType, 0.3}});
    ASSERT_TRUE(source.save(states[1]));

    ClapInstance clap;
    ASSERT_TRUE(clap.valid());
    ASSERT_TRUE(clap.load(states[0]));  // a short plate to begin with
    ASSERT_TRUE(clap.activate(44100.0));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    bool finite = true;
    std::thread audio([&] {
        StereoBuffer in(256), out(256);
        for (size_t i = 0; i < in.size(); i++)
            in.left[i] = in.right[i] = 0.3f * std::sin(0.01f * (float)i);
        clap.startProcessing();
        for (int n = 0; !stop.load() || n < 8; n++) {
            clap.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 256);
            for (size_t i = 0; i < out.size(); i++)
                finite = finite && std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
            if (n % 40 == 39)
                clap.reset();
            blocks++;
        }
        clap.stopProcessing();
    });
    char text[64];
    for (int round = 0; round < 100; round++) {
        ASSERT_TRUE(clap.load(states[round % 2], 1 + round % 7));
        std::vector<uint8_t> saved;
        ASSERT_TRUE(clap.save(saved));
        clap.params->value_to_text(clap.plugin, kMix, clap.value(kMix), text, sizeof text);
        EXPECT_GT(clap.tail->get(clap.plugin), 2048u);
        while (blocks.load() < round)  // let the audio thread see some of the loads
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite);
    std::vector<uint8_t> last;
    ASSERT_TRUE(clap.save(last));
    EXPECT_EQ(last, states[1]);
    EXPECT_TRUE(clap.violations().empty());
}

TEST(ClapThreads, TheEditorsGesturesReachTheAudioThreadWholeAndInOrder)
{
    // The main thread drags parameters one after another; the audio thread sends what it finds
    // at each block. Whatever the timing, the host must see well-formed gestures (no end
    // without a begin, no second begin) and, in the end, each parameter's last value.
    EditorGestures gestures;
    std::atomic<bool> done{false};
    std::vector<std::pair<int, int>> log;  // (kind, index) as sent
    float last[kNumParams] = {};
    std::thread audio([&] {
        auto emit = [&](EditorGestures::Kind kind, int index, float value) {
            log.push_back({kind, index});
            if (kind == EditorGestures::kValue)
                last[index] = value;
            return true;
        };
        while (!done.load())
            gestures.drain(emit);
        gestures.drain(emit);
    });
    float expected[kNumParams] = {};
    for (int drag = 0; drag < 300; drag++) {
        const int index = (drag * 7) % kNumParams;
        gestures.begin(index);
        for (int step = 1; step <= 5; step++) {
            expected[index] = (float)(drag * 5 + step) / 1500.0f;
            gestures.value(index, expected[index]);
        }
        gestures.end(index);
    }
    done = true;
    audio.join();
    bool open[kNumParams] = {};
    for (const auto& [kind, index] : log) {
        if (kind == EditorGestures::kBegin) {
            EXPECT_FALSE(open[index]) << "a second begin for " << index;
            open[index] = true;
        } else if (kind == EditorGestures::kEnd) {
            EXPECT_TRUE(open[index]) << "an end without a begin for " << index;
            open[index] = false;
        }
    }
    for (int i = 0; i < kNumParams; i++) {
        EXPECT_FALSE(open[i]) << "every gesture ended: " << i;
        EXPECT_EQ(last[i], expected[i]) << i;
    }
}
