// A factory preset loaded the way each format's hosts load it gives the same plug-in: the
// same 17 values and, through them, the same output sample for sample. The ways ("faces")
// today:
//   - VST 2.4 through lustrana-render --preset (the plug-in file through its entry),
//   - VST 2.4 through the editor's "Presets" menu (a click on the entry, the values the
//     editor sets, rendered through the plug-in file),
//   - LV2 through lilv: the preset found by its label among the plug-in's presets, its
//     state loaded with lilv_state_new_from_world and its port values applied to an
//     instance of the installed bundle.
// Another format adds its face to faces() below: a name and a function that loads preset p
// into a fresh instance its hosts' way and renders the input with its latency removed.
#include "core/FactoryPresets.h"
#include "editor/ControlsguiEditor.h"
#include "lv2/support/Lv2Host.h"
#include "lv2/support/SoundFile.h"
#include "lv2/support/Subprocess.h"
#include "tests/support/editor_harness.h"
#include "toolkit/COptionMenu.h"

#include <gtest/gtest.h>
#include <lv2/presets/presets.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

constexpr int kRate = 44100;
constexpr size_t kLatency = 2048;

struct PresetFace {
    std::string name;
    // The output for `in` with factory preset `preset` loaded, latency removed: the first
    // in.size() - kLatency samples at least.
    std::function<StereoBuffer(int preset, const StereoBuffer& in)> render;
};

// Drops the first kLatency samples.
StereoBuffer withoutLatency(const StereoBuffer& out)
{
    StereoBuffer aligned(out.size() - kLatency);
    std::copy(out.left.begin() + kLatency, out.left.end(), aligned.left.begin());
    std::copy(out.right.begin() + kLatency, out.right.end(), aligned.right.begin());
    return aligned;
}

std::vector<std::pair<int, float>> allOf(const float (&values)[kNumParams])
{
    std::vector<std::pair<int, float>> list;
    for (int i = 0; i < kNumParams; i++)
        list.emplace_back(i, values[i]);
    return list;
}

// The preset through the renderer's --preset, from and to float WAV files.
StereoBuffer renderWithTheRenderer(int preset, const StereoBuffer& in)
{
    const std::string dir = std::string(LUSTRANA_BINARY_DIR) + "/lv2-presets/" + factoryPreset(preset).key;
    std::filesystem::create_directories(dir);
    StereoBuffer out;
    if (!writeFloatWav(dir + "/in.wav", in, kRate)) {
        ADD_FAILURE() << "cannot write " << dir << "/in.wav";
        return out;
    }
    const CommandResult r = runCommand({std::string(LUSTRANA_BINARY_DIR) + "/tools/lustrana-render", dir + "/in.wav",
                                        dir + "/out.wav", "--preset", factoryPreset(preset).name, "--tail", "0",
                                        "--format", "float"},
                                       {}, 300);
    int rate = 0;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(readWav(dir + "/out.wav", out, rate)) << r.output;
    return out;
}

// The values the editor sets when its "Presets" menu entry is clicked.
std::vector<std::pair<int, float>> chooseInTheEditor(int preset)
{
    EditorHarness h;
    CFrame& frame = h.frame();
    frame.mouseDown({40, 300}, kRButton);
    COptionMenu* context = frame.getContextMenu();
    const int presetsRow = context ? context->getNbEntries() - 1 : -1;
    COptionMenu* presets = context ? context->getSubmenu(presetsRow) : nullptr;
    if (!presets || frame.getOverlay() != context) {
        ADD_FAILURE() << "no Presets submenu in the right-click menu";
        return {};
    }
    auto centre = [](COptionMenu* m, int i) {
        const CRect r = m->getPopupRect();
        const double row = (r.height() - 8) / m->getNbEntries();
        return CPoint{(r.left + r.right) / 2, r.top + 4 + (i + 0.5) * row};
    };
    frame.mouseMoved(centre(context, presetsRow), 0);
    const CPoint entry = centre(presets, preset);
    frame.mouseMoved(entry, 0);
    h.click(entry.h, entry.v);
    EXPECT_EQ(h.callsOf(audioMasterAutomate).size(), (size_t)kNumParams);
    std::vector<std::pair<int, float>> values;
    for (int i = 0; i < kNumParams; i++)
        values.emplace_back(i, h.effect().getParameter(i));
    return values;
}

