/*
 * Defines the parameter table and converts between a stored normalised value and what a host shows
 * or a user types. A selector stores entry × 0.1, and a switch stores 0 or 1. entryOf decodes a
 * value into an entry by the parameter's Selection kind and rejects anything outside its list,
 * while entryValue goes the other way. parseParameter accepts an entry's name, taking an exact
 * match first and then a case-insensitive one that is unique, and otherwise a plain decimal number
 * stored as given.
 */
#include "core/Parameters.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Each list's position is the entry number: index 2 here is stored as 0.2 and shown as "True
// Stereo".
const char* const kModeEntries[] = {"Stereo->Mono->Stereo", "Split Stereo", "True Stereo", "Cross Split Stereo",
                                    "Panned (Width) Mono", "Follow the source"};
const char* const kModModeEntries[] = {"Amplitude", "Frequency", "Phase", "Pan"};
const char* const kPlateEntries[] = {"Standard Steel", "Thick Steel", "Thin Iron", "Thin Brass", "Elastic"};
const char* const kInputStageEntries[] = {"Tube Stage", "Solid State"};
const char* const kPowerEntries[] = {"Off", "On"};

// (int) of a float, for values an int can hold; -1 for NaN, infinities and huge values,
// whose conversion would be undefined.
int truncateOrNone(float x)
{
    // The negated range also catches NaN, for which both comparisons are false. 2147483520 is 2^31
    // - 128, the largest float below 2^31, so every value inside converts to int without overflow.
    if (!(x > -2147483520.0f && x < 2147483520.0f))
        return -1;
    return (int)x;
}

} // namespace

// Expands to the array and its element count, filling a table row's entry list and entry count in
// one argument.
#define ENTRIES(list) list, (int)(sizeof list / sizeof list[0])

// The real ranges: the filter corners and the pre-delay as the control update computes them
// at any rate, the plate impulse's length as the synthesis makes it, the ringing band's centre
// as measured.
const ParameterInfo kParameters[kNumParams] = {
    {"Gain", "Gain", "Gain", "gain", 0.2f, "", 0.0f, 1.0f, nullptr, 0, Selection::None, false,
     "Input gain into the plate, linear: the value is the factor."},
    {"Volume", "Volume", "Volume", "volume", 0.7f, "", 0.0f, 1.0f, nullptr, 0, Selection::None, false,
     "Level of the reverberated signal, linear; the dry signal is not affected."},
    {"Width", "Width", "Width", "width", 1.0f, "%", 0.0f, 100.0f, nullptr, 0, Selection::None, true,
     "Stereo width of the plate (0 mono ... 1 wide); in \"Panned (Width) Mono\" the pan position of the mono "
     "feed. Changing it builds a new plate impulse."},
    {"Hipass", "Hipass", "Hipass", "hipass", 0.2f, "Hz", 44.1f, 2028.6f, nullptr, 0, Selection::None, false,
     "High-pass on the plate feed, 44 Hz (0) ... 2 kHz (1)."},
    {"Lowpass", "Lowpass", "Lowpass", "lowpass", 0.7f, "Hz", 882.0f, 20727.0f, nullptr, 0, Selection::None, false,
     "Low-pass on the plate feed, 882 Hz (0) ... 20.7 kHz (1)."},
    {"PreDel", "PreDel", "PreDel", "predel", 0.0f, "ms", 0.0f, 200.0f, nullptr, 0, Selection::None, false,
     "Pre-delay, 0 ... 200 ms."},
    {"Length", "Length", "Length", "length", 0.5f, "s", 0.25f, 7.28f, nullptr, 0, Selection::None, true,
     "Plate decay: the impulse is 0.25 s (0) ... 7.3 s (1) long, falling 120 dB over that length (RT60 about "
     "half of it; a quarter for \"Thick Steel\"). Changing it builds a new plate impulse."},
    {"Sound", "Sound", "Sound", "sound", 0.3f, "%", 0.0f, 100.0f, nullptr, 0, Selection::None, true,
     "Plate tone: how quickly the echo density builds up, the width of the ringing band and the amount of "
     "dispersion. Changing it builds a new plate impulse."},
    {"Tune", "Tune", "Tune", "tune", 0.6f, "Hz", 740.0f, 3600.0f, nullptr, 0, Selection::None, true,
     "Centre of the plate's ringing band, about 740 Hz (0) ... 3.6 kHz (1). Changing it builds a new plate "
     "impulse."},
    {"ModVel", "ModVel", "ModVel", "modvel", 0.4f, "%", 0.0f, 100.0f, nullptr, 0, Selection::None, false,
     "Modulation speed."},
    {"ModAmp", "ModAmp", "ModAmp", "modamp", 0.0f, "%", 0.0f, 100.0f, nullptr, 0, Selection::None, false,
     "Modulation depth."},
    {"Mix", "Mix", "Mix", "mix", 1.0f, "%", 0.0f, 100.0f, nullptr, 0, Selection::None, false,
     "Dry/wet: dry weight 1 - Mix, wet weight 8 x Mix."},
    {"Mode", "Mode", "Mode", "mode", 0.1f, "", 0.0f, 1.0f, ENTRIES(kModeEntries), Selection::Entry, false,
     "Stereo routing into the plate."},
    {"ModMode", "ModMode", "ModMode", "modmode", 0.2f, "", 0.0f, 1.0f, ENTRIES(kModModeEntries),
     Selection::Truncated, false, "Kind of modulation of the reverberated signal."},
    {"-", "Plate", "PlateType", "platetype", 0.0f, "", 0.0f, 1.0f, ENTRIES(kPlateEntries), Selection::Entry, true,
     "Plate material. Changing it builds a new plate impulse."},
    {"-", "Input Stage", "InputStage", "inputstage", 0.0f, "", 0.0f, 1.0f, ENTRIES(kInputStageEntries),
     Selection::Entry, false, "Input stage: a modelled two-tube amplifier or a clean gain."},
    {"-", "Power", "Power", "power", 1.0f, "", 0.0f, 1.0f, ENTRIES(kPowerEntries), Selection::Switch, false,
     "Off passes the dry signal alone (still 2048 samples late)."},
};

