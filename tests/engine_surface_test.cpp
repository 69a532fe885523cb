// The engine as the non-VST faces reach it: made through EngineSurface::create with a host link
// of the test's own, parameter changes at sample offsets, offline hosts, the tail, the editor
// over its engine link, and the parameter table every face reads.
#include "support/Plugin.h"
#include "support/editor_settings.h"

#include "core/EngineSurface.h"
#include "core/Parameters.h"
#include "editor/ControlsguiEditor.h"
#include "editor/EngineEditorLink.h"
#include "toolkit/CFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// A host link that records what the engine and the editor tell it.
class RecordingHost : public HostLink {
public:
    explicit RecordingHost(SynthesisDriver d = SynthesisDriver::Inline, bool offline = false)
        : driver(d), offline(offline)
    {
    }
    SynthesisDriver synthesisDriver() const override { return driver; }
    bool rendersOffline() override { return offline; }
    void beginEdit(int index) override { log.push_back("begin " + std::to_string(index)); }
    void parameterEdited(int index, float value) override
    {
        log.push_back("value " + std::to_string(index));
        lastValue = value;
    }
    void endEdit(int index) override { log.push_back("end " + std::to_string(index)); }

    SynthesisDriver driver;
    bool offline;
    std::vector<std::string> log;
    float lastValue = -1.0f;
};

double largestDifference(const StereoBuffer& a, const StereoBuffer& b)
{
    double most = 0;
    for (size_t i = 0; i < a.size(); i++)
        most = std::max({most, (double)std::fabs(a.left[i] - b.left[i]), (double)std::fabs(a.right[i] - b.right[i])});
    return most;
}

std::unique_ptr<EngineSurface> activeEngine(HostLink& host, float rate = 44100.0f)
{
    auto engine = EngineSurface::create(host);
    EXPECT_TRUE(engine);
    engine->setSampleRate(rate);
    engine->activate();
    engine->settle();
    return engine;
}

// Processes `in` from `from` for `frames` samples into `out`, with the given changes.
void processPart(EngineSurface& e, const StereoBuffer& in, StereoBuffer& out, size_t from, int frames,
                 const std::vector<EngineSurface::ParameterChange>& changes = {})
{
    const float* inputs[2] = {in.left.data() + from, in.right.data() + from};
    float* outputs[2] = {out.left.data() + from, out.right.data() + from};
    e.processBlock(inputs, outputs, frames, changes.data(), (int)changes.size());
}

// Power switched off at an offset: from that sample on the output is the input 2048 samples
// late, bit for bit; before it the reverberated signal is mixed in. A change at the block's end
// applies to the next block, one at 0 to the whole block.
TEST(EngineSurface, ChangesTakeEffectAtTheirOffsets)
{
    for (int offset : {0, 1, 1500, 4095, 4096}) {
        RecordingHost host;
        auto engine = activeEngine(host);
        const StereoBuffer in = whiteNoise(3 * 4096, 0.5f, 7);
        StereoBuffer out(in.size());
        processPart(*engine, in, out, 0, 4096);
        processPart(*engine, in, out, 4096, 4096, {{offset, kPower, 0.0f}});
        processPart(*engine, in, out, 8192, 4096);
        for (size_t i = 4096; i < out.size(); i++) {
            const bool dry = out.left[i] == in.left[i - 2048] && out.right[i] == in.right[i - 2048];
            ASSERT_EQ(dry, (int)i >= 4096 + offset) << "offset " << offset << ", sample " << i;
        }
    }
}

// Splitting a block at a change gives what two calls with the change between them give, also
// for a change that reshapes the plate (built before the next sample by an inline host).
TEST(EngineSurface, ASplitBlockSoundsAsTwoBlocks)
{
    RecordingHost hostA, hostB;
    auto a = activeEngine(hostA);
    auto b = activeEngine(hostB);
    const StereoBuffer in = whiteNoise(3 * 4096, 0.3f, 3);
    StereoBuffer outA(in.size()), outB(in.size());
    processPart(*a, in, outA, 0, 4096, {{700, kLength, 0.2f}, {700, kMix, 0.6f}, {3333, kVolume, 0.4f}});
    processPart(*a, in, outA, 4096, 8192);
    processPart(*b, in, outB, 0, 700);
    b->setParameterValue(kLength, 0.2f);
    b->setParameterValue(kMix, 0.6f);
    processPart(*b, in, outB, 700, 3333 - 700);
    b->setParameterValue(kVolume, 0.4f);
    processPart(*b, in, outB, 3333, 4096 - 3333);
    processPart(*b, in, outB, 4096, 8192);
    // The two differ only in the dither, which the processing thread draws from one sequence
    // for every instance: far below the signal.
    EXPECT_LT(largestDifference(outA, outB), 1e-3);
    EXPECT_GT(largestDifference(outA, StereoBuffer(in.size())), 0.05);
    EXPECT_EQ(a->parameterValue(kVolume), 0.4f);
}