// The preset's URI as an LV2 host finds it: the plug-in's preset whose label is "NN Name".
std::string lv2PresetByLabel(int preset)
{
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02d %s", preset + 1, factoryPreset(preset).name);
    LilvWorld* world = lv2World().world();
    LilvNode* presetClass = lv2World().uri(LV2_PRESETS__Preset);
    LilvNode* labelProperty = lv2World().uri(LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(lv2World().plugin(), presetClass);
    std::string found;
    LILV_FOREACH (nodes, it, presets) {
        const LilvNode* node = lilv_nodes_get(presets, it);
        lilv_world_load_resource(world, node);
        LilvNode* label = lilv_world_get(world, node, labelProperty, nullptr);
        if (label && std::string(lilv_node_as_string(label)) == wanted)
            found = lilv_node_as_uri(node);
        lilv_node_free(label);
    }
    lilv_nodes_free(presets);
    lilv_node_free(labelProperty);
    lilv_node_free(presetClass);
    EXPECT_FALSE(found.empty()) << "no LV2 preset labelled " << wanted;
    return found;
}

std::vector<PresetFace> faces()
{
    return {
        {"VST 2.4, lustrana-render --preset", renderWithTheRenderer},
        {"VST 2.4, the editor's Presets menu",
         [](int preset, const StereoBuffer& in) {
             return withoutLatency(renderVst(in, chooseInTheEditor(preset), {}));
         }},
        {"LV2, the preset loaded through lilv",
         [](int preset, const StereoBuffer& in) {
             const std::vector<std::pair<int, float>> values = lv2PresetValues(lv2PresetByLabel(preset));
             EXPECT_EQ(values.size(), (size_t)kNumParams);
             Lv2Render how;
             how.mode = WorkerMode::Synchronous;
             return withoutLatency(renderLv2(in, values, {}, how));
         }},
    };
}

// A click, then a burst of noise, at -6 dBFS, and room for the plate to answer.
StereoBuffer input()
{
    StereoBuffer in((size_t)(1.5 * kRate));
    in.left[0] = 0.5f;
    in.right[0] = -0.25f;
    uint32_t state = 1;
    for (size_t i = kRate / 4; i < kRate / 4 + kRate / 20; i++) {
        state = state * 1664525u + 1013904223u;
        const float x = 0.5f * ((float)(state >> 8) / 8388608.0f - 1.0f);
        in.left[i] = x;
        in.right[i] = 0.5f * x;
    }
    return in;
}

} // namespace

// What each face's loading arrives at, for every preset: the table's values, exactly. (The
// bundle test reads the Turtle itself; this is the state a host restores from it.)
TEST(FactoryPresetsInEveryFormat, LoadingGivesTheTablesValues)
{
    for (int p = 0; p < factoryPresetCount(); p++) {
        SCOPED_TRACE(factoryPreset(p).name);
        std::vector<std::pair<int, float>> lv2 = lv2PresetValues(lv2PresetByLabel(p));
        std::sort(lv2.begin(), lv2.end());
        EXPECT_EQ(lv2, allOf(factoryPreset(p).values));
    }
    const int last = factoryPresetCount() - 1;  // the last entry of the menu, far from its top
    EXPECT_EQ(chooseInTheEditor(last), allOf(factoryPreset(last).values));
}

class PresetInEveryFormat : public ::testing::TestWithParam<int> {};

TEST_P(PresetInEveryFormat, SoundsTheSameSampleForSample)
{
    const int preset = GetParam();
    const StereoBuffer in = input();
    const size_t compared = in.size() - kLatency;
    const std::vector<PresetFace> all = faces();
    std::vector<StereoBuffer> outputs;
    for (const PresetFace& face : all) {
        outputs.push_back(face.render(preset, in));
        ASSERT_GE(outputs.back().size(), compared) << face.name;
    }
    double level = 0.0;
    for (size_t i = 0; i < compared; i++)
        level = std::max(level, (double)std::fabs(outputs[0].left[i]) + std::fabs(outputs[0].right[i]));
    EXPECT_GT(level, 0.01) << "the preset makes itself heard";
    for (size_t f = 1; f < all.size(); f++) {
        size_t differ = 0, first = compared;
        for (size_t i = 0; i < compared; i++)
            if (!(outputs[f].left[i] == outputs[0].left[i]) || !(outputs[f].right[i] == outputs[0].right[i])) {
                differ++;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << all[f].name << " against " << all[0].name << ", from sample " << first;
    }
}

// The presets that between them take every material, both input stages, every kind of
// modulation and every routing but the panned one.
INSTANTIATE_TEST_SUITE_P(Factory, PresetInEveryFormat,
                         ::testing::Values(findFactoryPreset("Vocal Plate"), findFactoryPreset("Snare Plate"),
                                           findFactoryPreset("Dark Iron Hall"), findFactoryPreset("True Stereo Choir"),
                                           findFactoryPreset("Long Elastic Shimmer"), findFactoryPreset("Pan Drift Pad"),
                                           findFactoryPreset("Surf Tremolo Plate"),
                                           findFactoryPreset("Thick Drum Ambience"),
                                           findFactoryPreset("Narrow Guitar Plate"),
                                           findFactoryPreset("Mono Vintage Plate")),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = info.param >= 0 ? factoryPreset(info.param).key : "missing";
                             for (char& c : name)
                                 if (!std::isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });
