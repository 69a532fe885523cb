// The factory presets as they sound, each through lustrana-render --preset (the VST 2.4
// plug-in, rendering offline): its impulse response decays as the table says, and a drum
// loop at -6 dBFS comes back reverberated without reaching full scale. Plus what the table
// promises as a whole: names, keys, values every reader takes as they are, and a library
// that covers the plug-in's range.
#include "core/FactoryPresets.h"
#include "tests/render/RenderHarness.h"
#include "tools/render/ReverbAnalysis.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <strings.h>

using namespace render_test;

namespace {

// Two bars of drums at 120 beats per minute (kick, snare, hi-hats), peaking at -6 dBFS.
Audio drumLoop()
{
    const int rate = 44100;
    Audio audio = silence(2, rate, 4 * rate);
    uint32_t state = 12345;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return (double)(state >> 8) / 8388608.0 - 1.0;
    };
    auto add = [&](const std::vector<double>& sound, double at, double pan, double gain) {
        const double angle = (pan + 1.0) * M_PI / 4.0;
        const size_t start = (size_t)(at * rate);
        for (size_t i = 0; i < sound.size() && start + i < audio.frames(); i++) {
            audio.at(start + i, 0) += (float)(sound[i] * std::cos(angle) * gain);
            audio.at(start + i, 1) += (float)(sound[i] * std::sin(angle) * gain);
        }
    };
    std::vector<double> kick((size_t)(0.4 * rate));
    double phase = 0.0;
    for (size_t i = 0; i < kick.size(); i++) {
        const double t = (double)i / rate;
        phase += 2.0 * M_PI * (50.0 + 120.0 * std::exp(-t / 0.03)) / rate;
        kick[i] = std::sin(phase) * std::exp(-t / 0.2) + 0.3 * std::exp(-t / 0.002) * noise();
    }
    auto snare = [&] {
        std::vector<double> s((size_t)(0.3 * rate));
        double previous = 0.0, low = 0.0;
        for (size_t i = 0; i < s.size(); i++) {
            const double t = (double)i / rate, n = noise();
            low += (n - low) * 0.2;
            s[i] = (0.6 * (n - previous) + 0.4 * low) * std::exp(-t / 0.08) +
                   0.6 * std::sin(2.0 * M_PI * 190.0 * t) * std::exp(-t / 0.04);
            previous = n;
        }
        return s;
    };
    auto hat = [&](double decay) {
        std::vector<double> s((size_t)(0.1 * rate));
        double previous = 0.0;
        for (size_t i = 0; i < s.size(); i++) {
            const double n = noise();
            s[i] = (n - previous) * 0.5 * std::exp(-((double)i / rate) / decay);
            previous = n;
        }
        return s;
    };
    const double beat = 0.5;
    for (int bar = 0; bar < 2; bar++) {
        const double start = bar * 4 * beat;
        for (double t : {0.0, 1.5 * beat, 2.5 * beat})
            add(kick, start + t, 0.0, 1.0);
        for (double t : {1.0 * beat, 3.0 * beat})
            add(snare(), start + t, 0.1, 0.8);
        for (int i = 0; i < 8; i++)
            add(hat(i % 4 == 3 ? 0.06 : 0.015), start + i * beat / 2, -0.3, i % 2 ? 0.3 : 0.45);
    }
    float peak = 0.0f;
    for (float x : audio.samples)
        peak = std::max(peak, std::fabs(x));
    for (float& x : audio.samples)
        x *= 0.5011872f / peak;  // -6 dBFS
    return audio;
}

std::vector<float> channel(const Audio& audio, int c)
{
    std::vector<float> out(audio.frames());
    for (size_t f = 0; f < out.size(); f++)
        out[f] = audio.at(f, c);
    return out;
}

} // namespace

class PresetSound : public ::testing::TestWithParam<int> {};

