/*
 * Maps the command-line view of the plug-in's parameters onto the shared parameter table and the
 * factory presets. Names are matched without regard to case, and values go through the shared
 * parser and a 0 … 1 range check. Each failure becomes a UsageError whose message lists the valid
 * choices. apply turns the preset and every --set pair into checked index/value pairs first, then
 * sends program, preset and sets to the instance in that order, so a --set overrides the preset.
 * listing and summary read the running instance back through getParameter and format it with the
 * table's names and menu entries.
 */
#include "tools/render/ParameterTable.h"

#include "core/FactoryPresets.h"
#include "tools/render/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

bool sameText(const std::string& a, const std::string& b)
{
    // Case-insensitive comparison, so two names that differ only in case count as the same name;
    // find then returns the earlier one in table order.
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Builds the entries of one selector for messages, for example "A", "B", "C". Only the first entry
// lacks the leading comma and space, and the result is empty for a parameter without entries.
std::string quotedList(int index)
{
    const ParameterInfo& p = kParameters[index];
    std::string text;
    for (int e = 0; e < p.entryCount; e++)
        text += std::string(e ? ", \"" : "\"") + p.entries[e] + "\"";
    return text;
}

} // namespace

int ParameterTable::find(const std::string& wanted) const
{
    // Linear search in table order; the first match wins.
    for (int i = 0; i < count(); i++)
        if (sameText(name(i), wanted))
            return i;
    // Reached only on a miss: every name, comma-separated, goes into the message so the user sees
    // what is accepted.
    std::string known;
    for (int i = 0; i < count(); i++)
        known += (known.empty() ? "" : ", ") + std::string(name(i));
    throw UsageError("unknown parameter '" + wanted + "' (parameters: " + known + ")");
}

std::string ParameterTable::entryOf(int index, float value)
{
    // The global entryOf is named with :: to reach the table function rather than this static
    // member of the same name; a negative result means the value selects no entry.
    const int entry = ::entryOf(index, value);
    return entry < 0 ? "" : kParameters[index].entries[entry];
}

float ParameterTable::parseValue(int index, const std::string& text) const
{
    const bool menu = kParameters[index].entryCount > 0;
    float value = 0.0f;
    // parseParameter is relied on for both the number and the entry-text forms. When it fails, the
    // message offers the entries only if the parameter has any.
    if (!parseParameter(index, text.c_str(), value)) {
        if (menu)
            throw UsageError(std::string(name(index)) + ": '" + text + "' is neither a value 0 … 1 nor one of " +
                             quotedList(index));
        throw UsageError(std::string(name(index)) + ": '" + text + "' is not a number");
    }
    // A number that parses can still be out of range, for example 1.5, which reports "… 1.5 is
    // outside 0 … 1". Selectors add their entry list as the alternative.
    if (value < 0.0f || value > 1.0f)
        throw UsageError(std::string(name(index)) + ": " + text + " is outside 0 … 1" +
                         (menu ? " (or give one of " + quotedList(index) + ")" : ""));
    return value;
}

int ParameterTable::findPreset(const std::string& name)
{
    // findFactoryPreset gives a negative index on no match; the message then quotes every preset
    // name.
    const int index = findFactoryPreset(name.c_str());
    if (index >= 0)
        return index;
    std::string known;
    for (int i = 0; i < factoryPresetCount(); i++)
        known += (i ? ", \"" : "\"") + std::string(factoryPreset(i).name) + "\"";
    throw UsageError("unknown preset '" + name + "' (presets: " + known + ")");
}

std::string ParameterTable::presetListing()
{
    std::string text;
    for (int i = 0; i < factoryPresetCount(); i++)
        text += std::string(factoryPreset(i).name) + "  " + factoryPreset(i).description + "\n";
    return text;
}

