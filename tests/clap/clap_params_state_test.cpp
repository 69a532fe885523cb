// Lustrana.clap's parameters and state as a CLAP host uses them: the 17 parameters with
// stable ids; texts that match what the other formats and the editor show and read back into
// the same value, in buffers of any size; get_value following process and flush; the state
// through streams that move 1 to 7 bytes per call, and whatever is not a whole state of ours
// refused without a change.
#include "clap/support/ClapHost.h"
#include "support/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Renders a value through value_to_text into a buffer with 8 extra bytes of '#' past the declared
// size. The checks then see both that a terminator landed within the first size bytes and that
// buffer[size] was left alone. A refusal comes back as the text "(refused)", so callers compare it
// like any other display instead of failing here.
std::string text(ClapInstance& clap, uint32_t id, double value, uint32_t size = 256)
{
    std::vector<char> buffer(size + 8, '#');
    if (!clap.params->value_to_text(clap.plugin, id, value, buffer.data(), size))
        return "(refused)";
    EXPECT_NE(std::memchr(buffer.data(), 0, size), nullptr) << "terminated within " << size;
    EXPECT_EQ(buffer[size], '#') << "nothing written past " << size;
    return buffer.data();
}

// Odd values for every parameter, each within 0 … 1.
std::vector<ParamEvent> oddValues()
{
    std::vector<ParamEvent> events;
    for (uint32_t id = 0; id < kNumParams; id++)
        events.push_back({0, id, std::fmod(0.123457 * (id + 1), 1.0)});
    return events;
}

// Each value is narrowed to float, the width of the 4-byte values in a saved state. A source and a
// target that loaded its state can then be compared exactly.
std::vector<float> valuesOf(ClapInstance& clap)
{
    std::vector<float> values;
    for (uint32_t id = 0; id < kNumParams; id++)
        values.push_back((float)clap.value(id));
    return values;
}

} // namespace

TEST(ClapParams, TheTablesSeventeenParametersWithStableIds)
{
    ClapInstance clap;
    ASSERT_TRUE(clap.valid());
    ASSERT_EQ(clap.params->count(clap.plugin), (uint32_t)kNumParams);
    for (uint32_t i = 0; i < kNumParams; i++) {
        clap_param_info_t info;
        ASSERT_TRUE(clap.params->get_info(clap.plugin, i, &info));
        EXPECT_EQ(info.id, i) << "the id is the table's index, kept in sessions";
        EXPECT_STREQ(info.name, kParameters[i].name);
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        // The default is compared after narrowing to float, both in the info and in the fresh
        // instance's current value.
        EXPECT_EQ((float)info.default_value, kParameters[i].defaultValue);
        EXPECT_EQ((float)clap.value(i), kParameters[i].defaultValue);
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_FALSE(info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS));
    }
    clap_param_info_t info;
    // The first id past the table is refused by get_info, and value() turns get_value's refusal
    // into NaN.
    EXPECT_FALSE(clap.params->get_info(clap.plugin, kNumParams, &info));
    EXPECT_TRUE(std::isnan(clap.value(kNumParams)));
}

