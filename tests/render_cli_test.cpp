// lustrana-render's command line: the parameter listing, --set by name and menu text as the
// plug-in reads it back, and every way a run can fail: one line naming the problem, the
// right exit status, and no output file (not even a partial one) left behind.
#include "core/FactoryPresets.h"
#include "tests/render/RenderHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace render_test;

namespace {

// The row of --list for one parameter, split into its columns.
std::vector<std::string> listRow(const std::string& listing, const std::string& name)
{
    // Splits each line of the listing on whitespace and returns the first row with at least four
    // columns whose second column is exactly the name; an empty vector means no row matched.
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> columns;
        std::string word;
        while (words >> word)
            columns.push_back(word);
        // A quoted menu entry containing spaces spreads over several columns, so tests compare
        // only its first word, for example "\"Split" or "\"Thin".
        if (columns.size() >= 4 && columns[1] == name)
            return columns;
    }
    return {};
}

} // namespace

TEST(RenderCommandLine, HelpExplainsTheOfflineRenderAndTheLatency)
{
    TempFolder folder;
    RunResult run = runRenderer({"--help"}, folder);
    EXPECT_EQ(run.status, 0);
    // --wait has to be absent from the help, because the error test expects it to be rejected as
    // an unknown option.
    EXPECT_EQ(run.out.find("--wait"), std::string::npos) << "the renderer no longer waits for the clock";
    // Each phrase is only looked for as a substring of standard output, wherever it appears.
    for (const char* phrase : {"offline", "bit", "2048 samples", "-90 dBFS", "--set", "--demo", "--ir", "--plot",
                               "--screenshot", "--bench", "--format"})
        EXPECT_NE(run.out.find(phrase), std::string::npos) << phrase;
}

