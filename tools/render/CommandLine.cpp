/*
 * Turns argv into a CommandLine in one pass: each argument becomes either a positional or an
 * option, and an option's value comes inline after '=' (long options only) or from the next
 * argument. Numbers go through the two range-checked parsers below. Only after the pass are the
 * positionals turned into IN and OUT and the options checked against each other, so conflicts are
 * judged with every argument known. Each mistake is thrown as UsageError with a message naming the
 * argument, and usageText holds the text shown for --help.
 */
#include "tools/render/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// strtod must use up the whole text, which is true only when end lands on the terminating NUL.
// Empty text, trailing characters ("1.5x"), overflow (ERANGE) and the "inf" or "nan" that strtod
// accepts all count as not a number.
double parseNumber(const std::string& option, const std::string& text, double low, double high)
{
    // strtod sets errno only on failure, so a stale ERANGE left by an earlier call would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || errno == ERANGE || !std::isfinite(value))
        throw UsageError(option + " expects a number, not '" + text + "'");
    // Both bounds are inclusive: --tail 0 and --tail 3600 are accepted.
    if (value < low || value > high)
        throw UsageError(option + " " + text + " is outside " + std::to_string((long long)low) +
                         " … " + std::to_string((long long)high));
    return value;
}

// Base 10 only, so "0x10" stops at 'x' and is rejected. The value is held as a long and checked
// against the int bounds before it is narrowed.
int parseInteger(const std::string& option, const std::string& text, int low, int high)
{
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || errno == ERANGE)
        throw UsageError(option + " expects a whole number, not '" + text + "'");
    if (value < low || value > high)
        throw UsageError(option + " " + text + " is outside " + std::to_string(low) + " … " +
                         std::to_string(high));
    // The range check above keeps value inside int, so the cast leaves it unchanged.
    return (int)value;
}

} // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv)
{
    CommandLine line;
    std::vector<std::string> positional;
    // Index 0 is the program's own name.
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // A lone "-", an empty argument and anything not starting with '-' are positionals. "--"
        // ends the options: every later argument is positional even if it starts with '-'.
        if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
            if (arg == "--") {
                for (i++; i < argc; i++)
                    positional.push_back(argv[i]);
                break;
            }
            positional.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        size_t equals = arg.find('=');
        // Only long options split at the first '=': "--tail=2" gives the name "--tail" and the
        // value "2". "-h=x" keeps the whole text as its name and ends up as an unknown option.
        // "--format=" gives an inline empty value instead of reading the next argument.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        // Advancing i here makes the loop skip the consumed value. A next argument that starts
        // with '-' is still taken as the value, as in --preset -x.
        auto takeValue = [&]() -> std::string {
            if (inlineValue)
                return value;
            if (i + 1 >= argc)
                throw UsageError(name + " needs a value");
            return argv[++i];
        };
        // Rejects an empty name, whether given inline ("--ir=") or as an empty next argument.
        auto takePath = [&]() -> std::string {
            std::string path = takeValue();
            if (path.empty())
                throw UsageError(name + " needs a file or folder name");
            return path;
        };
        // Only the inline form can give a flag a value. An argument after the flag is left to be
        // read as its own argument.
        auto noValue = [&]() {
            if (inlineValue)
                throw UsageError(name + " takes no value");
        };
        // Repeating an option overwrites the earlier value: "--block 64 --block 128" gives 128.
        // Only --set collects every occurrence.
        if (name == "-h" || name == "--help") {
            noValue();
            line.help = true;
        } else if (name == "--list") {
            noValue();
            line.list = true;
        } else if (name == "--list-presets") {
            noValue();
            line.listPresets = true;
        } else if (name == "--plugin") {
            line.pluginPath = takePath();
        } else if (name == "--block") {
            line.blockSize = parseInteger(name, takeValue(), 1, 65536);
        } else if (name == "--format") {
            // An empty value, as from "--format=", fails this check too. The empty default ("from
            // OUT's extension") can therefore only come from leaving the option out.
            line.format = takeValue();
            if (line.format != "wav16" && line.format != "wav24" && line.format != "float" &&
                line.format != "flac")
                throw UsageError("--format must be wav16, wav24, float or flac, not '" + line.format + "'");
        } else if (name == "--tail") {
            // The default of -1 means an automatic tail. Any accepted value is 0 or more, which
            // the --demo check below uses to detect that --tail was given.
            line.tailSeconds = parseNumber(name, takeValue(), 0, 3600);
        } else if (name == "--rate") {
            // rateGiven records that --rate appeared, even when its value equals the default of
            // 44100.
            line.sampleRate = parseNumber(name, takeValue(), 22050, 192000);
            line.rateGiven = true;
        } else if (name == "--program") {
            line.program = parseInteger(name, takeValue(), 0, 49);
        } else if (name == "--preset") {
            line.preset = takeValue();
            if (line.preset.empty())
                throw UsageError("--preset needs the name of a factory preset (see --list-presets)");
        } else if (name == "--set") {
            // The assignment splits at its first '=': "Mode=True Stereo" gives "Mode" and "True
            // Stereo", and "A=B=C" gives "A" and "B=C". The name must not be empty, but the value
            // may be. "--set=Gain=0.5" works as well, because the inline split above already
            // stopped at the first '='.
            std::string assignment = takeValue();
            size_t at = assignment.find('=');
            if (at == std::string::npos || at == 0)
                throw UsageError("--set expects NAME=VALUE, not '" + assignment + "'");
            line.sets.emplace_back(assignment.substr(0, at), assignment.substr(at + 1));
        } else if (name == "--demo") {
            line.demoDir = takePath();
        } else if (name == "--ir") {
            line.irPath = takePath();
        } else if (name == "--plot") {
            line.plotPath = takePath();
        } else if (name == "--screenshot") {
            line.screenshotPath = takePath();
        } else if (name == "--scale") {
            line.screenshotScale = parseNumber(name, takeValue(), 0.75, 2);
            line.scaleGiven = true;
        } else if (name == "--bench") {
            // The lower bound of 0.1 keeps any given value above the default of 0, so the action
            // check can test benchSeconds > 0.
            line.benchSeconds = parseNumber(name, takeValue(), 0.1, 3600);
        } else {
            throw UsageError("unknown option " + name + " (see --help)");
        }
    }
    // --help skips every check below, so extra positionals or a missing action do not matter with
    // it. Unknown options were already rejected during the pass.
    if (line.help)
        return line;
    // No positionals at all is allowed, since the other actions need none. Exactly one positional
    // is an error.
    if (positional.size() == 1)
        throw UsageError("give both IN and OUT (only '" + positional[0] + "' was given)");
    if (positional.size() > 2)
        throw UsageError("unexpected argument '" + positional[2] + "': give one IN and one OUT");
    if (positional.size() == 2) {
        line.input = positional[0];
        line.output = positional[1];
        if (line.input.empty() || line.output.empty())
            throw UsageError("IN and OUT must not be empty");
    }
    // --plugin, --block, --set, --program, --preset, --format, --tail and --rate only modify an
    // action, so at least one of these must be present.
    bool action = !line.input.empty() || line.list || line.listPresets || !line.demoDir.empty() ||
                  !line.irPath.empty() || !line.plotPath.empty() || !line.screenshotPath.empty() ||
                  line.benchSeconds > 0;
    if (!action)
        throw UsageError("nothing to do: give IN OUT, or one of --demo, --ir, --plot, --screenshot, --list, "
                         "--list-presets, --bench (see --help)");
    // program >= 0 and tailSeconds >= 0 detect --program and --tail because both default to -1.
    // --plugin and --block are the only options left unchecked here.
    if (!line.demoDir.empty() &&
        (!line.sets.empty() || line.program >= 0 || !line.preset.empty() || !line.input.empty() || line.list ||
         line.listPresets || !line.irPath.empty() ||
         !line.plotPath.empty() || !line.screenshotPath.empty() || line.benchSeconds > 0 || !line.format.empty() ||
         line.tailSeconds >= 0 || line.rateGiven))
        throw UsageError("--demo makes its own settings and files; it takes only --plugin and --block");
    if (line.scaleGiven && line.screenshotPath.empty())
        throw UsageError("--scale is the zoom of --screenshot; give --screenshot too");
    // With an input file the output takes the input's rate, so an explicit --rate is refused
    // rather than ignored.
    if (line.rateGiven && !line.input.empty())
        throw UsageError("--rate is for runs without an input file; the input's own rate is used");
    return line;
}

