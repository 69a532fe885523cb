// BundleWriter: writes the Turtle files of Lustrana.lv2 (manifest.ttl, Lustrana.ttl,
// presets.ttl) from the tables the plug-in is made of: the parameter table, the port indices
// (lv2/Lv2Ports) and the programs of a fresh bank, so the bundle cannot drift from the plug-in.
// Run at build time; it constructs no engine.
#pragma once

#include "core/ControlsguiProgram.h"

#include <cstdint>
#include <string>

class BundleWriter {
public:
    BundleWriter(std::string dspBinary, std::string uiBinary);

    std::string manifest() const;  // the plugin, its UI and the presets, with their files
    std::string plugin() const;    // ports, groups, features, the UI
    std::string presets() const;   // the 50 programs' port values

    // Writes the three files into the directory; false with a message on stderr.
    bool writeTo(const std::string& directory);

    // The shortest decimal text that reads back as the same single-precision value.
    static std::string number(float value);
    static std::string presetUri(int program);
    static std::string presetLabel(int program, const char* name);

private:
    static std::string quoted(const char* text);
    // The opening of a port's description: "[", its classes, index, symbol, name and, if
    // given, comment, each line ending in " ;".
    static std::string portHead(const char* classes, uint32_t index, const char* symbol, const char* name,
                                const char* comment = nullptr);
    std::string parameterPort(int index) const;

    ControlsguiProgram bank[kNumPrograms];  // the programs of a fresh bank
    std::string dspBinary;     // file name of the DSP library inside the bundle
    std::string uiBinary;      // file name of the user-interface library
};
