// Ardour 7 headless with Lustrana.vst3: its scanner indexes the bundle, ardour7-lua builds a
// session (a stereo track whose region has a one-sample click at 0 s, the plug-in on it with
// measuring settings) and ardour7-export renders it as Ardour loads it from disk. The export
// reverberates from its first sample (Ardour takes the reported 2048 samples of latency and
// compensates them) with the plate's decay time, as the VST 2.4 plug-in's offline render of
// the same input does; the reloaded session holds all 17 values; and a step of "Length"
// automation changes the export within two of the convolver's 2048-sample steps after its
// point, on any machine: Ardour says "offline" in each process call of an export, and the
// plug-in then builds the plate before the next sample instead of leaving it to its timer.
#include "core/Parameters.h"
#include "lv2/support/SoundFile.h"
#include "lv2/support/Subprocess.h"
#include "support/Engine.h"
#include "tests/vst3/support/Vst3Host.h"
#include "tools/render/ReverbAnalysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 4;
const char kScanner[] = "/usr/lib/ardour7/ardour-vst3-scanner";
const char kClassId[] = "4B37A9AF2CF148119CBB358D472A6A52";  // the class id sessions keep
// Measuring settings; "Amplitude" modulation with no depth, as the default "Phase" chorus
// runs from the instance's first sample and Ardour plays the session for a while before it
// exports. The plate is the default one: "Length" 0.5, "Standard Steel".
const std::vector<std::pair<int, float>> kValues = {{kGain, 1.0f},    {kInputStage, 0.1f}, {kMix, 1.0f},
                                                    {kHipass, 0.0f},  {kLowpass, 1.0f},    {kModMode, 0.0f}};

// Lua: writes a one-sample click of 1.0 at each of the given samples into both files of
// `region` (Ardour's own float WAV files).
std::string clickLines(const std::vector<int>& at)
{
    std::string lua = "for c = 0, 1 do\n"
                      "  local f = assert (io.open (region:source (c):to_filesource ():path (), \"r+b\"))\n"
                      "  local at = assert (f:read (256):find (\"data\", 1, true))\n";
    for (int sample : at)
        lua += "  f:seek (\"set\", at + 7 + 4 * " + std::to_string(sample) + ") f:write (string.pack (\"<f\", 1.0))\n";
    return lua + "  f:close ()\nend\n";
}

// "VALUES v0 v1 ..." as printed by a script.
std::vector<float> printedValues(const std::string& output, const char* tag)
{
    std::vector<float> v;
    const size_t at = output.find(std::string(tag) + " ");
    if (at == std::string::npos)
        return v;
    std::istringstream line(output.substr(at + std::strlen(tag), output.find('\n', at) - at));
    float x;
    while (line >> x)
        v.push_back(x);
    return v;
}

// The first sample whose magnitude reaches `fraction` of the signal's peak.
size_t onset(const std::vector<float>& x, double fraction = 0.01)
{
    float peak = 0;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    for (size_t i = 0; i < x.size(); i++)
        if (std::fabs(x[i]) >= fraction * peak)
            return i;
    return x.size();
}

class ArdourVst3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram("ardour7-lua") || !haveProgram("ardour7-export") || !fs::exists(kScanner))
            GTEST_SKIP() << "Ardour 7 (Debian ardour) is not installed";
        dir = std::string(LUSTRANA_BINARY_DIR) + "/vst3-ardour";
        fs::remove_all(dir);
        fs::create_directories(dir + "/config");
        fs::create_directories(dir + "/vst3");
        // The bundle in a folder of its own, found through VST3_PATH. Ardour takes a scan
        // only when its cache file is newer than the library, in whole seconds.
        bundle = dir + "/vst3/Lustrana.vst3";
        fs::copy(lustranaBundle(), bundle, fs::copy_options::recursive);
        fs::last_write_time(bundleBinary(bundle), fs::file_time_type::clock::now() - std::chrono::seconds(10));
        const CommandResult scan =
            runCommand({kScanner, "-f", bundle}, {"XDG_CACHE_HOME=" + dir + "/cache", "LD_LIBRARY_PATH=/usr/lib/ardour7"}, 120);
        ASSERT_EQ(scan.status, 0) << scan.output;
        ASSERT_NE(scan.output.find("Found Plugin: Lustrana"), std::string::npos) << scan.output;
    }

    std::vector<std::string> environment() const
    {
        return {"XDG_CONFIG_HOME=" + dir + "/config", "XDG_CACHE_HOME=" + dir + "/cache", "HOME=" + dir,
                "VST3_PATH=" + dir + "/vst3"};
    }

    // Ardour 7.3 headless dies by a signal now and then (a double free of its own, with or
    // without this plug-in): such a run is run again, three times at most.
    CommandResult ardour(const std::vector<std::string>& argv, const std::string& cleanDirectory = "")
    {
        CommandResult r;
        for (int attempt = 1; attempt <= 3; attempt++) {
            if (!cleanDirectory.empty())
                fs::remove_all(cleanDirectory);
            r = runCommand(argv, environment(), 180);
            if (r.status != -1 || r.timedOut)
                break;
            std::printf("%s: Ardour died (attempt %d)\n", argv[0].c_str(), attempt);
        }
        return r;
    }

    CommandResult lua(const std::string& name, const std::string& script, const std::string& cleanDirectory = "")
    {
        const std::string path = dir + "/" + name + ".lua";
        std::ofstream(path) << script;
        return ardour({"ardour7-lua", path}, cleanDirectory);
    }

    // Renders a snapshot with ardour7-export as 32-bit float WAV at the session's rate.
    bool exportSnapshot(const std::string& snapshot, StereoBuffer& out)
    {
        const std::string file = dir + "/" + snapshot + ".wav";
        const CommandResult r = ardour({"ardour7-export", "-b", "float", "-o", file, dir + "/session", snapshot});
        EXPECT_EQ(r.status, 0) << r.output;
        int rate = 0;
        if (!readWav(file, out, rate)) {
            ADD_FAILURE() << "no export of " << snapshot << ":\n" << r.output;
            return false;
        }
        EXPECT_EQ(rate, kRate);
        EXPECT_EQ(out.size(), (size_t)kRate * kSeconds);
        return out.size() == (size_t)kRate * kSeconds;
    }

    static std::string printValues(const char* tag)
    {
        return std::string("io.write (\"") + tag +
               "\") for i = 0, 16 do io.write (\" \", (ARDOUR.LuaAPI.get_processor_param (p, i))) end print ()\n";
    }

    std::string dir, bundle;
};

} // namespace