void ParameterTable::apply(VstInstance& instance, int program, const std::string& preset,
                           const std::vector<std::pair<std::string, std::string>>& sets) const
{
    // Check the preset and every assignment before any of them reaches the plug-in.
    const int presetIndex = preset.empty() ? -1 : findPreset(preset);
    // Repeated names stay as separate pairs in their given order, so the last --set of a parameter
    // is the one the plug-in ends up with.
    std::vector<std::pair<int, float>> values;
    for (const auto& [name, text] : sets) {
        int index = find(name);
        values.emplace_back(index, parseValue(index, text));
    }
    // A negative program means none was given; the program is set before the preset so the
    // preset's values are not replaced by it.
    if (program >= 0)
        instance.dispatch(effSetProgram, 0, program);
    if (presetIndex >= 0)
        for (int i = 0; i < kNumParams; i++)
            instance.setParameter(i, factoryPreset(presetIndex).values[i]);
    for (const auto& [index, value] : values)
        instance.setParameter(index, value);
}

std::string ParameterTable::listing(VstInstance& instance) const
{
    std::string text;
    char line[512];
    // First line: the current program number and its name as the plug-in reports them.
    std::snprintf(line, sizeof line, "program %d \"%s\"\n", (int)instance.dispatch(effGetProgram),
                  instance.programName().c_str());
    text += line;
    std::snprintf(line, sizeof line, "%3s  %-11s %-7s %-8s %s\n", "#", "name", "value", "display", "menu");
    text += line;
    for (int i = 0; i < count(); i++) {
        float value = instance.getParameter(i);
        std::string entry = entryOf(i, value);
        std::string shown;
        // Only selectors get the menu column; a value that maps to no entry shows as "(no entry)"
        // in quotes.
        if (kParameters[i].entryCount > 0) {
            shown = entry.empty() ? std::string("(no entry)") : entry;
            shown.insert(shown.begin(), '"');
            shown.push_back('"');
        }
        std::snprintf(line, sizeof line, "%3d  %-11s %-7.3f %-8s %s\n", i, name(i), value,
                      instance.parameterDisplay(i).c_str(), shown.c_str());
        std::string row = line;
        // Strips the spaces that the padded columns leave before the newline. A row with an empty
        // menu column loses its trailing blanks while its "\n" stays.
        while (row.size() > 1 && row[row.size() - 2] == ' ')
            row.erase(row.size() - 2, 1);
        text += row;
    }
    text += "menu entries (set by text, or by value = position x 0.1):\n";
    for (int i = 0; i < count(); i++) {
        const ParameterInfo& p = kParameters[i];
        if (p.entryCount == 0)
            continue;
        std::string row = "  " + std::string(name(i)) + ":";
        for (int e = 0; e < p.entryCount; e++) {
            // Each entry is printed with the value that selects it, from entryValue, followed by
            // its text; the comma is left off after the last entry.
            std::snprintf(line, sizeof line, " %.1f \"%s\"%s", entryValue(i, e), p.entries[e],
                          e + 1 < p.entryCount ? "," : "");
            row += line;
        }
        text += row + "\n";
    }
    return text;
}

std::string ParameterTable::summary(VstInstance& instance, double sampleRate) const
{
    auto value = [&](int index) { return instance.getParameter(index); };
    // Values past the last entry play as the first plate and as the last routing.
    const ParameterInfo& plates = kParameters[kPlateType];
    const ParameterInfo& modes = kParameters[kMode];
    // An empty result means the value lies past the entries; the fallbacks below follow the
    // existing comment above.
    std::string plate = entryOf(kPlateType, value(kPlateType));
    std::string mode = entryOf(kMode, value(kMode));
    if (plate.empty())
        plate = plates.entries[0];
    if (mode.empty())
        mode = modes.entries[modes.entryCount - 1];
    char text[512];
    // The fixed 512-byte buffer truncates a longer line. ModMode has no fallback, so it prints
    // empty when its value selects no entry. The rate is shown in kHz, for example 48000 becomes
    // "48.0 kHz".
    std::snprintf(text, sizeof text,
                  "%s  ·  Length %.2f  Sound %.2f  Tune %.2f  Width %.2f  PreDel %.2f  ·  %s  ·  %s  ·  %.1f kHz",
                  plate.c_str(), value(kLength), value(kSound), value(kTune), value(kWidth), value(kPreDel),
                  mode.c_str(),
                  entryOf(kModMode, value(kModMode)).c_str(), sampleRate / 1000.0);
    return text;
}
