// The factory presets: named starting points for users, the same in every format (LV2
// presets, the editor's "Presets" menu, VST3 and CLAP program lists, the renderer's --preset).
// Each one sets all 17 parameters. Plain data beside the parameter table.
//
// A format lists them in this order, under their names, and loads one by setting its 17
// values as a change of parameters (the VST 2.4 program bank is not touched: its fifty
// programs stay "Default"). The key names a preset where a format needs a lasting
// identifier (the LV2 preset URI's fragment, a CLAP preset's load key): never change it,
// sessions keep it.
#pragma once

#include "core/Parameters.h"

struct FactoryPreset {
    const char* key;           // lasting identifier: lower case, digits and '-'
    const char* name;          // what it is for, as hosts list it (at most 23 characters)
    const char* description;   // one line
    float values[kNumParams];  // every parameter, normalised
    float rt60;                // measured decay time, seconds, at 44.1 kHz
};

// How many there are, and each of them (0 … count - 1).
int factoryPresetCount();
const FactoryPreset& factoryPreset(int index);
// The preset of this name (case-insensitive), or -1.
int findFactoryPreset(const char* name);
// The preset of this key (exact), or -1: for formats that load presets by a lasting
// identifier (a CLAP preset's load key, an LV2 preset URI's fragment).
int findFactoryPresetByKey(const char* key);