std::string usageText()
{
    return R"(usage: lustrana-render IN OUT [options]      render a file through the plate
       lustrana-render --demo OUTDIR               render the built-in demo
       lustrana-render [--ir IR.wav] [--plot PLOT.png] [--screenshot EDITOR.png [--scale Z]] [--list] [options]
       lustrana-render --bench SECONDS

Loads the Lustrana plug-in file through its VST 2.4 entry, exactly as a host does, and runs
audio through it offline.

Rendering: IN is any file libsndfile reads (WAV, FLAC, AIFF, OGG, ...), mono or stereo;
a mono input feeds both plug-in inputs. OUT is always stereo, at the input's rate.
  The renderer tells the plug-in that it renders offline. The plug-in then builds its plate
  impulse when it is switched on, with every setting in place, warms its tube stage up at
  the same time, and builds any later impulse before the next sample instead of on its
  500 ms timer. So a click at the very first sample of IN already reverberates, and the
  output depends on IN and the settings alone: the same command gives the same file, bit
  for bit, however fast or busy the machine is.
  The plug-in's 2048 samples of latency are removed: OUT lines up with IN, and OUT is as
  long as IN plus the reverb tail, rendered until it falls below -90 dBFS or the plate
  has died away into the plug-in's own noise floor (or exactly --tail seconds).

Options:
  --set NAME=VALUE   set a parameter by the name the host sees (Gain, Volume, Width, Hipass,
                     Lowpass, PreDel, Length, Sound, Tune, ModVel, ModAmp, Mix, Mode, ModMode)
                     or PlateType, InputStage, Power; VALUE is 0 … 1, or for the selectors a
                     menu entry: --set Mode="True Stereo" --set PlateType="Thin Brass"
                     --set Power=off. Repeatable; applied in order after --program and
                     --preset.
  --program N        select program N (0 … 49) first
  --preset NAME      set all 17 parameters from a factory preset (after --program, before
                     --set): --preset "Vocal Plate"; the name is matched regardless of case
  --list             print the parameters, their displays and the menu entries, then exit
  --list-presets     print the factory presets, one a line: the name, two spaces, what it
                     is for
  --block N          host block size (default 512)
  --format F         OUT format: wav16, wav24, float (32-bit WAV) or flac
                     (default: from OUT's extension, keeping the input's sample format)
  --tail SECONDS     render exactly this long after the input ends (default: until < -90 dBFS)
  --ir IR.wav        write the plate's stereo impulse response as a host hears it: a unit
                     impulse (on both inputs) through the whole chain with Mix 1, Solid State,
                     filters open, latency removed, as long as the plate rings (32-bit float
                     WAV unless --format). The impulse is sent louder and the response scaled
                     back, which keeps it clear of the plug-in's own dither noise.
  --plot PLOT.png    draw that impulse response: level envelope, energy decay with the
                     measured RT60 per channel, spectrogram
  --screenshot PNG   the editor drawn headless with the current parameters (900 x 851)
  --scale Z          the screenshot's zoom, 0.75 … 2 (default 1; 2 gives 1800 x 1702)
  --rate HZ          sample rate when there is no IN (--ir, --plot, --list; default 44100)
  --demo OUTDIR      synthesise a short dry programme, render it with three factory presets,
                     write dry and wet WAVs, impulse responses and pictures into OUTDIR
  --bench SECONDS    process that much noise at 44.1 kHz without writing, for block sizes 64,
                     512 and 4096, and print the CPU time per second of audio
  --plugin PATH      the plug-in file (default: Lustrana_2_64.so of this build)
  -h, --help         this text

Exit status: 0 done, 1 failed (file, plug-in or audio problem), 2 bad command line,
130 interrupted. On failure no output file is left behind.
)";
}