TEST(ClapParams, TextsAreTheDisplaysAndReadBackIntoTheSameValue)
{
    ClapInstance clap;
    ASSERT_TRUE(clap.valid());
    std::unique_ptr<VstInstance> vst = newInstance();
    ASSERT_TRUE(vst);
    // The ends, values just inside them (0.0004, 0.9996) and values just under round figures
    // (0.2999, 0.49), where the rounding of a display decides what reads back.
    const double values[] = {0.0, 0.0004, 0.05, 0.1, 0.12345, 0.2, 0.2999, 0.4, 0.49, 0.5, 0.61, 0.9996, 1.0};
    for (uint32_t id = 0; id < kNumParams; id++) {
        const ParameterInfo& p = kParameters[id];
        for (double v : values) {
            SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(v));
            const std::string full = text(clap, id, v);
            // the menus' entries as the editor's menus name them, numbers as VST 2.4 hosts show them
            const int entry = entryOf((int)id, (float)v);
            // A non-negative entry means the expected text is that entry's name. Otherwise a
            // second instance set to the same value supplies its parameter display as the
            // reference.
            if (entry >= 0) {
                EXPECT_EQ(full, p.entries[entry]);
            } else {
                vst->setParameter((VstInt32)id, (float)v);
                EXPECT_EQ(full, vst->parameterDisplay((VstInt32)id));
            }
            // hosts' small buffers get the start of it
            EXPECT_EQ(text(clap, id, v, 8), full.substr(0, 7));
            // Starting at -1 keeps a text_to_value that reports success without writing from
            // passing the checks below.
            double back = -1.0;
            ASSERT_TRUE(clap.params->text_to_value(clap.plugin, id, full.c_str(), &back)) << full;
            // The round trip is judged on the text, because a display rounds. The number must come
            // back within 0.0005, or for a menu to the same entry.
            EXPECT_EQ(text(clap, id, back), full);
            if (entry >= 0)
                EXPECT_EQ(entryOf((int)id, (float)back), entry);
            else
                EXPECT_NEAR(back, v, 0.0005);
        }
    }
    double v = -1.0;
    EXPECT_TRUE(clap.params->text_to_value(clap.plugin, kMode, "true stereo", &v)) << "any case, if only one entry fits";
    EXPECT_FLOAT_EQ((float)v, 0.2f);
    EXPECT_TRUE(clap.params->text_to_value(clap.plugin, kPower, "Off", &v));
    EXPECT_EQ(v, 0.0);
    // Empty text, a word, values beyond either end, "nan" and a number with a trailing unit are
    // all refused for a plain number parameter.
    for (const char* bad : {"", "loud", "1.5", "-0.1", "nan", "0.5 dB"})
        EXPECT_FALSE(clap.params->text_to_value(clap.plugin, kGain, bad, &v)) << bad;
    // An id past the table is refused in both directions, and so is a buffer of size 0.
    EXPECT_FALSE(clap.params->text_to_value(clap.plugin, kNumParams, "0.5", &v));
    char buffer[8];
    EXPECT_FALSE(clap.params->value_to_text(clap.plugin, kNumParams, 0.5, buffer, sizeof buffer));
    EXPECT_FALSE(clap.params->value_to_text(clap.plugin, kGain, 0.5, buffer, 0));
}

TEST(ClapParams, GetValueFollowsEventsInProcessAndFlush)
{
    ClapInstance clap;
    ASSERT_TRUE(clap.valid());
    // Flushed before activate, so the flush runs outside the audio role, and get_value shows the
    // new value at once.
    clap.flush({{0, kVolume, 0.25}, {0, kLength, 0.1}});
    EXPECT_FLOAT_EQ((float)clap.value(kVolume), 0.25f);
    ASSERT_TRUE(clap.activate(44100.0));
    StereoBuffer in(256), out(256);
    // the later of two events for one parameter wins; an id beyond the table changes nothing
    clap.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 256,
                 {{10, kVolume, 0.5}, {200, kVolume, 0.75}, {255, kNumParams, 0.1}, {255, kWidth, 0.3}});
    // Two events for one parameter in one block: the one at time 200 (0.75) is the value
    // afterwards, not the one at time 10.
    EXPECT_FLOAT_EQ((float)clap.value(kVolume), 0.75f);
    EXPECT_FLOAT_EQ((float)clap.value(kWidth), 0.3f);
    EXPECT_TRUE(clap.violations().empty());
}

TEST(ClapState, RoundTripThroughStreamsOfOneToSevenBytes)
{
    ClapInstance source;
    ASSERT_TRUE(source.valid());
    source.flush(oddValues());
    std::vector<uint8_t> reference;
    ASSERT_TRUE(source.save(reference));
    // the layout of a saved state: magic, version 1, 17, the values
    ASSERT_EQ(reference.size(), 84u);
    // The 8 bytes of magic, 4 of version, 4 of count and 17 × 4 of values make the 84 bytes.
    EXPECT_EQ(std::string(reference.begin(), reference.begin() + 8), "Lustrana");
    // Version and count are 32-bit little-endian integers: 1, then 17.
    EXPECT_EQ(std::vector<uint8_t>(reference.begin() + 8, reference.begin() + 16),
              (std::vector<uint8_t>{1, 0, 0, 0, 17, 0, 0, 0}));
    float first;
    std::memcpy(&first, reference.data() + 16, 4);
    EXPECT_EQ(first, source.value(0));

    // Every size here is below a whole state, so each save and load needs many stream calls. Sizes
    // of 3, 5, 6 and 7 also split 4-byte fields across calls.
    for (size_t chunk = 1; chunk <= 7; chunk++) {
        SCOPED_TRACE(chunk);
        std::vector<uint8_t> saved;
        ASSERT_TRUE(source.save(saved, chunk));
        // The bytes must not depend on how many each write call accepted.
        EXPECT_EQ(saved, reference);
        ClapInstance target;
        ASSERT_TRUE(target.valid());
        ASSERT_TRUE(target.load(saved, chunk));
        EXPECT_EQ(valuesOf(target), valuesOf(source));
        EXPECT_EQ(target.rescans, 1) << "the host rereads the values";
        EXPECT_EQ(target.lastRescanFlags, (uint32_t)CLAP_PARAM_RESCAN_VALUES);
        EXPECT_TRUE(target.violations().empty());
    }
}

