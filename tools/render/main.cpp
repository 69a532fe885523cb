// lustrana-render: Lustrana outside a DAW. Loads the plug-in file through its VST 2.4 entry,
// as a host does, and renders files, the built-in demo, impulse responses and pictures.
#include "tools/render/AudioReader.h"
#include "tools/render/AudioWriter.h"
#include "tools/render/Benchmark.h"
#include "tools/render/CommandLine.h"
#include "tools/render/DemoRunner.h"
#include "tools/render/EditorScreenshot.h"
#include "tools/render/ImpulseResponse.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/ParameterTable.h"
#include "tools/render/PlotPainter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#ifndef LUSTRANA_RENDER_PLUGIN_PATH
// Fallback path when neither --plugin nor a file beside the executable is found; a build can
// define both macros.
#define LUSTRANA_RENDER_PLUGIN_PATH "Lustrana_2_64.so"
#endif
#ifndef LUSTRANA_RENDER_PLUGIN_NAME
#define LUSTRANA_RENDER_PLUGIN_NAME "Lustrana_2_64.so"
#endif

namespace {

// True when stat succeeds, whatever kind of file the path names.
bool exists(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0;
}

// The plug-in of this build: beside the executable's folder (build/tools/.. = build/),
// else where the build put it.
std::string defaultPlugin()
{
    char self[4096];
    // readlink does not add a terminating NUL, so the string is built from the returned length,
    // with one byte of the buffer kept spare.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string exe(self, (size_t)length);
        std::string folder = exe.substr(0, exe.find_last_of('/'));
        // Goes up two levels from the executable: /a/build/tools/lustrana-render gives
        // /a/build/tools, then /a/build/ plus the plug-in name.
        std::string beside = folder.substr(0, folder.find_last_of('/')) + "/" + LUSTRANA_RENDER_PLUGIN_NAME;
        if (exists(beside))
            return beside;
    }
    // A relative fallback is looked up from the working directory by the exists check in run.
    return LUSTRANA_RENDER_PLUGIN_PATH;
}

void onSignal(int)
{
    // Only sets the atomic flag; main turns it into exit status 130 once run returns or throws.
    renderInterrupted.store(true);
}

