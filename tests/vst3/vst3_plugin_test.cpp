// Lustrana.vst3 as a VST3 host sees it before any audio: what the module exports, its class,
// buses and arrangements, the parameters beside the VST 2.4 plug-in's names and texts, the
// latency and tail, the state (round trip, and refusal of anything that is not a state), and
// 20 instances at once.
#include "core/FactoryPresets.h"
#include "core/Parameters.h"
#include "core/PluginIdentity.h"
#include "lv2/support/Subprocess.h"
#include "support/Engine.h"
#include "tests/vst3/support/Vst3Host.h"

#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The program-change parameter's id: the one after the 17 parameters.
constexpr ParamID kProgramChange = kNumParams;

// Narrows each UTF-16 code unit to one char by plain truncation and stops at the first zero unit,
// so `text` must be zero-terminated; ASCII titles and texts come through unchanged, and anything
// outside ASCII loses its high byte.
std::string ascii(const char16* text)
{
    std::string s;
    for (; *text; text++)
        s += (char)*text;
    return s;
}

// Widens each char to one char16_t code unit, so only ASCII input maps faithfully; a byte above
// 0x7F on a platform with signed char becomes a negative value converted to char16_t, not the
// matching Latin-1 character.
std::u16string utf16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

TEST(Vst3Module, ExportsOnlyItsEntriesAndOneReverbClass)
{
    // `nm -D --defined-only` lists only the dynamic symbols the binary itself defines, so imports
    // from the C and C++ runtimes never reach the set below.
    const CommandResult nm = runCommand({"nm", "-D", "--defined-only", bundleBinary(lustranaBundle())}, {}, 30);
    ASSERT_EQ(nm.status, 0) << nm.output;
    std::set<std::string> names;
    std::istringstream lines(nm.output);
    // Lines of 19 characters or fewer are skipped: on a 64-bit binary the 16-digit address, a
    // space, the type letter and a space already take 19, so only longer lines carry a name. The
    // name is the text after the last space, e.g. "0000000000001a20 T ModuleEntry" gives
    // "ModuleEntry".
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 19)
            names.insert(line.substr(line.rfind(' ') + 1));
    // Exactly these three and nothing more: any other exported symbol, including a stray C++ one,
    // makes the sets differ.
    EXPECT_EQ(names, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));

    PClassInfo2 info;
    ASSERT_TRUE(lustranaModule().effectClass(info));
    EXPECT_STREQ(info.name, "Lustrana");
    EXPECT_STREQ(info.category, kVstAudioEffectClass);
    EXPECT_STREQ(info.subCategories, "Fx|Reverb");
    EXPECT_STREQ(info.vendor, kPluginVendor);
    EXPECT_STREQ(info.version, LUSTRANA_PROJECT_VERSION);
    EXPECT_STREQ(info.sdkVersion, kVstVersionString);
    // One class in all, so the effect class checked above is the factory's only one.
    EXPECT_EQ(lustranaModule().factory()->countClasses(), 1);
    // A class id the factory does not have makes nothing.
    TUID other = {};
    // `obj` starts non-null on purpose, so the check below proves the failed createInstance wrote
    // nullptr and did not merely leave the pointer alone.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_NE(lustranaModule().factory()->createInstance(other, IComponent_iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