TEST(ClapState, WhatIsNotAWholeStateOfOursIsRefusedAndChangesNothing)
{
    ClapInstance clap;
    ASSERT_TRUE(clap.valid());
    clap.flush(oddValues());
    std::vector<uint8_t> good;
    ASSERT_TRUE(clap.save(good));
    const std::vector<float> before = valuesOf(clap);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
    // Every truncation from 0 bytes up to one short of the whole, so each field is in turn cut off
    // or missing.
    for (size_t n = 0; n < good.size(); n++)
        bad.push_back({"cut to " + std::to_string(n), std::vector<uint8_t>(good.begin(), good.begin() + n)});
    auto changed = [&](const char* what, size_t at, uint8_t byte) {
        std::vector<uint8_t> b = good;
        b[at] = byte;
        bad.push_back({what, b});
    };
    // Only the first magic byte differs.
    changed("another magic", 0, 'l');
    changed("version 0", 8, 0);
    changed("version 2", 8, 2);
    // Offset 12 is the low byte of the value count, so 16 and 18 are a count one off either way.
    changed("16 values", 12, 16);
    changed("18 values", 12, 18);
    auto value = [&](const char* what, int index, float v) {
        std::vector<uint8_t> b = good;
        // Value index i sits at offset 16 + 4 × i, so index 16, the last of 17, covers bytes 80 to
        // 83.
        std::memcpy(b.data() + 16 + 4 * index, &v, 4);
        bad.push_back({what, b});
    };
    value("a NaN", 3, std::nanf(""));
    value("1.5", 16, 1.5f);
    value("-0.25", 0, -0.25f);
    value("infinity", 7, INFINITY);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    bad.push_back({"a byte more", longer});
    // As long as a real state, so only its contents can get it refused.
    std::vector<uint8_t> foreign(84);
    for (size_t i = 0; i < foreign.size(); i++)
        foreign[i] = (uint8_t)(i * 37 + 11);
    bad.push_back({"another plug-in's bytes", foreign});

    size_t chunk = 1;
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(clap.load(bytes, chunk)) << "in chunks of " << chunk;
        // Cycles the chunk through 1 … 7: 7 % 7 + 1 is 1 again.
        chunk = chunk % 7 + 1;
        // A refusal must leave every value as it was, so a load cannot apply part of a state
        // before it finds a fault.
        EXPECT_EQ(valuesOf(clap), before);
    }
    // After all 84 bytes, the stream answers -1 instead of 0. The load is expected to fail, so the
    // read that checks for an end counts an error as failure.
    EXPECT_FALSE(clap.load(good, 5, true)) << "a stream that fails where it should end";
    EXPECT_EQ(valuesOf(clap), before);
    // No refused load may ask the host to rescan.
    EXPECT_EQ(clap.rescans, 0);
    std::vector<uint8_t> again;
    ASSERT_TRUE(clap.save(again));
    // After all the refusals, saving gives back exactly the bytes first saved.
    EXPECT_EQ(again, good);
}

TEST(ClapState, ALoadWhileProcessingTakesEffectAtTheNextBlock)
{
    // A state with Mix 0: from the next block on only the dry signal comes out, 2048 late.
    ClapInstance other;
    ASSERT_TRUE(other.valid());
    // Length is set to the same 0.1 as the instance below, so the loaded state differs from it in
    // Mix alone.
    other.flush({{0, kMix, 0.0}, {0, kLength, 0.1}});
    std::vector<uint8_t> dry;
    ASSERT_TRUE(other.save(dry));

    ClapInstance clap;
    ASSERT_TRUE(clap.valid());
    clap.flush({{0, kLength, 0.1}});
    ASSERT_TRUE(clap.activate(44100.0));
    StereoBuffer in(8192), out(8192);
    for (size_t i = 0; i < in.size(); i++)
        in.left[i] = in.right[i] = 0.5f * std::sin(0.05f * (float)i);
    clap.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 4096);
    // Loaded between two blocks, in 3-byte reads.
    ASSERT_TRUE(clap.load(dry, 3));
    clap.process(in.left.data() + 4096, in.right.data() + 4096, out.left.data() + 4096, out.right.data() + 4096, 4096);
    for (size_t i = 4096; i < 8192; i++)
        ASSERT_EQ(out.left[i], in.left[i - 2048]) << i;
    EXPECT_TRUE(clap.violations().empty());
}