TEST(RenderCommandLine, ListShowsEveryParameterWithItsDisplayAndTheMenus)
{
    TempFolder folder;
    RunResult run = runRenderer({"--list"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const char* names[] = {"Gain", "Volume", "Width", "Hipass", "Lowpass", "PreDel", "Length", "Sound", "Tune",
                           "ModVel", "ModAmp", "Mix", "Mode", "ModMode", "PlateType", "InputStage", "Power"};
    // The index column has to equal the position in names, which pins the listing order: Gain is 0
    // and Power is 16.
    for (int i = 0; i < 17; i++) {
        std::vector<std::string> row = listRow(run.out, names[i]);
        ASSERT_FALSE(row.empty()) << names[i];
        EXPECT_EQ(row[0], std::to_string(i));
    }
    // The display column is the plug-in's own text.
    EXPECT_EQ(listRow(run.out, "Volume")[3], "0.700");
    // Column 4 is the first word of the quoted menu entry for Mode.
    EXPECT_EQ(listRow(run.out, "Mode")[4], "\"Split");
    for (const char* entry : {"\"Stereo->Mono->Stereo\"", "\"Follow the source\"", "\"Pan\"", "\"Elastic\"",
                              "\"Solid State\""})
        EXPECT_NE(run.out.find(entry), std::string::npos) << entry;
}

TEST(RenderCommandLine, SetByNameAndByMenuTextReachesThePlugin)
{
    TempFolder folder;
    // This run covers a menu entry with spaces, a name and menu text in the wrong case, a plain
    // number for a menu parameter, the word "off", and Gain set twice.
    RunResult run = runRenderer({"--program", "3", "--set", "Mode=True Stereo", "--set", "PlateType=Thin Brass",
                                 "--set", "inputstage=solid state", "--set", "Gain=0.5", "--set", "ModMode=0.3",
                                 "--set", "Power=off", "--set", "Gain=0.25", "--list"},
                                folder);
    ASSERT_EQ(run.status, 0) << run.err;
    // rfind(..., 0) == 0 is a starts-with test: the output has to begin with "program 3".
    EXPECT_EQ(run.out.rfind("program 3", 0), 0u) << run.out;
    // Columns: index, name, value as read back, the plug-in's display, menu entry.
    EXPECT_EQ(listRow(run.out, "Mode")[3], "0.200");
    EXPECT_EQ(listRow(run.out, "PlateType")[3], "0.300");
    EXPECT_EQ(listRow(run.out, "PlateType")[4], "\"Thin");
    EXPECT_EQ(listRow(run.out, "InputStage")[3], "0.100");
    // The plain value 0.3 for ModMode selects the "Pan" entry.
    EXPECT_EQ(listRow(run.out, "ModMode")[4], "\"Pan\"");
    EXPECT_EQ(listRow(run.out, "Power")[3], "0.000");
    // Gain=0.5 comes first and Gain=0.25 last, and the listing shows 0.250.
    EXPECT_EQ(listRow(run.out, "Gain")[3], "0.250");  // the last assignment wins
}

// --list-presets needs no plug-in; --preset sets every parameter after --program and before
// the --set list (wherever the options stand on the line).
TEST(RenderCommandLine, PresetsAreListedOneALineAndSetEveryParameterBetweenProgramAndSets)
{
    TempFolder folder;
    // The --plugin path does not exist, yet the run has to succeed with nothing on stderr, which
    // shows that listing presets never loads the plug-in.
    RunResult list = runRenderer({"--list-presets", "--plugin", folder / "none.so"}, folder);
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, "");
    std::istringstream lines(list.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // ASSERT_LT stops the loop before factoryPreset(count) is read past the end if the tool
        // prints extra lines.
        ASSERT_LT(count, factoryPresetCount()) << line;
        // Each line is the name, two spaces, then the description, in table order.
        EXPECT_EQ(line, std::string(factoryPreset(count).name) + "  " + factoryPreset(count).description);
        count++;
    }
    EXPECT_EQ(count, factoryPresetCount());

    const int vocal = findFactoryPreset("Vocal Plate");
    ASSERT_GE(vocal, 0);
    const FactoryPreset& preset = factoryPreset(vocal);
    // Gain=0.123 stands before --preset and still has to win, so sets are applied after the preset
    // whatever their position; "vOCAL pLATE" checks that preset names ignore case.
    RunResult run = runRenderer({"--program", "3", "--set", "Gain=0.123", "--preset", "vOCAL pLATE", "--set",
                                 "Mix=0.5", "--list"},
                                folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("program 3", 0), 0u) << run.out;
    const char* names[] = {"Gain", "Volume", "Width", "Hipass", "Lowpass", "PreDel", "Length", "Sound", "Tune",
                           "ModVel", "ModAmp", "Mix", "Mode", "ModMode", "PlateType", "InputStage", "Power"};
    for (int i = 0; i < kNumParams; i++) {
        char shown[32];
        // Mix and Gain come from the --set options and every other parameter from the preset; each
        // is formatted to three decimals like the listing, so 0.123 becomes "0.123".
        const double value = i == kMix ? 0.5 : i == kGain ? 0.123 : (double)preset.values[i];
        std::snprintf(shown, sizeof shown, "%.3f", value);
        EXPECT_EQ(listRow(run.out, names[i])[3], shown) << names[i];
    }
}

TEST(RenderCommandLine, EveryErrorNamesTheProblemAndLeavesNoOutput)
{
    TempFolder folder;
    // The fixtures are a valid stereo file at 44100 Hz, a three-channel file, an 8000 Hz file, and
    // a text file with a .wav name.
    writeWav(folder / "in.wav", silence(2, 44100, 4410));
    writeWav(folder / "three.wav", silence(3, 44100, 4410));
    writeWav(folder / "fast.wav", silence(2, 8000, 800));
    std::ofstream(folder / "text.wav") << "this is not audio\n";
    const std::string in = folder / "in.wav", out = folder / "out.wav";
    struct Case {
        std::vector<std::string> args;  // command line
        int status;                     // expected exit status
        std::string message;            // expected in the error line
    };
    // Status 2 is for mistakes on the command line; status 1 is for files or a plug-in that cannot
    // be read, written or loaded.
    const std::vector<Case> cases = {
        {{in, out, "--set", "Colour=1"}, 2, "unknown parameter 'Colour'"},
        {{in, out, "--set", "Gain=loud"}, 2, "'loud' is not a number"},
        {{in, out, "--set", "PlateType=Gold"}, 2, "neither a value 0 … 1 nor one of"},
        {{in, out, "--set", "Mix=1.5"}, 2, "outside 0 … 1"},
        {{in, out, "--set", "Mix"}, 2, "expects NAME=VALUE"},
        {{in, out, "--preset", "Cathedral"}, 2, "unknown preset 'Cathedral' (presets: \"Classic Steel Send\""},
        {{in, out, "--preset", ""}, 2, "--preset needs the name of a factory preset"},
        {{in, out, "--preset", "Vocal Plate", "--set", "Gain=2"}, 2, "outside 0 … 1"},
        {{in, out, "--block", "0"}, 2, "--block 0 is outside"},
        {{in, out, "--wait", "1"}, 2, "unknown option --wait"},
        {{in, out, "--format", "mp3"}, 2, "--format must be"},
        {{in, out, "--loud"}, 2, "unknown option --loud"},
        {{in}, 2, "give both IN and OUT"},
        {{}, 2, "nothing to do"},
        {{folder / "missing.wav", out}, 1, "missing.wav: No such file or directory"},
        {{folder / "text.wav", out}, 1, "text.wav"},
        {{folder / "three.wav", out}, 1, "3 channels"},
        {{folder / "fast.wav", out}, 1, "sample rate 8000"},
        {{in, folder / "no/such/folder/out.wav"}, 1, "cannot write"},
        {{in, out, "--plugin", folder / "none.so"}, 1, "no plug-in at"},
        {{in, out, "--plugin", folder / "text.wav"}, 1, "cannot load"},
    };
    for (const Case& c : cases) {
        RunResult run = runRenderer(c.args, folder);
        // The last argument names the case in failure messages.
        std::string context = c.args.empty() ? "(no arguments)" : c.args.back();
        EXPECT_EQ(run.status, c.status) << context << ": " << run.err;
        // Every error has to be exactly one line on stderr that starts with the program's name.
        EXPECT_EQ(lineCount(run.err), 1) << context << ": " << run.err;
        EXPECT_EQ(run.err.rfind("lustrana-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << context << ": " << run.err;
        // The sorted folder listing must hold only the four fixtures: no out.wav and no partial or
        // temporary file, even when the output folder does not exist.
        EXPECT_EQ(folder.files(), (std::vector<std::string>{"fast.wav", "in.wav", "text.wav", "three.wav"}))
            << context;
    }
}

TEST(RenderCommandLine, AnInterruptedRenderLeavesNoFileBehind)
{
    TempFolder folder;
    // One second of stereo silence is the input.
    writeWav(folder / "in.wav", silence(2, 44100, 44100));
    // An hour of tail: still rendering when the signal arrives.
    pid_t pid = startRenderer({folder / "in.wav", folder / "out.wav", "--tail", "3600"}, folder);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // More than three entries in the folder means the renderer has already created files beside
    // in.wav.
    EXPECT_TRUE(folder.files().size() > 3u) << "the render should be writing by now";
    kill(pid, SIGINT);
    RunResult run = finishRenderer(pid, folder);
    // 130 is 128 plus SIGINT's number 2, the usual status for a program ended by that signal.
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    // Everything the render created has to be gone, leaving in.wav alone.
    EXPECT_EQ(folder.files(), std::vector<std::string>{"in.wav"});
}
