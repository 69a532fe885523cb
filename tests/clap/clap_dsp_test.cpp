// Lustrana.clap as a CLAP host sees it: the entry, the factory and the descriptor, the ports,
// latency and tail; its audio against the VST 2.4 plug-in rendering offline (the same engine,
// values and input give the same output sample for sample, whatever the host's block lengths,
// in place or not, with changes as events inside the blocks); flush; reset and reactivation,
// after which an instance sounds as a fresh one; twenty instances at once.
#include "clap/support/ClapHost.h"
#include "support/Engine.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace {

void setValues(ClapInstance& clap, const Values& values)
{
    std::vector<ParamEvent> events;
    for (const auto& [index, value] : values)
        events.push_back({0, (uint32_t)index, value});
    clap.flush(events);
}

// Processes `in` in blocks of 512 on the calling thread.
StereoBuffer processAll(ClapInstance& clap, const StereoBuffer& in)
{
    StereoBuffer out(in.size());
    for (size_t pos = 0; pos < in.size(); pos += 512) {
        const uint32_t n = (uint32_t)std::min<size_t>(512, in.size() - pos);
        clap.process(in.left.data() + pos, in.right.data() + pos, out.left.data() + pos, out.right.data() + pos, n);
    }
    return out;
}

int threadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* e = readdir(tasks))
            count += e->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

} // namespace

TEST(ClapEntry, OnePluginDescribedAsAStereoReverbEffect)
{
    ClapLibrary& library = clapLibrary();
    ASSERT_NE(library.factory, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(library.entry->clap_version));
    EXPECT_EQ(library.entry->get_factory("clap.preset-discovery-factory/2"), nullptr);
    const clap_plugin_factory_t* f = library.factory;
    ASSERT_EQ(f->get_plugin_count(f), 1u);
    EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
    const clap_plugin_descriptor_t* d = f->get_plugin_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "eu.lustranafx.lustrana");
    EXPECT_STREQ(d->name, "Lustrana");
    EXPECT_STREQ(d->vendor, "lustranafx.eu");
    EXPECT_STREQ(d->version, LUSTRANA_VERSION);
    std::set<std::string> features;
    for (const char** feature = d->features; feature && *feature; feature++)
        features.insert(*feature);
    EXPECT_EQ(features, (std::set<std::string>{"audio-effect", "reverb", "stereo"}));

    clap_host_t host = {CLAP_VERSION, nullptr, "", "", "", "", nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(f->create_plugin(f, &host, "eu.lustranafx.other"), nullptr);
    // only clap_entry is exported: not the other formats' entries, nor our classes
    for (const char* name : {"VSTPluginMain", "main", "lv2_descriptor", "_ZN10ClapPlugin4initEv"})
        EXPECT_EQ(dlsym(library.handle, name), nullptr) << name;
}

