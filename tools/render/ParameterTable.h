// The plug-in's parameters as the command line sees them: the parameter table's command-line
// names (the host's names, and PlateType, InputStage and Power for the three that VST 2.4
// hosts see as "-"), the selectors' menu entries, and the parsing of --set values with
// messages that say what is wrong. The plug-in itself is only reached through the VST
// interface.
#pragma once

#include "core/Parameters.h"
#include "tools/VstHost.h"

#include <string>
#include <vector>

class ParameterTable {
public:
    int count() const { return kNumParams; }
    const char* name(int index) const { return kParameters[index].key; }
    // Index of a parameter by its command-line name (case-insensitive); throws UsageError.
    int find(const std::string& name) const;
    // The normalised value that VALUE stands for: a number 0 … 1, or for a selector one of
    // its menu entries (exact, or case-insensitive when that is unambiguous); throws UsageError.
    float parseValue(int index, const std::string& value) const;

    // The entry that the plug-in reads from `value`, or "" when none.
    static std::string entryOf(int index, float value);

    // Index of a factory preset by its name (case-insensitive); throws UsageError listing them.
    static int findPreset(const std::string& name);
    // The --list-presets text: one preset a line, its name, two spaces, its description.
    static std::string presetListing();

    // Applies --program, --preset (every parameter, in index order; "" for none) and the
    // --set list, in this order; throws UsageError before anything reaches the plug-in.
    void apply(VstInstance& instance, int program, const std::string& preset,
               const std::vector<std::pair<std::string, std::string>>& sets) const;
    // The --list text: every parameter with its value, display and menu entries.
    std::string listing(VstInstance& instance) const;
    // One line naming the settings that shape the plate, for picture titles.
    std::string summary(VstInstance& instance, double sampleRate) const;
};
