/*
 * Runs the built-in demo. It makes the output folder, creates and starts one OfflineRenderer for
 * each named factory preset with that preset applied, and writes the synthesised dry programme.
 * Then, for each preset, it writes the impulse response, that response's picture and the dry
 * programme rendered through the preset. Last comes an editor picture from the first instance.
 * Every instance is started before any audio runs, and the listing of files collected along the
 * way is printed at the end with the elapsed time.
 */
#include "tools/render/DemoRunner.h"

#include "core/FactoryPresets.h"

#include "tools/render/AudioWriter.h"
#include "tools/render/DemoProgramme.h"
#include "tools/render/EditorScreenshot.h"
#include "tools/render/ImpulseResponse.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/ParameterTable.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The factory presets the demo plays, by name: a send for everything, a short thick plate,
// a long modulated elastic one.
const char* const kDemoPresets[] = {"Classic Steel Send", "Snare Plate", "Long Elastic Shimmer"};

// Works like "mkdir -p": it creates each prefix that ends before a '/', then the whole path. For
// "out/demo" it tries "out", then "out/demo". Because the search starts at index 1, a leading "/"
// is never tried: "/tmp/x" tries "/tmp", then "/tmp/x".
void makeFolder(const std::string& folder)
{
    std::string partial;
    size_t at = 0;
    while (at != std::string::npos) {
        at = folder.find('/', at + 1);
        partial = folder.substr(0, at);
        // EEXIST is tolerated so that existing folders can be reused, but mkdir also reports
        // EEXIST when a plain file has that name.
        if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + partial + ": " + std::strerror(errno));
    }
    // This stat check catches the plain-file case that EEXIST let through.
    struct stat info{};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::runtime_error("cannot use " + folder + " as the demo folder: not a folder");
}

} // namespace

void DemoRunner::run(VstLibrary& library, const std::string& folderName, int blockSize)
{
    auto started = std::chrono::steady_clock::now();
    std::string folder = folderName;
    // Trailing slashes are dropped so the joined names have a single '/': "out//" becomes "out". A
    // bare "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    makeFolder(folder);
    const double rate = 44100.0;
    std::vector<const FactoryPreset*> presets;
    for (const char* name : kDemoPresets)
        presets.push_back(&factoryPreset(ParameterTable::findPreset(name)));

    // One instance per preset, switched on with its settings in place.
    std::vector<std::unique_ptr<OfflineRenderer>> renderers;
    for (const FactoryPreset* preset : presets) {
        // Each preset gets its own instance, so one preset's settings and plate never leak into
        // another's render.
        renderers.push_back(std::make_unique<OfflineRenderer>(library, rate, blockSize));
        ParameterTable table;
        // The table is applied with no program (-1), the preset and no --set assignments, in the
        // same order a command line uses. start() follows so that the plate impulse is built with
        // these settings already in place.
        table.apply(renderers.back()->plugin(), -1, preset->name, {});
        renderers.back()->start();
    }

    StereoBuffer dry = DemoProgramme::generate(rate);
    const int wav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    // No --format choice is passed, so 24-bit PCM WAV is the default.
    ImpulseResponse::write(dry, folder + "/dry.wav", "", rate, wav24);
    std::vector<std::string> listing = {
        "dry.wav                       the dry programme: drums, a plucked phrase, a voice"};

    for (size_t i = 0; i < presets.size(); i++) {
        OfflineRenderer& renderer = *renderers[i];
        const FactoryPreset& preset = *presets[i];
        std::string base = folder + "/" + preset.key;
        ParameterTable table;

        // A tail of -1 selects the automatic length, the plate's length plus 0.1 s. render changes
        // Mix and four other parameters only for the impulse and restores them afterwards, so the
        // dry render below hears the preset as set.
        StereoBuffer response = ImpulseResponse::render(renderer, -1.0);
        ImpulseResponse::write(response, base + "-ir.wav", "", rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        PlotContent content = ImpulseResponse::describe(response, rate, table.summary(renderer.plugin(), rate));
        PlotPainter::paint(content, base + ".png");

        // The earlier render of this loop read the dry buffer through, so each render starts again
        // from its first frame.
        dry.rewind();
        int format = AudioWriter::chooseFormat(base + ".wav", "", wav24, rate);
        AudioWriter writer(base + ".wav", format, rate);
        RenderStats stats = renderer.render(dry, writer, -1.0, std::string("demo ") + preset.key);
        // The wet file is committed only after the whole render has returned.
        writer.commit();
        std::fprintf(stderr, "%-21s %s\n", preset.key, describeStats(stats, rate).c_str());

        // Pads each name to 29 columns so the descriptions line up. An empty name indents the
        // preset's description under its file, and lines longer than the buffer are cut short.
        auto entry = [](const std::string& name, const std::string& what) {
            char line[512];
            std::snprintf(line, sizeof line, "%-29s %s", name.c_str(), what.c_str());
            return std::string(line);
        };
        listing.push_back(entry(std::string(preset.key) + ".wav", "the preset \"" + std::string(preset.name) +
                                                                   "\"; " + ImpulseResponse::rt60Line(content.decay)));
        listing.push_back(entry("", preset.description));
        listing.push_back(entry(std::string(preset.key) + "-ir.wav",
                                "its impulse response (32-bit float), for any convolution reverb"));
        listing.push_back(entry(std::string(preset.key) + ".png",
                                "its picture: level, energy decay with RT60, spectrogram"));
    }

    std::string shot = folder + "/editor.png";
    // A failed screenshot does not stop the demo: the problem is printed, and editor.png is left
    // out of the listing.
    std::string problem = EditorScreenshot::take(renderers[0]->plugin(), shot);
    if (problem.empty())
        listing.push_back("editor.png                    the plug-in's editor with the first preset");
    else
        std::fprintf(stderr, "lustrana-render: no editor picture: %s\n", problem.c_str());
    // The instances are released before the summary is printed, so the printed time includes
    // closing them.
    renderers.clear();

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("Demo written to %s/ in %.1f s:\n", folder.c_str(), seconds);
    for (const std::string& line : listing)
        std::printf("  %s\n", line.c_str());
}