// Renders IN to OUT and/or the impulse response, plot and screenshot of one setting.
int runSession(VstLibrary& library, const CommandLine& line)
{
    std::unique_ptr<AudioReader> reader;
    // The input file's rate replaces the command-line rate, so the plug-in and the output run at
    // the file's rate.
    double rate = line.sampleRate;
    if (!line.input.empty()) {
        reader = std::make_unique<AudioReader>(line.input);
        rate = reader->sampleRate();
    }
    // Create the output before the plug-in, so that a bad OUT fails at once.
    std::unique_ptr<AudioWriter> writer;
    if (reader) {
        // The output format is chosen from the output name, any requested format and the input's
        // format.
        int format = AudioWriter::chooseFormat(line.output, line.format, reader->format(), rate);
        writer = std::make_unique<AudioWriter>(line.output, format, rate);
    }

    OfflineRenderer renderer(library, rate, line.blockSize);
    ParameterTable table;
    // Settings go in before the listing, so --list shows the values just applied.
    table.apply(renderer.plugin(), line.program, line.preset, line.sets);
    if (line.list)
        std::fputs(table.listing(renderer.plugin()).c_str(), stdout);

    // The editor picture is taken before start, with every setting already applied.
    if (!line.screenshotPath.empty()) {
        std::string problem = EditorScreenshot::take(renderer.plugin(), line.screenshotPath, line.screenshotScale);
        if (!problem.empty())
            throw std::runtime_error("cannot draw " + line.screenshotPath + ": " + problem);
        std::fprintf(stderr, "editor picture written to %s\n", line.screenshotPath.c_str());
    }

    bool impulse = !line.irPath.empty() || !line.plotPath.empty();
    // With only --list or a screenshot requested, the plug-in is never started.
    if (!reader && !impulse)
        return 0;
    // Switched on with every setting in place: the plate is built now, in step with the audio.
    renderer.start();

    if (impulse) {
        RenderStats stats;
        // The impulse response is rendered first, on the same started renderer as any audio file
        // that follows.
        StereoBuffer response = ImpulseResponse::render(renderer, line.tailSeconds, &stats);
        // summary names the settings for the plot's title.
        PlotContent content = ImpulseResponse::describe(response, rate, table.summary(renderer.plugin(), rate));
        if (!line.irPath.empty()) {
            ImpulseResponse::write(response, line.irPath, line.format, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
            std::fprintf(stderr, "impulse response written to %s: %.2f s\n", line.irPath.c_str(),
                         (double)response.frames() / rate);
        }
        if (!line.plotPath.empty()) {
            PlotPainter::paint(content, line.plotPath);
            std::fprintf(stderr, "picture written to %s\n", line.plotPath.c_str());
        }
        // The RT60 line goes to stdout, while progress messages go to stderr.
        std::printf("%s\n", ImpulseResponse::rt60Line(content.decay).c_str());
    }

    if (reader) {
        RenderStats stats = renderer.render(*reader, *writer, line.tailSeconds, line.input);
        // commit follows a render that has returned; if render throws, commit is skipped.
        writer->commit();
        std::fprintf(stderr, "%s -> %s: %s\n", line.input.c_str(), line.output.c_str(),
                     describeStats(stats, rate).c_str());
        if (writer->clippedSamples() > 0)
            std::fprintf(stderr, "lustrana-render: warning: %lld samples beyond full scale were clipped in %s\n",
                         (long long)writer->clippedSamples(), line.output.c_str());
    }
    return 0;
}

int run(const CommandLine& line)
{
    if (line.listPresets) {
        std::fputs(ParameterTable::presetListing().c_str(), stdout);
        // After the preset list, the program goes on only when some other output was also asked
        // for.
        bool more = !line.input.empty() || line.list || !line.demoDir.empty() || !line.irPath.empty() ||
                    !line.plotPath.empty() || !line.screenshotPath.empty() || line.benchSeconds > 0;
        if (!more)
            return 0;
    }
    std::string pluginPath = line.pluginPath.empty() ? defaultPlugin() : line.pluginPath;
    if (!exists(pluginPath))
        throw std::runtime_error("no plug-in at " + pluginPath + (line.pluginPath.empty() ? " (build it, or give --plugin PATH)" : ""));
    VstLibrary library(pluginPath);
    // A demo run returns on its own, skipping benchmark and session options.
    if (!line.demoDir.empty()) {
        DemoRunner::run(library, line.demoDir, line.blockSize);
        return 0;
    }
    if (line.benchSeconds > 0) {
        Benchmark::run(library, line.benchSeconds);
        // The benchmark can be followed by a session; here, unlike the preset check, a given
        // plug-in path does not count as more work.
        if (line.input.empty() && !line.list && line.irPath.empty() && line.plotPath.empty() &&
            line.screenshotPath.empty())
            return 0;
    }
    return runSession(library, line);
}

} // namespace

// fontconfig keeps its caches for the life of the process; under LeakSanitizer (sanitizer
// builds) they would be reported as leaks at exit. Only sanitizer builds call this.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    // Handlers are installed before parsing, so an interrupt at any stage sets the flag.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    CommandLine line;
    try {
        line = CommandLine::parse(argc, argv);
        if (line.help) {
            std::fputs(usageText().c_str(), stdout);
            return 0;
        }
        int status = run(line);
        // 130 wins over a normal status once a signal has arrived.
        return renderInterrupted.load() ? 130 : status;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "lustrana-render: %s\n", error.what());
        // Usage errors exit with 2 and other failures with 1, or 130 after a signal.
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lustrana-render: %s\n", error.what());
        return renderInterrupted.load() ? 130 : 1;
    }
}