TEST(Vst3Component, StereoBusesOnlyAndThirtyTwoBitSamples)
{
    Vst3Instance fx;
    ASSERT_TRUE(fx.valid());
    EXPECT_TRUE(fx.singleObject);
    EXPECT_EQ(fx.component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(fx.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(fx.component->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(fx.component->getBusCount(kEvent, kOutput), 0);
    BusInfo bus;
    ASSERT_EQ(fx.component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, kMain);
    // Index 1 is past the single output bus, so its info must be refused.
    EXPECT_NE(fx.component->getBusInfo(kAudio, kOutput, 1, bus), kResultOk);

    SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono, surround = SpeakerArr::k51;
    EXPECT_EQ(fx.processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    EXPECT_EQ(fx.processor->setBusArrangements(&mono, 1, &mono, 1), kResultFalse);
    EXPECT_EQ(fx.processor->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(fx.processor->setBusArrangements(&surround, 1, &surround, 1), kResultFalse);
    EXPECT_EQ(fx.processor->setBusArrangements(&stereo, 0, &stereo, 1), kResultFalse);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(fx.processor->getBusArrangement(kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);

    EXPECT_EQ(fx.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(fx.processor->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup64{kRealtime, kSample64, 512, 48000.0};
    // 64-bit samples are refused at setup as well, not only when asked through
    // canProcessSampleSize.
    EXPECT_NE(fx.processor->setupProcessing(setup64), kResultOk);

    // a block the host hands without buffers is refused, not read
    ASSERT_TRUE(fx.prepare(48000, 512));
    ASSERT_TRUE(fx.start());
    // while active, the rate stays: the same setup again is taken, another rate refused
    ProcessSetup same{kRealtime, kSample32, 512, 48000.0}, other{kRealtime, kSample32, 512, 44100.0};
    EXPECT_EQ(fx.processor->setupProcessing(same), kResultOk);
    EXPECT_NE(fx.processor->setupProcessing(other), kResultOk);
    // A default ProcessData carries no bus buffers, so a request for 64 samples has nothing to
    // read or write and must fail, while 0 samples must succeed.
    ProcessData data;
    data.numSamples = 64;
    EXPECT_NE(fx.processor->process(data), kResultOk);
    data.numSamples = 0;  // a flush with no audio
    EXPECT_EQ(fx.processor->process(data), kResultOk);
}

TEST(Vst3Controller, ParametersAreTheTablesRowsWithTheVst2TextsAndRanges)
{
    Vst3Instance fx;
    ASSERT_TRUE(fx.valid());
    auto vst2 = newInstance();
    ASSERT_TRUE(vst2);
    const int presets = factoryPresetCount();
    // With factory presets there is one extra parameter, the program change at id kNumParams;
    // without them the count is exactly kNumParams.
    ASSERT_EQ(fx.controller->getParameterCount(), kNumParams + (presets > 0 ? 1 : 0));
    for (int i = 0; i < kNumParams; i++) {
        SCOPED_TRACE(kParameters[i].name);
        Vst::ParameterInfo info;
        ASSERT_EQ(fx.controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, (ParamID)i);
        EXPECT_EQ(ascii(info.title), kParameters[i].name);
        EXPECT_EQ(ascii(info.units), "");
        EXPECT_TRUE(info.flags & Vst::ParameterInfo::kCanAutomate) << "Ardour drops the others";
        EXPECT_FALSE(info.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsHidden | Vst::ParameterInfo::kIsProgramChange));
        EXPECT_FLOAT_EQ((float)info.defaultNormalizedValue, kParameters[i].defaultValue);
        EXPECT_FLOAT_EQ((float)fx.controller->getParamNormalized(i), kParameters[i].defaultValue);
        // every entry of a selector is one of its steps, at entry × 0.1
        switch (kParameters[i].selection) {
        case Selection::None:
            EXPECT_EQ(info.stepCount, 0);
            EXPECT_FALSE(info.flags & Vst::ParameterInfo::kIsList);
            break;
        // A switch reports one step, i.e. two states, 0 and 1.
        case Selection::Switch: EXPECT_EQ(info.stepCount, 1); break;
        default:
            EXPECT_TRUE(info.flags & Vst::ParameterInfo::kIsList);
            ASSERT_GT(info.stepCount, 0);
            for (int e = 0; e < kParameters[i].entryCount; e++) {
                // Each entry's normalised value is snapped to the nearest step and must map back
                // to the same entry. For example, with stepCount 9 and an entry value of 0.3: 0.3
                // × 9 = 2.7 rounds to 3, and 3 / 9 ≈ 0.333 must still select that entry.
                const double step = std::round(entryValue(i, e) * info.stepCount);
                EXPECT_EQ(entryOf(i, (float)(step / info.stepCount)), e) << e;
            }
        }
        // plain == normalised, and the display is the VST 2.4 plug-in's
        for (double v : {0.0, 0.1, 0.25, 0.333, 0.5, 0.77, 1.0}) {
            // Plain and normalised values must match exactly, not just approximately, so a host
            // may use either without conversion.
            EXPECT_EQ(fx.controller->normalizedParamToPlain(i, v), v);
            EXPECT_EQ(fx.controller->plainParamToNormalized(i, v), v);
            String128 text = {};
            ASSERT_EQ(fx.controller->getParamStringByValue(i, v, text), kResultOk);
            // The same value as a float goes to the VST 2.4 instance, so both display texts come
            // from one value.
            vst2->setParameter(i, (float)v);
            EXPECT_EQ(ascii(text), vst2->parameterDisplay(i)) << v;
        }
        // text to value: numbers, and the entries by name
        ParamValue value = -1;
        // The parsed text must come back as the same normalised value, for selectors as well as
        // for continuous parameters.
        std::u16string number = utf16("0.375");
        ASSERT_EQ(fx.controller->getParamValueByString(i, number.data(), value), kResultOk);
        EXPECT_FLOAT_EQ((float)value, 0.375f);
        for (int e = 0; e < kParameters[i].entryCount; e++) {
            std::u16string name = utf16(kParameters[i].entries[e]);
            ASSERT_EQ(fx.controller->getParamValueByString(i, name.data(), value), kResultOk) << e;
            EXPECT_EQ(entryOf(i, (float)value), e);
        }
        // "0.5µ" must be refused even though its first three characters parse as a number; the
        // trailing micro sign is outside ASCII.
        std::u16string junk = utf16("loud"), wide = u"0.5\u00b5";
        EXPECT_NE(fx.controller->getParamValueByString(i, junk.data(), value), kResultOk);
        EXPECT_NE(fx.controller->getParamValueByString(i, wide.data(), value), kResultOk);
    }
    Vst::ParameterInfo info;
    // kNumParams + 1 is out of range in both cases: with presets, kNumParams is the last valid
    // index; without them, kNumParams itself is already out.
    EXPECT_NE(fx.controller->getParameterInfo(kNumParams + 1, info), kResultOk);

    // the factory presets are the one unit's program list, when there are any
    void* obj = nullptr;
    ASSERT_EQ(fx.controller->queryInterface(IUnitInfo_iid, &obj), kResultOk);
    auto* units = static_cast<IUnitInfo*>(obj);
    EXPECT_EQ(units->getProgramListCount(), presets > 0 ? 1 : 0);
    UnitInfo unit;
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    if (presets == 0) {
        EXPECT_EQ(unit.programListId, kNoProgramListId);
    } else {
        ProgramListInfo list;
        ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
        EXPECT_EQ(unit.programListId, list.id);
        ASSERT_EQ(list.programCount, presets);
        for (int p = 0; p < presets; p++) {
            String128 name = {};
            ASSERT_EQ(units->getProgramName(list.id, p, name), kResultOk);
            EXPECT_EQ(ascii(name), factoryPreset(p).name);
        }
        ASSERT_EQ(fx.controller->getParameterInfo(kNumParams, info), kResultOk);
        EXPECT_TRUE(info.flags & Vst::ParameterInfo::kIsProgramChange);
        // A list of n presets spans n − 1 steps, with at least 1. So 5 presets give 4 steps
        // (normalised 0, 0.25, …, 1), and a single preset still reports one.
        EXPECT_EQ(info.stepCount, std::max(1, presets - 1));
    }
    units->release();
}

TEST(Vst3Programs, AFactoryPresetSetsItsValuesFromTheQueueAndOnTheController)
{
    const int presets = factoryPresetCount();
    if (presets == 0)
        GTEST_SKIP() << "no factory presets: no program list (the parameter test checks that)";
    const int last = presets - 1;
    // Normalised 1.0 is the last step, i.e. the last preset, but only when there are at least two;
    // with one preset, 0.0 is that preset.
    const double chosen = presets > 1 ? 1.0 : 0.0;  // the last preset
    // the processor: a program change in the queue sets the preset's values at its offset
    Vst3Instance fx, probe;
    ASSERT_TRUE(fx.valid() && probe.valid());
    ASSERT_TRUE(fx.prepare(44100, 512) && fx.start());
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    // The program change comes at sample offset 10 of a 64-sample block, so it is taken mid-block
    // rather than at the block start.
    ASSERT_EQ(fx.process(io, io, 64, {{10, kProgramChange, chosen}}), kResultOk);
    // fx's processor values are read through another instance: its state is loaded into `probe`,
    // whose controller then shows them.
    ASSERT_EQ(probe.setState(fx.state()), kResultOk);
    for (int i = 0; i < kNumParams; i++)
        EXPECT_FLOAT_EQ((float)probe.controller->getParamNormalized(i), factoryPreset(last).values[i]) << i;
    // the controller: the preset's values at once, and in the state saved before the
    // processor took the change
    Vst3Instance idle;
    ASSERT_TRUE(idle.valid());
    // `idle` is never prepared or started, so this change reaches only its controller and the
    // state it saves.
    ASSERT_EQ(idle.controller->setParamNormalized(kProgramChange, chosen), kResultOk);
    ASSERT_EQ(probe.setState(idle.state()), kResultOk);
    for (int i = 0; i < kNumParams; i++) {
        EXPECT_FLOAT_EQ((float)idle.controller->getParamNormalized(i), factoryPreset(last).values[i]) << i;
        EXPECT_FLOAT_EQ((float)probe.controller->getParamNormalized(i), factoryPreset(last).values[i]) << i;
    }
    // and tells the host each value as an edit, which Ardour needs to follow a preset
    const std::vector<Vst3Edit> edits = idle.edits();
    // Each of the 17 parameters gives exactly Begin, Perform, End in that order, with no edit for
    // the program-change parameter itself.
    ASSERT_EQ(edits.size(), 3u * kNumParams);
    for (int i = 0; i < kNumParams; i++) {
        EXPECT_EQ(edits[3 * i].kind, Vst3Edit::Begin);
        EXPECT_EQ(edits[3 * i + 1].kind, Vst3Edit::Perform);
        EXPECT_EQ(edits[3 * i + 1].id, (ParamID)i);
        EXPECT_FLOAT_EQ((float)edits[3 * i + 1].value, factoryPreset(last).values[i]);
        EXPECT_EQ(edits[3 * i + 2].kind, Vst3Edit::End);
    }
    String128 name = {};
    // The program-change parameter shows the chosen preset's name as its text.
    ASSERT_EQ(fx.controller->getParamStringByValue(kProgramChange, chosen, name), kResultOk);
    EXPECT_EQ(ascii(name), factoryPreset(last).name);
}

TEST(Vst3Processor, ReportsTheTrueLatencyAndTheTailOfItsValues)
{
    Vst3Instance fx;
    ASSERT_TRUE(fx.valid());
    ASSERT_TRUE(fx.prepare(48000, 512));
    ASSERT_TRUE(fx.start());
    // The latency is a fixed 2048 samples at this rate and block size.
    EXPECT_EQ(fx.processor->getLatencySamples(), 2048u);
    // the tail follows the values the processor took, as the engine's own says
    struct Link : HostLink {
        SynthesisDriver synthesisDriver() const override { return SynthesisDriver::Inline; }
    } link;
    auto engine = EngineSurface::create(link);
    ASSERT_TRUE(engine);
    engine->setSampleRate(48000.0f);
    std::vector<float> l(512), r(512);
    float* io[2] = {l.data(), r.data()};
    uint32 previous = 0;
    // Each pair lengthens the plate or adds pre-delay, so the tail reported after each pair must
    // be strictly longer than the one before.
    for (auto [length, preDelay] : {std::pair{0.1f, 0.0f}, {0.5f, 0.0f}, {0.9f, 0.5f}}) {
        fx.process(io, io, 512, {{0, kLength, length}, {0, kPreDel, preDelay}});
        engine->setParameterValue(kLength, length);
        engine->setParameterValue(kPreDel, preDelay);
        // A zero-frame block hands the engine the new values without rendering audio; its
        // tailSamples must then equal the processor's.
        engine->processBlock(io, io, 0);
        EXPECT_EQ(fx.processor->getTailSamples(), (uint32)engine->tailSamples()) << length;
        EXPECT_GT(fx.processor->getTailSamples(), previous);
        previous = fx.processor->getTailSamples();
    }
}

TEST(Vst3State, RoundTripsTheSeventeenValuesIntoAnotherInstanceAndItsController)
{
    Vst3Instance a, b;
    ASSERT_TRUE(a.valid() && b.valid());
    ASSERT_TRUE(a.prepare(44100, 512));
    ASSERT_TRUE(a.start());
    std::vector<Vst3Point> points;
    float expected[kNumParams];
    for (int i = 0; i < kNumParams; i++) {
        // Continuous parameters get distinct values, 0.05 + 0.05 × i (e.g. i = 3 gives 0.2, i = 16
        // gives 0.85); selectors get their entry 1, which is one of their exact steps.
        expected[i] = kParameters[i].selection == Selection::None ? 0.05f + 0.05f * (float)i : entryValue(i, 1);
        points.push_back({0, (ParamID)i, expected[i]});
    }
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    // All the points sit at offset 0 of one block, so the state saved afterwards holds every
    // value.
    ASSERT_EQ(a.process(io, io, 64, points), kResultOk);
    const std::vector<uint8_t> saved = a.state();
    ASSERT_FALSE(saved.empty());

    // set before activation, as hosts restore a session; a host may hand the bytes in pieces
    MemoryStream pieces(saved);
    pieces.chunkLimit = 7;
    ASSERT_EQ(b.component->setState(&pieces), kResultOk);
    // Reading the state in pieces must leave it byte-identical when saved again.
    EXPECT_EQ(b.state(), saved);
    for (int i = 0; i < kNumParams; i++)
        EXPECT_FLOAT_EQ((float)b.controller->getParamNormalized(i), expected[i]) << i;

    // a controller told the component's state follows it
    Vst3Instance c;
    ASSERT_TRUE(c.valid());
    MemoryStream forController(saved);
    // A fresh instance's controller, given only the component state, must show the same values
    // without its own component being touched.
    ASSERT_EQ(c.controller->setComponentState(&forController), kResultOk);
    for (int i = 0; i < kNumParams; i++)
        EXPECT_FLOAT_EQ((float)c.controller->getParamNormalized(i), expected[i]) << i;

    // and sounds as the VST 2.4 plug-in given the same values before it resumes: the plate
    // built at activation from the same noise, rendered offline on fresh threads
    StereoBuffer click(20000);
    // A unit impulse at frame 0 of 20000, so the rest of the buffer is the plate's response.
    click.left[0] = click.right[0] = 1.0f;
    std::vector<std::pair<int, float>> values;
    for (int i = 0; i < kNumParams; i++)
        values.emplace_back(i, expected[i]);
    Vst3Instance d;
    ASSERT_TRUE(d.valid());
    ASSERT_EQ(d.setState(saved), kResultOk);
    ASSERT_TRUE(d.prepare(44100, 512) && d.start());
    std::vector<float> sl(1), sr(1);
    float* s[2] = {sl.data(), sr.data()};
    d.process(s, s, 0, {{0, kLength, 0.1}, {0, kPower, 1.0}});  // a short plate keeps it quick
    Vst3Render how;
    how.state = d.state();
    values[kLength].second = 0.1f;
    values[kPower].second = 1.0f;
    const StereoBuffer restored = renderVst3(click, {}, {}, how);
    const StereoBuffer reference = renderVstOffline(click, values, {}, 512, 44100.0f);
    // The two renders must match sample for sample, not just within a tolerance.
    EXPECT_EQ(restored.left, reference.left);
    EXPECT_EQ(restored.right, reference.right);
    // After 2048 samples the reverb must hold at least 40 dB more energy than in the first 2048,
    // so a silent or dry output fails.
    EXPECT_GT(energyDb(restored.left, 2048, 20000), energyDb(restored.left, 0, 2048) + 40.0);
}

TEST(Vst3State, RefusesWhatIsNoStateAndKeepsItsValues)
{
    Vst3Instance fx;
    ASSERT_TRUE(fx.valid());
    ASSERT_TRUE(fx.prepare(44100, 512));
    ASSERT_TRUE(fx.start());
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    fx.process(io, io, 64, {{0, kGain, 0.9f}, {0, kPlateType, 0.3f}});
    const std::vector<uint8_t> good = fx.state();
    // At least 8 bytes, so byte 4 and the last four bytes modified below exist.
    ASSERT_GE(good.size(), 8u);

    std::vector<std::vector<uint8_t>> bad;
    // Every proper prefix, from the empty state up to one byte short.
    for (size_t n = 0; n < good.size(); n++)  // every truncation
        bad.emplace_back(good.begin(), good.begin() + (long)n);
    auto oversized = good;
    oversized.push_back(0);
    bad.push_back(oversized);
    auto doubled = good;
    doubled.insert(doubled.end(), good.begin(), good.end());
    bad.push_back(doubled);
    auto tag = good;
    // Toggles bit 0x20 of the first byte.
    tag[0] ^= 0x20;
    bad.push_back(tag);
    for (uint8_t version : {0, 2, 0xFF}) {
        auto v = good;
        // Byte 4 is replaced in turn by 0, 2 and 0xFF, giving three variants.
        v[4] = version;
        bad.push_back(v);
    }
    for (float notANumber : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        auto v = good;
        // The last four bytes are overwritten with a NaN and then an infinity, in the machine's
        // byte order.
        std::memcpy(v.data() + good.size() - 4, &notANumber, 4);
        bad.push_back(v);
    }
    bad.push_back(std::vector<uint8_t>(4096, 0x41));
    for (size_t k = 0; k < bad.size(); k++) {
        // Each malformed state must be refused by both the component and the controller; the index
        // k shows which variant failed.
        EXPECT_EQ(fx.setState(bad[k]), kResultFalse) << k;
        MemoryStream s(bad[k]);
        EXPECT_EQ(fx.controller->setComponentState(&s), kResultFalse) << k;
    }
    EXPECT_EQ(fx.component->setState(nullptr), kResultFalse);
    // After all these refusals, the saved state must still be the good one byte for byte.
    EXPECT_EQ(fx.state(), good);
    EXPECT_FLOAT_EQ((float)fx.controller->getParamNormalized(kGain), kParameters[kGain].defaultValue)
        << "the controller's value is the host's to set, untouched by refused states";
}

TEST(Vst3Processor, TwentyInstancesAtOnceEachReverberate)
{
    std::vector<std::unique_ptr<Vst3Instance>> all;
    for (int i = 0; i < 20; i++) {
        all.push_back(std::make_unique<Vst3Instance>());
        ASSERT_TRUE(all.back()->valid()) << i;
        // Every instance is prepared in offline mode with 4096-sample blocks before any of them
        // starts.
        ASSERT_TRUE(all.back()->prepare(44100, 4096, kOffline)) << i;
    }
    // All twenty are started before any audio, so all twenty are active together while each one
    // renders.
    for (auto& fx : all)
        ASSERT_TRUE(fx->start());
    for (size_t i = 0; i < all.size(); i++) {
        // An impulse in 8192 frames, processed in place as two 4096-frame blocks; the short length
        // is sent with the first block only.
        StereoBuffer block(8192);
        block.left[0] = block.right[0] = 1.0f;
        for (int b = 0; b < 2; b++) {
            float* io[2] = {block.left.data() + 4096 * b, block.right.data() + 4096 * b};
            ASSERT_EQ(all[i]->process(io, io, 4096, b == 0 ? std::vector<Vst3Point>{{0, kLength, 0.1}}
                                                              : std::vector<Vst3Point>{},
                                      kOffline),
                      kResultOk);
        }
        // Each instance must reverberate on its own, with at least 40 dB more energy after sample
        // 2048 than before it.
        EXPECT_GT(energyDb(block.left, 2048, 8192), energyDb(block.left, 0, 2048) + 40.0) << i;
    }
}
