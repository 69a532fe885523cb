// The parameter table: one row per parameter, read by the engine, every format binding, the
// editor and the tools. A parameter's value is always the normalised 0..1 float hosts store;
// the table says what it means (unit and real range), how hosts name it, its default, and,
// for the selectors, which menu entry a value selects. Nothing here depends on a format.
#pragma once

#include <cstddef>

enum ParameterIndex {
    kGain = 0,
    kVolume,
    kWidth,
    kHipass,
    kLowpass,
    kPreDel,
    kLength,
    kSound,
    kTune,
    kModVel,
    kModAmp,
    kMix,
    kMode,
    kModMode,
    kPlateType,
    kInputStage,
    kPower,
    kNumParams
};

constexpr int kNumPrograms = 50;
constexpr int kProgramNameSize = 24;  // a program name: at most 23 characters and the terminator

// How a value selects a menu entry.
enum class Selection {
    None,       // no entries: a continuous value
    Entry,      // "Mode", PlateType, InputStage: entry (int)(v × 10 + 0.03), truncated
    Truncated,  // "ModMode": entry (int)(v × 10), truncated, without the offset
    Switch,     // "Power": "Off" below 0.5, "On" from 0.5
};

struct ParameterInfo {
    const char* hostName;       // the name VST 2.4 hosts show; "-" for the last three
    const char* name;           // the name hosts of other formats show
    const char* key;            // the name on the command line: the host name, or one for the "-"
    const char* symbol;         // the LV2 port symbol, kept in sessions and presets: never change it
    float defaultValue;         // normalised
    const char* unit;           // unit of the real value ("Hz", "ms", "s", "%"), "" for none
    float low, high;            // real value at 0 and at 1 (about, where the law is not linear)
    const char* const* entries; // menu texts in entry order, or null
    int entryCount;             // 0 for a continuous value
    Selection selection;        // how a value picks an entry
    bool shapesPlate;           // a change synthesises a new plate impulse
    const char* comment;        // what it does, one or two sentences
};

extern const ParameterInfo kParameters[kNumParams];

constexpr bool isParameterIndex(int index) { return index >= 0 && index < kNumParams; }

// "Mode", PlateType and InputStage: (int)(v × 10 + 0.03) in single precision, truncated.
// Non-finite or huge values give -1, which every reader treats as "none of the entries".
int selectorIndex(float value);
// "ModMode": (int)(v × 10), truncated, without the offset; -1 as above.
int modulationSelector(float value);
// The value of entry i of a menu selector: i × 0.1 in single precision, as the editor writes it
// (the entry as the menu holds it, a float).
float selectorValue(float entry);

// The entry a value selects under the parameter's rule, or -1 (also past the last entry and
// for a continuous parameter).
int entryOf(int index, float value);
// The value that stands for an entry: i × 0.1 for the menus, 0 or 1 for the switch.
float entryValue(int index, int entry);

// The display text hosts show: "%.3f" of the stored value, cut to `size` (at least 1).
void formatParameter(float value, char* text, size_t size);
// A value from text: a number, or one of the parameter's entries (exact, else the only one
// that matches regardless of case). False for anything else.
bool parseParameter(int index, const char* text, float& value);
