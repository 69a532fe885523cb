// Lustrana.vst3 loaded by our VST3 host against the VST 2.4 plug-in loaded by our VST 2.4
// host, both rendering offline: the same engine, values and input give the same output
// sample for sample, whatever the host's block lengths (1, 37, 512, 4096), in place or not,
// with parameter changes landing at their offsets inside a block (also as Ardour sends them:
// the old value at 0, the new one at its offset and again at the block's end), and with the
// offline mode said only in each process call, as Ardour says it during an export.
#include "support/Engine.h"
#include "tests/vst3/support/Vst3Host.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {


} // namespace

TEST(Vst3Render, OutputEqualsTheVst2PluginRenderingOffline)
{
    const StereoBuffer in = clickProgramme(40000);
    struct Case {
        const char* name;
        const Values* values;
        Vst3Render how;
    };
    const Case cases[] = {
        {"blocks 1/37/512/4096", &kSolidShort, {{1, 37, 512, 4096}, false, 44100.0, kOffline, {}}},
        {"in place, blocks of 37", &kSolidShort, {{37}, true, 44100.0, kOffline, {}}},
        {"in place, blocks 4096/1/512, tube stage", &kTubeShort, {{4096, 1, 512}, true, 44100.0, kOffline, {}}},
        {"blocks of 1, tube stage, 48 kHz", &kTubeShort, {{1}, false, 48000.0, kOffline, {}}},
        {"offline said in the process calls only", &kSolidShort, {{512}, false, 44100.0, kRealtime, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vst3Render how = c.how;
        const bool modeInProcessOnly = how.mode == kRealtime;
        StereoBuffer vst3;
        if (modeInProcessOnly) {
            // set up for real time, every process call offline: Ardour's export
            vst3 = StereoBuffer(in.size());
            const std::vector<uint8_t> state = stateOf(*c.values);
            std::thread([&] {
                Vst3Instance fx;
                ASSERT_EQ(fx.setState(state), kResultOk);
                ASSERT_TRUE(fx.prepare(how.rate, 512, kRealtime) && fx.start());
                for (size_t pos = 0; pos < in.size(); pos += 512) {
                    std::vector<Vst3Point> points;
                    const int n = (int)std::min<size_t>(512, in.size() - pos);
                    float* i[2] = {const_cast<float*>(in.left.data() + pos), const_cast<float*>(in.right.data() + pos)};
                    float* o[2] = {vst3.left.data() + pos, vst3.right.data() + pos};
                    ASSERT_EQ(fx.process(i, o, n, points, kOffline), kResultOk);
                }
            }).join();
        } else {
            vst3 = renderVst3(in, *c.values, {}, how);
        }
        const StereoBuffer vst2 = renderVstOffline(in, *c.values, {}, 512, (float)how.rate);
        EXPECT_EQ(firstDifference(vst2, vst3), in.size()) << "first sample that differs";
        // the click at sample 0 reverberates from the first block on: 2048 samples late,
        // far above the plug-in's noise before it
        EXPECT_GT(energyDb(vst3.left, 2048, 2048 + 4410), energyDb(vst3.left, 0, 2048) + 40.0);
    }
}

TEST(Vst3Render, ChangesInsideABlockLandAtTheirOffsets)
{
    const StereoBuffer in = clickProgramme(40000);
    // the dry/wet mix and the volume at odd offsets inside blocks of 4096, a plate change
    // ("Length") that the engine builds before the next sample and swaps in at its next
    // 2048-sample step, and the routing
    const std::vector<TimedChange> changes = {
        {1000, kMix, 0.2f}, {3001, kVolume, 0.3f}, {5000, kLength, 0.2f}, {9000, kMix, 0.9f}, {9000, kMode, 0.3f},
        {20480, kVolume, 1.0f},
    };
    const StereoBuffer vst2 = renderVstOffline(in, kSolidShort, changes, 512, 44100.0f);
    Vst3Render how;
    how.blocks = {4096};
    const StereoBuffer vst3 = renderVst3(in, kSolidShort, changes, how);
    EXPECT_EQ(firstDifference(vst2, vst3), in.size()) << "first sample that differs";
    // a change the VST 2.4 render takes 100 samples later would show: the references differ
    std::vector<TimedChange> late = changes;
    late[0].at += 100;
    EXPECT_LT(firstDifference(renderVstOffline(in, kSolidShort, late, 512, 44100.0f), vst3), in.size());

    // Ardour's queue for a step of automation: the old value at 0, the new one at its offset
    // and again at the block's end (offset == numSamples)
    StereoBuffer ardour(in.size());
    const std::vector<uint8_t> state = stateOf(kSolidShort);
    std::thread([&] {
        Vst3Instance fx;
        ASSERT_EQ(fx.setState(state), kResultOk);
        ASSERT_TRUE(fx.prepare(44100, 1024, kRealtime) && fx.start());
        for (size_t pos = 0; pos < in.size(); pos += 1024) {
            std::vector<Vst3Point> points;
            const int n = (int)std::min<size_t>(1024, in.size() - pos);
            if (pos == 1024)
                points = {{0, kMix, 0.6}, {192, kMix, 0.1}, {n, kMix, 0.1}};
            float* i[2] = {const_cast<float*>(in.left.data() + pos), const_cast<float*>(in.right.data() + pos)};
            float* o[2] = {ardour.left.data() + pos, ardour.right.data() + pos};
            ASSERT_EQ(fx.process(i, o, n, points, kOffline), kResultOk);
        }
    }).join();
    EXPECT_EQ(firstDifference(renderVstOffline(in, kSolidShort, {{1024 + 192, kMix, 0.1f}}, 512, 44100.0f), ardour),
              in.size());
}