TEST_P(PresetSound, DecaysAsTheTableSaysAndADrumLoopAtMinus6DbfsStaysBelowFullScale)
{
    const FactoryPreset& preset = factoryPreset(GetParam());
    TempFolder folder;
    const Audio drums = drumLoop();
    writeWav(folder / "drums.wav", drums);
    // One run: the impulse response first, then the loop, through the same plate.
    RunResult run = runRenderer({folder / "drums.wav", folder / "wet.wav", "--preset", preset.name, "--ir",
                                 folder / "ir.wav", "--format", "float"},
                                folder);
    ASSERT_EQ(run.status, 0) << run.err;

    Audio ir, wet;
    ASSERT_TRUE(readWav(folder / "ir.wav", ir));
    const DecayAnalysis decay = analyseDecay(channel(ir, 0), channel(ir, 1), ir.rate);
    for (const ChannelDecay& c : decay.channel)
        EXPECT_TRUE(c.method == "T30" || c.method == "T20") << "a decay of at least 25 dB to fit";
    const double rt60 = (decay.channel[0].rt60 + decay.channel[1].rt60) / 2;
    EXPECT_NEAR(rt60, preset.rt60, 0.1 * preset.rt60);

    ASSERT_TRUE(readWav(folder / "wet.wav", wet));
    // The output is the dry signal, weighted 1 - Mix and lined up with the input, plus the
    // reverberation.
    double peak = 0.0, wetEnergy = 0.0;
    const double dryWeight = 1.0 - preset.values[kMix];
    for (size_t f = 0; f < wet.frames(); f++)
        for (int c = 0; c < 2; c++) {
            peak = std::max(peak, (double)std::fabs(wet.at(f, c)));
            const double dry = f < drums.frames() ? dryWeight * drums.at(f, c) : 0.0;
            wetEnergy += (wet.at(f, c) - dry) * (wet.at(f, c) - dry);
        }
    EXPECT_LT(dbfs(peak), 0.0);
    std::printf("%s: RT60 %.3f s (table %.2f s), drums -6 dBFS peak -> %.1f dBFS\n", preset.name, rt60,
                (double)preset.rt60, dbfs(peak));
    // And there is a reverberation to hear, not only the dry signal.
    EXPECT_GT(dbfs(std::sqrt(wetEnergy / (2.0 * wet.frames()))), -60.0);
}

INSTANTIATE_TEST_SUITE_P(Factory, PresetSound, ::testing::Range(0, factoryPresetCount()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = factoryPreset(info.param).key;
                             for (char& c : name)
                                 if (!std::isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });

// The library as a whole: something for every material, both input stages, short and long
// plates, wide and narrow, with and without modulation, sends and inserts; every name and
// key unique; every value one that the editor and every format take as it is.
TEST(PresetTable, CoversThePlugInsRangeWithValuesEveryReaderTakesAsTheyAre)
{
    const int count = factoryPresetCount();
    EXPECT_GE(count, 16);
    EXPECT_LE(count, 24);
    std::set<std::string> names, keys;
    std::set<int> plates, stages;
    bool shortPlate = false, longPlate = false, wide = false, narrow = false, modulated = false, still = false,
         send = false, insert = false;
    for (int p = 0; p < count; p++) {
        const FactoryPreset& preset = factoryPreset(p);
        SCOPED_TRACE(preset.name);
        std::string lower = preset.name;
        for (char& c : lower)
            c = (char)std::tolower((unsigned char)c);
        EXPECT_TRUE(names.insert(lower).second) << "names are unique, whatever the case";
        EXPECT_TRUE(keys.insert(preset.key).second) << "keys are unique";
        EXPECT_LE(std::strlen(preset.name), 23u) << "fits a program name";
        for (const char* c = preset.key; *c; c++)
            EXPECT_TRUE(std::islower((unsigned char)*c) || std::isdigit((unsigned char)*c) || *c == '-') << preset.key;
        EXPECT_GT(std::strlen(preset.description), 20u);
        EXPECT_EQ(std::strchr(preset.description, '\n'), nullptr);
        EXPECT_EQ(findFactoryPreset(lower.c_str()), p);
        EXPECT_EQ(findFactoryPresetByKey(preset.key), p);

        for (int i = 0; i < kNumParams; i++) {
            const float v = preset.values[i];
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << kParameters[i].key;
            if (kParameters[i].entryCount > 0) {
                const int entry = entryOf(i, v);
                EXPECT_GE(entry, 0) << kParameters[i].key;
                EXPECT_EQ(v, entryValue(i, entry)) << kParameters[i].key << ": the value the editor writes";
            }
        }
        EXPECT_EQ(preset.values[kPower], 1.0f);
        plates.insert(entryOf(kPlateType, preset.values[kPlateType]));
        stages.insert(entryOf(kInputStage, preset.values[kInputStage]));
        shortPlate |= preset.rt60 < 0.6f;
        longPlate |= preset.rt60 > 2.5f;
        wide |= preset.values[kWidth] >= 0.9f;
        narrow |= preset.values[kWidth] <= 0.2f;
        const int modulation = entryOf(kModMode, preset.values[kModMode]);
        const bool moving = modulation == 2 || preset.values[kModAmp] > 0.0f;  // "Phase" always runs
        modulated |= moving;
        still |= !moving;
        send |= preset.values[kMix] == 1.0f;
        insert |= preset.values[kMix] < 0.5f;
    }
    EXPECT_EQ(plates.size(), 5u);
    EXPECT_EQ(stages.size(), 2u);
    EXPECT_TRUE(shortPlate && longPlate && wide && narrow && modulated && still && send && insert);
    EXPECT_EQ(findFactoryPreset("no such preset"), -1);
    EXPECT_EQ(findFactoryPreset(nullptr), -1);
    EXPECT_EQ(findFactoryPresetByKey("Vocal-Plate"), -1) << "keys are exact";
    EXPECT_EQ(findFactoryPresetByKey(nullptr), -1);
}
