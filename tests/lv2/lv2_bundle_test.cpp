// The installed Lustrana.lv2 as hosts read it: the LV2 validator on its Turtle files, lilv
// on its plugin, ports, UI and presets, checked against the VST 2.4 plug-in (loaded through
// our VST host) and its editor, and the libraries' exports and dependencies.
#include "core/FactoryPresets.h"
#include "lv2/support/Lv2Host.h"
#include "tests/support/editor_harness.h"
#include "toolkit/COptionMenu.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/worker/worker.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

const std::string kBundle = installedLv2Directory() + "/Lustrana.lv2";
// The names of the parameters the VST 2.4 plug-in calls "-".
const char* const kParameterPorts14To16[] = {"Plate", "Input Stage", "Power"};

// Runs a shell command; its standard output and error, and its exit status.
std::string command(const std::string& line, int& status)
{
    std::string output;
    // The command goes through the shell with its standard error sent to the same pipe, so the
    // caller sees both streams in one string; status is -1 only when the pipe cannot be opened.
    FILE* p = popen((line + " 2>&1").c_str(), "r");
    if (!p) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        output.append(buffer, n);
    // pclose gives the shell's wait status, so zero means the command exited with 0 and any
    // failure or signal is nonzero.
    status = pclose(p);
    return output;
}

// Owns every node it makes for a URI and frees them all when it goes out of scope, so the pointers
// it hands out stay valid for the rest of the test that holds it; each call makes a new node, even
// for a URI asked for before.
class Nodes {
public:
    Nodes() = default;
    ~Nodes()
    {
        for (LilvNode* n : owned)
            lilv_node_free(n);
    }
    const LilvNode* operator()(const char* uri)
    {
        owned.push_back(lv2World().uri(uri));
        return owned.back();
    }

private:
    std::vector<LilvNode*> owned;
};

// Gives the empty string for a null node and for nodes that are neither strings nor URIs, such as
// numbers, so a missing value fails the comparison instead of being dereferenced.
std::string text(const LilvNode* n)
{
    return n && (lilv_node_is_string(n) || lilv_node_is_uri(n)) ? lilv_node_as_string(n) : std::string();
}

} // namespace

TEST(Lv2Bundle, TheLv2ValidatorAcceptsTheTurtleFiles)
{
    int status = 0;
    // Only the lookup's exit status matters here; a nonzero status skips the test.
    command("command -v lv2_validate sord_validate", status);
    if (status != 0)
        GTEST_SKIP() << "lv2_validate (Debian lv2-dev and sordi) is not installed";
    std::string files;
    // Each path is put in single quotes so the shell takes it as one word.
    for (const char* f : {"manifest.ttl", "Lustrana.ttl", "presets.ttl"})
        files += " '" + kBundle + "/" + f + "'";
    const std::string out = command("lv2_validate" + files, status);
    EXPECT_EQ(status, 0) << out;
    // A zero status is not enough on its own; the summary line must also report no errors.
    EXPECT_NE(out.find("Found 0 errors"), std::string::npos) << out;
}