TEST_F(ArdourVst3, ExportsReverberateCompensatedKeepTheirValuesAndTakeAutomationOffline)
{
    // A fresh session: the region is a silent bounce of Ardour's own (so its files are what
    // Ardour writes) with the click written in, its fades off; the region is added inside an
    // "insert region" operation, which makes Ardour set the session range that
    // ardour7-export renders.
    std::string create =
        "assert (create_session (\"" + dir + "/session\", \"lustrana\", " + std::to_string(kRate) + "))\n"
        "local t = Session:new_audio_track (2, 2, nil, 1, \"Click\", ARDOUR.PresentationInfo.max_order, "
        "ARDOUR.TrackMode.Normal, true):front ()\n"
        "region = t:bounce_range (0, " + std::to_string(kRate * kSeconds) +
        ", ARDOUR.InterThreadInfo (), t:main_outs (), false, \"click\", false)\n"
        "assert (not region:isnil ())\n" +
        clickLines({0}) +
        "local audio = region:to_audioregion ()\n"
        "audio:set_fade_in_active (false)\n"
        "audio:set_fade_out_active (false)\n"
        "Session:begin_reversible_command (\"insert region\")\n"
        "t:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)\n"
        "Session:abort_reversible_command ()\n"
        "local p = ARDOUR.LuaAPI.new_plugin (Session, \"" + kClassId + "\", ARDOUR.PluginType.VST3, \"\")\n"
        "assert (not p:isnil ())\n"
        "t:add_processor_by_index (p, 0, nil, true)\n";
    for (const auto& [index, value] : kValues)
        create += "assert (ARDOUR.LuaAPI.set_processor_param (p, " + std::to_string(index) + ", " +
                  std::to_string(value) + "))\n";
    create += "for i = 1, 100 do if Session:worst_route_latency () > 0 then break end ARDOUR.LuaAPI.usleep (20000) end\n"
              "print (\"LATENCY \" .. p:signal_latency () .. \" \" .. Session:worst_route_latency ())\n"
              "Session:save_state (\"\", false, false, false, false, false)\n"
              "close_session ()\n";
    const CommandResult created = lua("create", create, dir + "/session");
    ASSERT_EQ(created.status, 0) << created.output;
    EXPECT_NE(created.output.find("LATENCY 2048 2048"), std::string::npos) << created.output;

    // The export of the session as Ardour loads it, against the VST 2.4 plug-in's offline
    // render with its 2048 samples of latency removed: the same plate, drawn from the same
    // noise, at the same place. What differs is the plug-in's dither, which goes with the
    // thread (Ardour's process threads have run for a while): its floor dominates the tail
    // after a second or so, so the samples are compared over the first half second and the
    // decay over the whole.
    StereoBuffer fresh;
    ASSERT_TRUE(exportSnapshot("lustrana", fresh));
    StereoBuffer click(kRate * kSeconds + 2048);
    click.left[0] = click.right[0] = 1.0f;
    const StereoBuffer reference = renderVstOffline(click, kValues, {}, 1024, (float)kRate, ValuesAt::AfterResume);
    const std::vector<float> refLeft(reference.left.begin() + 2048, reference.left.end());
    const std::vector<float> refRight(reference.right.begin() + 2048, reference.right.end());
    double residual = 0, energy = 0;
    for (size_t i = 0; i < (size_t)kRate / 2; i++) {
        residual += std::pow(fresh.left[i] - refLeft[i], 2) + std::pow(fresh.right[i] - refRight[i], 2);
        energy += std::pow(refLeft[i], 2) + std::pow(refRight[i], 2);
    }
    const double residualDb = 10 * std::log10(residual / energy);
    const size_t start = onset(fresh.left), referenceStart = onset(refLeft);
    std::printf("export: onset at sample %zu (the VST 2.4 render %zu), residual over 0.5 s %.1f dB\n", start,
                referenceStart, residualDb);
    EXPECT_LT(residualDb, -35.0);
    EXPECT_LE(start, referenceStart + 2) << "uncompensated, it would come 2048 samples late";
    EXPECT_LT(start, 256u);
    const DecayAnalysis decay = analyseDecay(fresh.left, fresh.right, kRate);
    const DecayAnalysis referenceDecay = analyseDecay(refLeft, refRight, kRate);
    for (int c = 0; c < 2; c++) {
        EXPECT_NEAR(decay.channel[c].rt60, referenceDecay.channel[c].rt60, 0.03 * referenceDecay.channel[c].rt60);
        EXPECT_NEAR(decay.channel[c].rt60, 1.69, 0.15);
    }
    std::printf("export: RT60 %.2f s / %.2f s (the VST 2.4 render %.2f s / %.2f s)\n", decay.channel[0].rt60,
                decay.channel[1].rt60, referenceDecay.channel[0].rt60, referenceDecay.channel[1].rt60);

    // Reloaded: the values as saved. Then more clicks (at 0.25, 0.5 and 0.75 s, so that the
    // plate in use is loud when "Length" steps from 0.5 to 0.1 at 1 s) and the step as
    // discrete automation, saved as a second snapshot.
    const std::string reload = "assert (load_session (\"" + dir + "/session\", \"lustrana\"))\n"
                               "local r = Session:route_by_name (\"Click 1\")\n"
                               "assert (not r:isnil ())\n"
                               "p = r:nth_plugin (0)\n" +
                               printValues("RELOADED") +
                               "for each in r:to_track ():playlist ():region_list ():iter () do region = each end\n" +
                               clickLines({kRate / 4, kRate / 2, 3 * kRate / 4}) +
                               "local list, events = ARDOUR.LuaAPI.plugin_automation (p, " + std::to_string(kLength) + ")\n"
                               "events:clear_list ()\n"
                               "events:set_interpolation (Evoral.InterpolationStyle.Discrete)\n"
                               "events:add (Temporal.timepos_t (0), 0.5, false, false)\n"
                               "events:add (Temporal.timepos_t (" + std::to_string(kRate) + "), 0.1, false, false)\n"
                               "p:to_automatable ():automation_control (Evoral.Parameter "
                               "(ARDOUR.AutomationType.PluginAutomation, 0, " + std::to_string(kLength) +
                               "), false):set_automation_state (ARDOUR.AutoState.Play)\n"
                               "Session:save_state (\"automated\", false, false, false, false, false)\n"
                               "close_session ()\n";
    const CommandResult reloaded = lua("reload", reload);
    ASSERT_EQ(reloaded.status, 0) << reloaded.output;
    const std::vector<float> kept = printedValues(reloaded.output, "RELOADED");
    ASSERT_EQ(kept.size(), (size_t)kNumParams) << reloaded.output;
    for (int i = 0; i < kNumParams; i++) {
        float expected = kParameters[i].defaultValue;
        for (const auto& [index, value] : kValues)
            if (index == i)
                expected = value;
        EXPECT_NEAR(kept[i], expected, 1e-6) << kParameters[i].name;
    }

    // The automated export against the VST 2.4 render of the same clicks with no change:
    // they part where the new plate comes in, and not before.
    StereoBuffer automated;
    ASSERT_TRUE(exportSnapshot("automated", automated));
    for (int at : {kRate / 4, kRate / 2, 3 * kRate / 4})
        click.left[at] = click.right[at] = 1.0f;
    const StereoBuffer unchanged = renderVstOffline(click, kValues, {}, 1024, (float)kRate, ValuesAt::AfterResume);
    constexpr size_t kWindow = 64;
    size_t parted = automated.size();
    for (size_t w = 0; w + kWindow <= automated.size() && parted == automated.size(); w += kWindow) {
        double difference = 0, level = 0;
        for (size_t i = w; i < w + kWindow; i++) {
            difference += std::pow(automated.left[i] - unchanged.left[i + 2048], 2);
            level += std::pow(unchanged.left[i + 2048], 2);
        }
        if (difference > 0.25 * level)
            parted = w;
    }
    std::printf("automated export: the new plate is heard %d samples after the automation point\n",
                (int)parted - kRate);
    EXPECT_GE((int)parted, kRate - (int)kWindow);
    EXPECT_LE((int)parted, kRate + 2 * 2048);
}