#undef ENTRIES

int selectorIndex(float value)
{
    // The 0.03 nudge lets a stored entry × 0.1 that rounds slightly low keep its entry: any value
    // from 0.297 up to 0.397 reads as 3. Truncation is toward zero, so a small negative such as
    // -0.05 (giving -0.47) also reads as entry 0.
    return truncateOrNone(value * 10.0f + 0.03f);
}

int modulationSelector(float value)
{
    // Plain truncation: 0.35 gives 3.5 and reads as 3, but a value a hair under 0.3 reads as 2.
    return truncateOrNone(value * 10.0f);
}

float selectorValue(float entry)
{
    // The inverse of the decoders: entry 2 becomes 0.2f.
    return entry * 0.1f;
}

int entryOf(int index, float value)
{
    // An index outside the table gives -1 before kParameters is read.
    if (!isParameterIndex(index))
        return -1;
    const ParameterInfo& p = kParameters[index];
    int entry = -1;
    switch (p.selection) {
    case Selection::None: return -1;
    case Selection::Entry: entry = selectorIndex(value); break;
    case Selection::Truncated: entry = modulationSelector(value); break;
    // NaN has no entry; any other value below 0.5 is Off, and anything from 0.5 up, including
    // values above 1, is On.
    case Selection::Switch: entry = std::isnan(value) ? -1 : value < 0.5f ? 0 : 1; break;
    }
    // A decoded number past the list is rejected: a Mode value of 0.6 decodes to 6, equal to its 6
    // entries, so it gives -1, as does a ModMode value of 0.5.
    return entry >= 0 && entry < p.entryCount ? entry : -1;
}

float entryValue(int index, int entry)
{
    // A switch maps entry 0 to 0 and every other entry to 1; other parameters get entry × 0.1 with
    // no range check.
    if (isParameterIndex(index) && kParameters[index].selection == Selection::Switch)
        return entry == 0 ? 0.0f : 1.0f;
    return selectorValue((float)entry);
}

void formatParameter(float value, char* text, size_t size)
{
    // "%.3f" of a huge value is long: the text is cut to what the caller's buffer holds.
    std::snprintf(text, size, "%.3f", (double)value);
}

bool parseParameter(int index, const char* text, float& value)
{
    if (!isParameterIndex(index) || !text)
        return false;
    const ParameterInfo& p = kParameters[index];
    int match = -1;
    // An exact match returns at once. A case-insensitive match is remembered, and a second one
    // sets match to -2, so a name that matches two entries only by case falls through to the
    // number parse.
    for (int e = 0; e < p.entryCount; e++) {
        if (std::strcmp(p.entries[e], text) == 0) {
            value = entryValue(index, e);
            return true;
        }
        if (strcasecmp(p.entries[e], text) == 0)
            match = match == -1 ? e : -2;
    }
    if (match >= 0) {
        value = entryValue(index, match);
        return true;
    }
    // strtod sets errno only on failure, so it is cleared first. The parse is rejected when no
    // digits were read, when text follows the number (as in "0.5 Hz"), when the number is out of
    // double range, or when it is inf or nan, which strtod accepts.
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text || *end != 0 || errno == ERANGE || !std::isfinite(number))
        return false;
    // The number is neither clamped to 0..1 nor mapped from the displayed unit: typing "200" for
    // PreDel stores 200.
    value = (float)number;
    return true;
}
