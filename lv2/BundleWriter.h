// BundleWriter: writes the Turtle files of Lustrana.lv2 (manifest.ttl, Lustrana.ttl,
// presets.ttl) from the tables the plug-in is made of: the parameter table, the port indices
// (lv2/Lv2Ports) and the factory presets, so the bundle cannot drift from the plug-in.
// Run at build time; it constructs no engine.
#pragma once

#include <cstdint>
#include <string>

class BundleWriter {
public:
    BundleWriter(std::string dspBinary, std::string uiBinary);

    std::string manifest() const;  // the plugin, its UI and the presets, with their files
    std::string plugin() const;    // ports, groups, features, the UI
    std::string presets() const;   // the factory presets' port values

    // Writes the three files into the directory; false with a message on stderr.
    bool writeTo(const std::string& directory);

    // The shortest decimal text that reads back as the same single-precision value.
    static std::string number(float value);
    // Factory preset `index`: its URI (the plugin's, with the preset's key as the fragment:
    // lasting, sessions keep it) and its label, numbered so that hosts keep the table's order.
    static std::string presetUri(int index);
    static std::string presetLabel(int index);

private:
    static std::string quoted(const char* text);
    // The opening of a port's description: "[", its classes, index, symbol, name and, if
    // given, comment, each line ending in " ;".
    static std::string portHead(const char* classes, uint32_t index, const char* symbol, const char* name,
                                const char* comment = nullptr);
    std::string parameterPort(int index) const;

    std::string dspBinary;     // file name of the DSP library inside the bundle
    std::string uiBinary;      // file name of the user-interface library
};