TEST(Lv2Bundle, ThePluginAndItsPortsAreWhatTheVst2PluginIs)
{
    const LilvPlugin* p = lv2World().plugin();
    ASSERT_NE(p, nullptr);
    Nodes uri;
    LilvNode* name = lilv_plugin_get_name(p);
    EXPECT_EQ(text(name), "Lustrana");
    lilv_node_free(name);
    EXPECT_EQ(text(lilv_plugin_class_get_uri(lilv_plugin_get_class(p))), LV2_CORE__ReverbPlugin);
    EXPECT_EQ(lilv_plugin_get_num_ports(p), lv2port::kCount);

    // every feature optional, the worker among them
    LilvNodes* required = lilv_plugin_get_required_features(p);
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_feature(p, uri(LV2_WORKER__schedule)));
    EXPECT_TRUE(lilv_plugin_has_extension_data(p, uri(LV2_WORKER__interface)));

    // A fresh VST 2.4 instance provides the names and defaults the control ports are checked
    // against.
    auto vst = newInstance();
    ASSERT_TRUE(vst);
    std::set<std::string> symbols;
    const char* audio[4] = {"in_l", "in_r", "out_l", "out_r"};
    for (uint32_t i = 0; i < lv2port::kCount; i++) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        ASSERT_NE(port, nullptr) << i;
        const std::string symbol = text(lilv_port_get_symbol(p, port));
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(symbols.insert(symbol).second) << "symbols are unique";
        const bool input = lilv_port_is_a(p, port, uri(LV2_CORE__InputPort));
        // Audio ports come first in a fixed order: ports 0 and 1 are inputs in group #in, 2 and 3
        // outputs in #out, and even indices are left, odd right (port 3, out_r, is an output,
        // #out, right).
        if (i < 4) {
            EXPECT_EQ(symbol, audio[i]);
            EXPECT_TRUE(lilv_port_is_a(p, port, uri(LV2_CORE__AudioPort)));
            EXPECT_EQ(input, i < 2);
            LilvNode* group = lilv_port_get(p, port, uri(LV2_PORT_GROUPS__group));
            EXPECT_EQ(text(group), std::string(lv2uri::kPlugin) + (i < 2 ? "#in" : "#out"));
            lilv_node_free(group);
            LilvNode* side = lilv_port_get(p, port, uri(LV2_CORE__designation));
            EXPECT_EQ(text(side), i % 2 == 0 ? LV2_PORT_GROUPS__left : LV2_PORT_GROUPS__right);
            lilv_node_free(side);
            continue;
        }
        EXPECT_TRUE(lilv_port_is_a(p, port, uri(LV2_CORE__ControlPort)));
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // The range nodes are new ones, null where absent, and are freed at the end of each pass;
        // every control port needs min and max, only parameter ports need a default.
        lilv_port_get_range(p, port, &def, &min, &max);
        ASSERT_TRUE(min && max);
        if (lv2port::isParameter(i)) {
            const int index = lv2port::parameterOf(i);
            EXPECT_TRUE(input);
            EXPECT_EQ(symbol, kParameters[index].symbol);
            LilvNode* portName = lilv_port_get_name(p, port);
            // the VST 2.4 names, where the VST 2.4 plug-in has one
            const std::string vstName = vst->parameterName(index);
            // Where the VST 2.4 name is "-", the LV2 name comes from the table by offset from
            // kPlateType, so kPlateType itself takes its first entry.
            EXPECT_EQ(text(portName), vstName != "-" ? vstName : kParameterPorts14To16[index - kPlateType]);
            lilv_node_free(portName);
            ASSERT_TRUE(def);
            EXPECT_EQ(lilv_node_as_float(min), 0.0f);
            EXPECT_EQ(lilv_node_as_float(max), 1.0f);
            // Exact float equality: the default written in the Turtle must be the same float the
            // VST 2.4 instance starts with.
            EXPECT_EQ(lilv_node_as_float(def), vst->getParameter(index)) << "the VST 2.4 default";
            LilvNodes* comments = lilv_port_get_value(p, port, uri(LILV_NS_RDFS "comment"));
            EXPECT_EQ(lilv_nodes_size(comments), 1u);
            lilv_nodes_free(comments);
            // Only Power is a toggle, and the enumeration property is on exactly the selectors
            // kMode through kInputStage.
            EXPECT_EQ(lilv_port_has_property(p, port, uri(LV2_CORE__toggled)), index == kPower);
            EXPECT_EQ(lilv_port_has_property(p, port, uri(LV2_CORE__enumeration)),
                      index >= kMode && index <= kInputStage);
        } else if (i == lv2port::kLatency) {
            EXPECT_EQ(symbol, "latency");
            EXPECT_FALSE(input);
            EXPECT_TRUE(lilv_port_has_property(p, port, uri(LV2_CORE__reportsLatency)));
            LilvNode* designation = lilv_port_get(p, port, uri(LV2_CORE__designation));
            EXPECT_EQ(text(designation), LV2_CORE__latency);
            lilv_node_free(designation);
            // The latency is an output, so only its declared maximum is checked.
            EXPECT_GE(lilv_node_as_float(max), 2048.0f) << "hosts size their delay lines from it";
        } else if (i == lv2port::kLevel) {
            EXPECT_EQ(symbol, "level");
            EXPECT_FALSE(input);
            EXPECT_EQ(lilv_node_as_float(max), 1.0f);
        } else {
            EXPECT_EQ(symbol, "ping");
            EXPECT_TRUE(input);
            EXPECT_TRUE(lilv_port_has_property(p, port, uri(LV2_PORT_PROPS__trigger)));
        }
        // Where a default is given, it must lie within the port's range.
        if (def) {
            EXPECT_GE(lilv_node_as_float(def), lilv_node_as_float(min));
            EXPECT_LE(lilv_node_as_float(def), lilv_node_as_float(max));
        }
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
    }
    // lilv finds the latency port on its own from the port's declarations, and it must be the same
    // index the test checked above.
    EXPECT_EQ(lilv_plugin_get_latency_port_index(p), lv2port::kLatency);
}