TEST(ClapPlugin, PortsLatencyAndTailAsAHostReadsThem)
{
    ClapInstance clap;
    ASSERT_TRUE(clap.valid());
    ASSERT_TRUE(clap.audioPorts && clap.params && clap.state && clap.latency && clap.tail && clap.render && clap.gui);
    for (bool input : {true, false}) {
        ASSERT_EQ(clap.audioPorts->count(clap.plugin, input), 1u);
        clap_audio_port_info_t info;
        ASSERT_TRUE(clap.audioPorts->get(clap.plugin, 0, input, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ(info.in_place_pair, 0u) << "processed in place with the other direction's port";
        EXPECT_FALSE(clap.audioPorts->get(clap.plugin, 1, input, &info));
    }
    EXPECT_FALSE(clap.render->has_hard_realtime_requirement(clap.plugin));

    // The tail counts from the last input sample: the latency, the plate and the pre-delay
    // (Length 0.1: a 0.95 s plate; PreDel 0.5: 100 ms).
    setValues(clap, {{kLength, 0.1f}, {kPreDel, 0.5f}});
    clap.render->set(clap.plugin, CLAP_RENDER_OFFLINE);
    for (double rate : {44100.0, 96000.0}) {
        ASSERT_TRUE(clap.activate(rate));
        EXPECT_EQ(clap.latency->get(clap.plugin), 2048u);
        EXPECT_NEAR((clap.tail->get(clap.plugin) - 2048) / rate, 0.953 + 0.1, 0.001) << rate;
        clap.deactivate();
    }
    ASSERT_TRUE(clap.activate(44100.0));
    // a longer plate makes a longer tail, which the host hears of on the audio thread
    StereoBuffer silence(512), out(512);
    clap.process(silence.left.data(), silence.right.data(), out.left.data(), out.right.data(), 512);
    EXPECT_EQ(clap.tailChanges, 0);
    clap.process(silence.left.data(), silence.right.data(), out.left.data(), out.right.data(), 512,
                 {{100, kLength, 0.3}});
    EXPECT_EQ(clap.tailChanges, 1);
    EXPECT_NEAR((clap.tail->get(clap.plugin) - 2048) / 44100.0, 2.359 + 0.1, 0.001);
    clap.process(silence.left.data(), silence.right.data(), out.left.data(), out.right.data(), 512);
    EXPECT_EQ(clap.tailChanges, 1);
    EXPECT_EQ(clap.latency->get(clap.plugin), 2048u);
    EXPECT_TRUE(clap.violations().empty());
}

TEST(ClapDsp, OutputEqualsTheVst2PluginRenderingOffline)
{
    const StereoBuffer in = clickProgramme(50000);
    struct Case {
        const char* name;
        const Values* values;
        ClapRender how;
    };
    const Case cases[] = {
        {"blocks of 1", &kSolidShort, {{1}, false}},
        {"blocks of 37, in place", &kSolidShort, {{37}, true}},
        {"blocks of 512, tube stage", &kTubeShort, {{512}, false}},
        {"blocks of 4096, in place, tube stage", &kTubeShort, {{4096}, true}},
        {"blocks of 1, 37, 512 and 4096 in turn, tube stage, 48 kHz", &kTubeShort, {{1, 37, 512, 4096}, false, 48000.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StereoBuffer vst = renderVstOffline(in, *c.values, {}, 512, (float)c.how.rate);
        const StereoBuffer clap = renderClap(in, *c.values, {}, c.how);
        EXPECT_EQ(firstDifference(vst, clap), in.size()) << "first sample that differs";
        // the click at sample 0 reverberates from the first block on, 2048 samples late
        EXPECT_GT(energyDb(clap.left, 2048, 2048 + 4410), energyDb(clap.left, 0, 2048) + 40.0);
    }
}

TEST(ClapDsp, ParameterEventsTakeEffectAtTheirSampleInsideTheBlock)
{
    // A shaping change ("Length", then "PlateType") and plain ones ("Mix", "Gain", "Tune"
    // while the new plate waits for its swap), at odd offsets inside blocks of 4096 and 37,
    // one at a block's first sample and one at its last: each takes effect at the sample where
    // the VST 2.4 render, which splits its blocks there, takes it.
    StereoBuffer in(120000);
    for (size_t at : {0, 40000, 80000})
        in.left[at] = in.right[at] = 0.7f;
    const std::vector<ParamChange> changes = {
        {8191, kMix, 0.5f}, {16384, kGain, 0.6f},     {20003, kLength, 0.1f},
        {20500, kTune, 0.3f}, {60001, kPlateType, 0.1f}, {60001, kMix, 0.9f},
    };
    const Values values = {{kInputStage, 0.1f}};
    const StereoBuffer vst = renderVstOffline(in, values, changes);
    for (const std::vector<uint32_t>& blocks : {std::vector<uint32_t>{4096}, std::vector<uint32_t>{37}}) {
        SCOPED_TRACE(blocks[0]);
        const StereoBuffer clap = renderClap(in, values, changes, {blocks, true});
        EXPECT_EQ(firstDifference(vst, clap), in.size()) << "first sample that differs";
    }
    // and the changes are heard: 0.3 s after its click the 0.95 s plate has fallen some 38 dB,
    // the 3.76 s plate before it some 10 dB
    EXPECT_LT(energyDb(vst.left, 40000 + 2048 + 13230, 40000 + 2048 + 17640),
              energyDb(vst.left, 2048 + 13230, 2048 + 17640) - 15.0);
}

TEST(ClapDsp, ABlockWithHundredsOfEventsSoundsAsTheRenderSplitAtEachOfThem)
{
    // "Volume" and "Mix" moving every few samples: 700 events in a block of 4096, more than
    // the plug-in hands over at once, two of them at the same sample (the later one counts).
    StereoBuffer in = clickProgramme(12288);
    std::vector<ParamChange> changes;
    for (size_t at = 4096; at < 4096 + 3500; at += 10) {
        changes.push_back({at, kVolume, 0.2f + 0.6f * (float)((at * 37) % 100) / 100.0f});
        changes.push_back({at + 3, kMix, (float)((at * 53) % 100) / 100.0f});
    }
    changes.push_back({7000, kVolume, 0.1f});
    changes.push_back({7000, kVolume, 0.95f});
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ParamChange& a, const ParamChange& b) { return a.at < b.at; });
    const Values values = {{kLength, 0.1f}, {kInputStage, 0.1f}};
    const StereoBuffer vst = renderVstOffline(in, values, changes);
    const StereoBuffer clap = renderClap(in, values, changes, {{4096}, false});
    EXPECT_EQ(firstDifference(vst, clap), in.size()) << "first sample that differs";
}

TEST(ClapDsp, FlushTakesValuesWhileInactiveAndWhileStopped)
{
    const StereoBuffer in = clickProgramme(30000);
    const StereoBuffer vst = renderVstOffline(in, {{kLength, 0.1f}, {kInputStage, 0.1f}, {kGain, 0.9f}, {kMix, 0.3f}});
    StereoBuffer clapOut;
    onFreshThread([&] {
        ClapInstance clap;
        ASSERT_TRUE(clap.valid());
        clap.render->set(clap.plugin, CLAP_RENDER_OFFLINE);
        // inactive: on the main thread; NaN is no value, values beyond 0 … 1 are held to it
        clap.flush({{0, kLength, 0.1}, {0, kInputStage, 0.1}, {0, kGain, 4.0}, {0, kMix, std::nan("")}});
        EXPECT_FLOAT_EQ((float)clap.value(kGain), 1.0f);
        EXPECT_FLOAT_EQ((float)clap.value(kMix), 1.0f) << "the default stays";
        ASSERT_TRUE(clap.activate(44100.0));
        // active but not processing: on the audio thread
        clap.flush({{0, kGain, 0.9}, {0, kMix, 0.3}});
        EXPECT_FLOAT_EQ((float)clap.value(kGain), 0.9f);
        EXPECT_FLOAT_EQ((float)clap.value(kMix), 0.3f);
        clapOut = processAll(clap, in);
        EXPECT_TRUE(clap.violations().empty());
    });
    EXPECT_EQ(firstDifference(vst, clapOut), in.size()) << "first sample that differs";
}

TEST(ClapDsp, AfterResetTheTailIsGoneAndTheInstanceSoundsAsAFreshOne)
{
    const Values values = {{kLength, 0.3f}, {kMix, 0.5f}, {kModMode, 0.1f}, {kModAmp, 0.5f}, {kPreDel, 0.3f}};
    StereoBuffer loud = clickProgramme(30000);
    StereoBuffer click(20000);
    click.left[5000] = click.right[5000] = 0.6f;

    ClapInstance used, fresh;
    ASSERT_TRUE(used.valid() && fresh.valid());
    for (ClapInstance* clap : {&used, &fresh}) {
        setValues(*clap, values);
        ASSERT_TRUE(clap->activate(44100.0));
    }
    StereoBuffer ringing;
    onFreshThread([&] {
        processAll(used, loud);
        ringing = processAll(used, StereoBuffer(4096));
    });

    // Each on a thread of its own, so that both dithers start afresh.
    StereoBuffer afterReset, fromFresh;
    onFreshThread([&] {
        used.reset();
        afterReset = processAll(used, click);
    });
    onFreshThread([&] { fromFresh = processAll(fresh, click); });
    // The same within rounding: until the convolver's tail ring holds new input throughout,
    // the reset instance sums the tail's range with its uniform partitions.
    EXPECT_LT(residualDb(afterReset, fromFresh), -120.0);
    // the plate rang on before the reset, and is silent after it (the plug-in's own noise)
    const double noise = energyDb(afterReset.left, 0, 4096);
    EXPECT_GT(energyDb(ringing.left, 0, 4096), noise + 30.0);
    EXPECT_GT(energyDb(afterReset.left, 5000 + 2048, 5000 + 6144), noise + 40.0) << "the click is heard";
    for (const auto& [index, value] : values)
        EXPECT_FLOAT_EQ((float)used.value(index), value) << "reset keeps the values";
    EXPECT_TRUE(used.violations().empty());
}

TEST(ClapDsp, ActivationAtAnotherRateStartsAfreshAtThatRate)
{
    // One instance plays at 44.1 kHz and is activated again at 96 kHz; another is activated
    // at 44.1 kHz and 96 kHz too, but never plays before. Both built the same two plates, so
    // from the second activation on they must sound alike, with nothing of the audio before.
    const Values values = {{kLength, 0.2f}, {kPlateType, 0.2f}};
    StereoBuffer click(30000);
    click.left[3000] = click.right[3000] = 0.7f;
    ClapInstance played, silent;
    ASSERT_TRUE(played.valid() && silent.valid());
    for (ClapInstance* clap : {&played, &silent}) {
        setValues(*clap, values);
        clap->render->set(clap->plugin, CLAP_RENDER_OFFLINE);
        ASSERT_TRUE(clap->activate(44100.0));
    }
    onFreshThread([&] { processAll(played, clickProgramme(20000)); });
    for (ClapInstance* clap : {&played, &silent}) {
        clap->deactivate();
        ASSERT_TRUE(clap->activate(96000.0));
        EXPECT_EQ(clap->latency->get(clap->plugin), 2048u);
    }
    StereoBuffer fromPlayed, fromSilent;
    onFreshThread([&] { fromPlayed = processAll(played, click); });
    onFreshThread([&] { fromSilent = processAll(silent, click); });
    EXPECT_LT(residualDb(fromPlayed, fromSilent), -120.0) << "the same within rounding (see the reset test)";
    // nothing before the click but the plug-in's own noise; the 96 kHz plate after it
    EXPECT_GT(energyDb(fromPlayed.left, 3000 + 2048, 3000 + 5048), energyDb(fromPlayed.left, 0, 3000) + 40.0);
}

TEST(ClapDsp, TwentyInstancesReverberateAtOnceAndLeaveNoThreadBehind)
{
    const int threadsBefore = threadCount();
    {
        std::vector<std::unique_ptr<ClapInstance>> instances;
        for (int i = 0; i < 20; i++) {
            instances.push_back(std::make_unique<ClapInstance>());
            ASSERT_TRUE(instances.back()->valid());
            setValues(*instances.back(), {{kLength, 0.05f + 0.01f * (float)i}, {kInputStage, 0.1f}});
            ASSERT_TRUE(instances.back()->activate(44100.0));
        }
        StereoBuffer click(8192);
        click.left[0] = click.right[0] = 0.8f;
        std::vector<StereoBuffer> outs(20, StereoBuffer(8192));
        for (size_t pos = 0; pos < click.size(); pos += 256)  // one block of each in turn
            for (int i = 0; i < 20; i++)
                instances[i]->process(click.left.data() + pos, click.right.data() + pos, outs[i].left.data() + pos,
                                      outs[i].right.data() + pos, 256);
        for (int i = 0; i < 20; i++) {
            EXPECT_GT(energyDb(outs[i].left, 2048, 8192), energyDb(outs[i].left, 0, 2048) + 40.0) << i;
            EXPECT_TRUE(instances[i]->violations().empty());
        }
    }
    // the synthesis timer stops with the last instance (hosts unload the library next)
    EXPECT_EQ(threadCount(), threadsBefore);
}
