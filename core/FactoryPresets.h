// The factory presets: named starting points for users, the same in every format (LV2
// presets, the editor's "Presets" menu, VST3 and CLAP program lists, the renderer's --preset).
// Each one sets all 17 parameters. Plain data beside the parameter table.
#pragma once

#include "core/Parameters.h"

struct FactoryPreset {
    const char* name;          // what it is for, as hosts list it
    const char* description;   // one line
    float values[kNumParams];  // every parameter, normalised
    float rt60;                // measured decay time, seconds, at 44.1 kHz
};

// How many there are, and each of them (0 … count - 1).
int factoryPresetCount();
const FactoryPreset& factoryPreset(int index);
// The preset of this name (case-insensitive), or -1.
int findFactoryPreset(const char* name);