TEST(Lv2Bundle, SelectorScalePointsAreTheEditorsMenuEntries)
{
    const LilvPlugin* p = lv2World().plugin();
    ASSERT_NE(p, nullptr);
    EditorHarness h;
    h.frame();
    for (int index = kMode; index <= kInputStage; index++) {
        SCOPED_TRACE(index);
        // The editor is drawn once so that each selector's menu exists and can be read.
        COptionMenu* menu = h.menu(index);
        ASSERT_NE(menu, nullptr);
        LilvScalePoints* points = lilv_port_get_scale_points(p, lilv_plugin_get_port_by_index(p, lv2port::portOf(index)));
        ASSERT_NE(points, nullptr);
        std::map<int, std::string> byEntry;
        LILV_FOREACH (scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
            // the engine reads the value back as the entry (ModMode without the 0.03)
            const int entry = index == kModMode ? modulationSelector(value) : selectorIndex(value);
            EXPECT_EQ(value, (float)entry * 0.1f) << "the value the editor writes for the entry";
            // Keying by entry lets the labels be compared in menu order whatever order lilv
            // returns them in; two points on one entry leave the map short, and the size check
            // fails.
            byEntry[entry] = text(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(points);
        ASSERT_EQ((int)byEntry.size(), menu->getNbEntries());
        for (int e = 0; e < menu->getNbEntries(); e++)
            EXPECT_EQ(byEntry[e], menu->getEntry(e));
    }
}

// The factory presets, as a host lists them: sorted by label they come in the table's order,
// each with its name, description, lasting URI and the table's 17 values, in the bank
// "Factory". The VST 2.4 programs are not among them.
TEST(Lv2Bundle, TheFactoryPresetsInTableOrderWithTheTablesValues)
{
    const LilvPlugin* p = lv2World().plugin();
    ASSERT_NE(p, nullptr);
    LilvWorld* world = lv2World().world();
    Nodes uri;
    LilvNodes* presets = lilv_plugin_get_related(p, uri(LV2_PRESETS__Preset));
    std::map<std::string, const LilvNode*> byLabel;
    LILV_FOREACH (nodes, it, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, it);
        // The preset's own data is loaded into the world first, so its label, comment, bank and
        // port values can be queried.
        lilv_world_load_resource(world, preset);
        LilvNode* label = lilv_world_get(world, preset, uri(LILV_NS_RDFS "label"), nullptr);
        // emplace refuses a label already seen, which flags a duplicate.
        EXPECT_TRUE(byLabel.emplace(text(label), preset).second) << text(label) << " twice";
        lilv_node_free(label);
    }
    ASSERT_EQ(byLabel.size(), (size_t)factoryPresetCount());
    int index = 0;
    // The "%02d" prefix makes the map's lexical order the table's order: "02 …" sorts before "10
    // …", which without the zero would fall between "1 …" and "2 …".
    for (const auto& [label, preset] : byLabel) {  // sorted by label, as hosts sort them
        SCOPED_TRACE(label);
        const FactoryPreset& factory = factoryPreset(index);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%02d %s", index + 1, factory.name);
        EXPECT_EQ(label, expected);
        EXPECT_EQ(text(preset), std::string(lv2uri::kPlugin) + "#preset-" + factory.key);
        LilvNode* comment = lilv_world_get(world, preset, uri(LILV_NS_RDFS "comment"), nullptr);
        EXPECT_EQ(text(comment), factory.description);
        lilv_node_free(comment);
        LilvNode* bank = lilv_world_get(world, preset, uri(LV2_PRESETS__bank), nullptr);
        EXPECT_EQ(text(bank), std::string(lv2uri::kPlugin) + "#factory");
        lilv_node_free(bank);

        std::set<std::string> seen;
        // Each port node of the preset carries a symbol and a value; the symbol must name a
        // parameter, at most once per preset.
        LilvNodes* ports = lilv_world_find_nodes(world, preset, uri(LV2_CORE__port), nullptr);
        LILV_FOREACH (nodes, pt, ports) {
            const LilvNode* port = lilv_nodes_get(ports, pt);
            LilvNode* symbol = lilv_world_get(world, port, uri(LV2_CORE__symbol), nullptr);
            LilvNode* value = lilv_world_get(world, port, uri(LV2_PRESETS__value), nullptr);
            const std::string s = text(symbol);
            EXPECT_TRUE(seen.insert(s).second) << s << " twice";
            int parameter = -1;
            for (int i = 0; i < kNumParams; i++)
                if (s == kParameters[i].symbol)
                    parameter = i;
            EXPECT_GE(parameter, 0) << "no parameter port " << s;
            EXPECT_TRUE(value) << s;
            if (parameter >= 0 && value) {
                // Exact float equality with the preset table's value for that parameter.
                EXPECT_EQ(lilv_node_as_float(value), factory.values[parameter]) << s;
            }
            lilv_node_free(symbol);
            lilv_node_free(value);
        }
        lilv_nodes_free(ports);
        // Together with the duplicate check, this means the preset sets every parameter exactly
        // once.
        EXPECT_EQ(seen.size(), (size_t)kNumParams);
        index++;
    }
    lilv_nodes_free(presets);
}

// The licence as hosts read it from the bundle and as the installation states it.
TEST(Lv2Bundle, LicensedUnderTheGplVersion3OrLater)
{
    const LilvPlugin* p = lv2World().plugin();
    ASSERT_NE(p, nullptr);
    Nodes uri;
    // The licence is read as the plugin's doap:license property, which must hold exactly one
    // value.
    LilvNodes* licences = lilv_plugin_get_value(p, uri("http://usefulinc.com/ns/doap#license"));
    ASSERT_EQ(lilv_nodes_size(licences), 1u);
    EXPECT_EQ(text(lilv_nodes_get(licences, lilv_nodes_begin(licences))),
              "http://spdx.org/licenses/GPL-3.0-or-later");
    lilv_nodes_free(licences);

    std::ifstream copyright(installedLv2Directory() + "/../../share/doc/lustrana/copyright");
    const std::string content((std::istreambuf_iterator<char>(copyright)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("License: GPL-3+"), std::string::npos);
    EXPECT_NE(content.find("either version 3"), std::string::npos);
}

TEST(Lv2Bundle, TheUiIsAnX11UiTheHostIdles)
{
    const LilvPlugin* p = lv2World().plugin();
    ASSERT_NE(p, nullptr);
    Nodes uri;
    LilvUIs* uis = lilv_plugin_get_uis(p);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_EQ(text(lilv_ui_get_uri(ui)), lv2uri::kUi);
    EXPECT_TRUE(lilv_ui_is_a(ui, uri(LV2_UI__X11UI)));
    // The binary URI is turned into a file path allocated by lilv, which is freed with lilv_free
    // after the existence check.
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    EXPECT_TRUE(std::filesystem::exists(binary)) << binary;
    lilv_free(binary);
    LilvWorld* world = lv2World().world();
    // The UI must require exactly one feature, the idle interface, and declare both the idle and
    // show interfaces as extension data.
    LilvNodes* required = lilv_world_find_nodes(world, lilv_ui_get_uri(ui), uri(LV2_CORE__requiredFeature), nullptr);
    ASSERT_EQ(lilv_nodes_size(required), 1u);
    EXPECT_EQ(text(lilv_nodes_get(required, lilv_nodes_begin(required))), LV2_UI__idleInterface);
    lilv_nodes_free(required);
    for (const char* iface : {LV2_UI__idleInterface, LV2_UI__showInterface})
        EXPECT_TRUE(lilv_world_ask(world, lilv_ui_get_uri(ui), uri(LV2_CORE__extensionData), uri(iface))) << iface;
    lilv_uis_free(uis);
}

TEST(Lv2Bundle, EachLibraryExportsOnlyItsDescriptorAndTheDspNeedsNoDisplay)
{
    int status = 0;
    // Each library is paired with the only symbol it may export.
    for (const auto& [file, entry] : {std::pair<std::string, std::string>{"Lustrana_dsp.so", "lv2_descriptor"},
                                      {"Lustrana_ui.so", "lv2ui_descriptor"}}) {
        const std::string path = kBundle + "/" + file;
        // Lists only the dynamic symbols the library itself defines, not those it imports.
        const std::string symbols = command("nm -D --defined-only '" + path + "'", status);
        ASSERT_EQ(status, 0) << symbols;
        int exported = 0;
        size_t start = 0;
        while (start < symbols.size()) {
            size_t end = symbols.find('\n', start);
            std::string line = symbols.substr(start, end - start);
            // These type letters mark defined code, data, uninitialised data, weak and
            // indirect-function symbols; each such line counts as an export and must name the
            // entry point.
            if (line.find(" T ") != std::string::npos || line.find(" W ") != std::string::npos ||
                line.find(" D ") != std::string::npos || line.find(" B ") != std::string::npos ||
                line.find(" V ") != std::string::npos || line.find(" i ") != std::string::npos) {
                exported++;
                EXPECT_NE(line.find(entry), std::string::npos) << file << " exports " << line;
            }
            // The last line may have no newline; the loop ends after it.
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        // The entry point must be the only export, not merely among them.
        EXPECT_EQ(exported, 1) << file;
    }
    // The NEEDED entries are the libraries the DSP library links; none of the display or image
    // libraries may be among them, so the DSP loads where no display is present.
    const std::string needed = command("objdump -p '" + kBundle + "/Lustrana_dsp.so' | grep NEEDED", status);
    for (const char* library : {"libX11", "libcairo", "libpng", "libfontconfig", "libz"})
        EXPECT_EQ(needed.find(library), std::string::npos) << needed;
}