// A host that says it renders offline gets a shaping change built before the next sample, so
// two fresh instances render the same file however the process-wide timer runs meanwhile.
TEST(EngineSurface, AnOfflineHostRendersTheSameEveryTime)
{
    StereoBuffer first;
    for (int run = 0; run < 2; run++) {
        RecordingHost host(SynthesisDriver::Timer, true);
        auto engine = activeEngine(host);
        const StereoBuffer in = whiteNoise(6 * 4096, 0.3f, 5);
        StereoBuffer out(in.size());
        for (size_t at = 0; at < in.size(); at += 4096)
            processPart(*engine, in, out, at, 4096,
                        at == 4096 ? std::vector<EngineSurface::ParameterChange>{{123, kLength, 0.9f}}
                                   : std::vector<EngineSurface::ParameterChange>{});
        // A plate swapped at another step would differ by the level of the signal; the dither
        // (one sequence per processing thread) differs far below it.
        if (run == 0)
            first = out;
        else
            EXPECT_LT(largestDifference(out, first), 1e-3);
    }
}

// The tail: the plate impulse (0.25 s at "Length" 0 … 7.28 s at 1) plus the pre-delay (up to
// 200 ms), at the rate the engine runs at.
TEST(EngineSurface, TheTailIsThePlateAndThePreDelay)
{
    RecordingHost host;
    auto engine = EngineSurface::create(host);
    ASSERT_TRUE(engine);
    for (float rate : {44100.0f, 96000.0f}) {
        engine->setSampleRate(rate);
        engine->setParameterValue(kPreDel, 0.0f);
        engine->setParameterValue(kLength, 0.0f);
        EXPECT_NEAR(engine->tailSamples() / rate, 0.25, 0.001) << rate;
        engine->setParameterValue(kLength, 1.0f);
        EXPECT_NEAR(engine->tailSamples() / rate, 7.28, 0.01) << rate;
        engine->setParameterValue(kPreDel, 1.0f);
        EXPECT_NEAR(engine->tailSamples() / rate, 7.48, 0.01) << rate;
    }
}

// The editor over the engine link: a knob drag reaches the engine and reaches the host as one
// gesture (begin, values, end); the plate click reaches the engine.
TEST(EngineEditorLink, AKnobDragIsOneGestureAndTheClickReachesThePlate)
{
    isolateEditorSettings();
    RecordingHost host;
    auto engine = activeEngine(host);
    EngineEditorLink link(*engine, host);
    ControlsguiEditor editor(link);
    ASSERT_TRUE(editor.openHeadless());
    CFrame& frame = *editor.getFrame();
    // the "Gain" knob's centre: 100 units up take it from 0.2 to 0.7
    const double x = 89, y = 612;
    frame.mouseMoved({x, y}, 0);
    frame.mouseDown({x, y}, kLButton);
    for (int i = 1; i <= 5; i++)
        frame.mouseMoved({x, y - 20.0 * i}, kLButton);
    frame.mouseUp({x, y - 100}, kLButton);
    ASSERT_EQ(host.log.size(), 7u);
    EXPECT_EQ(host.log.front(), "begin 0");
    EXPECT_EQ(host.log.back(), "end 0");
    for (size_t i = 1; i + 1 < host.log.size(); i++)
        EXPECT_EQ(host.log[i], "value 0");
    EXPECT_EQ(engine->parameterValue(kGain), host.lastValue);
    EXPECT_NEAR(host.lastValue, 0.7f, 1e-6f);

    // The plate (398, 76 … 806, 318) sends one impulse: it comes back reverberated.
    host.log.clear();
    frame.mouseMoved({600, 200}, 0);
    frame.mouseDown({600, 200}, kLButton);
    frame.mouseUp({600, 200}, kLButton);
    StereoBuffer silence(4 * 4096), out(silence.size());
    for (size_t at = 0; at < silence.size(); at += 512)
        processPart(*engine, silence, out, at, 512);
    double energy = 0;
    for (size_t i = 2048; i < out.size(); i++)
        energy += (double)out.left[i] * out.left[i];
    EXPECT_GT(energy, 1e-6);
    editor.close();
}

// Every face turns values into texts and texts into values with the table: what it shows
// reads back as the same value, and every selector entry's value selects that entry.
TEST(ParameterTable, TextsAndEntriesReadBack)
{
    for (int i = 0; i < kNumParams; i++) {
        const ParameterInfo& p = kParameters[i];
        for (float v : {0.0f, 0.123f, 0.5f, 0.999f, 1.0f, p.defaultValue}) {
            char text[16];
            formatParameter(v, text, sizeof text);
            float back = -1.0f;
            ASSERT_TRUE(parseParameter(i, text, back)) << p.key << " " << text;
            EXPECT_NEAR(back, v, 0.0005f) << p.key;
        }
        for (int e = 0; e < p.entryCount; e++) {
            EXPECT_EQ(entryOf(i, entryValue(i, e)), e) << p.key << " " << p.entries[e];
            float back = -1.0f;
            ASSERT_TRUE(parseParameter(i, p.entries[e], back));
            EXPECT_EQ(back, entryValue(i, e));
        }
        EXPECT_EQ(entryOf(i, std::nanf("")), -1) << p.key;
        float none = 0.0f;
        EXPECT_FALSE(parseParameter(i, "loud", none)) << p.key;
    }
    // The default of every selector names an entry.
    for (int i : {kMode, kModMode, kPlateType, kInputStage, kPower})
        EXPECT_GE(entryOf(i, kParameters[i].defaultValue), 0) << kParameters[i].key;
}

} // namespace
