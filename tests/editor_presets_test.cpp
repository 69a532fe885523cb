// The factory presets in the editor: the right-click menu's "Presets" submenu, how it opens
// beside its row and closes with the list, and a choice in it, which the host hears as 17
// parameter gestures of their own (begin, value, end) and the controls show at once.
#include "tests/support/editor_harness.h"

#include "core/FactoryPresets.h"
#include "toolkit/CAnimKnob.h"
#include "toolkit/COnOffButton.h"
#include "toolkit/COptionMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string kArtifacts = std::string(LUSTRANA_BINARY_DIR) + "/artifacts/";
constexpr int kZoomEntries = 5;  // "Zoom 75 %" … "Zoom 200 %", then "Presets"

// Centre of entry `i` of the open list of `m`.
CPoint entryCentre(COptionMenu* m, int i)
{
    CRect r = m->getPopupRect();
    double row = (r.height() - 8) / m->getNbEntries();
    return {(r.left + r.right) / 2, r.top + 4 + (i + 0.5) * row};
}

// Opens the right-click menu at (x, y) and rests the pointer on "Presets"; the submenu.
COptionMenu* openPresets(EditorHarness& h, double x, double y)
{
    h.frame().mouseDown({x, y}, kRButton);
    COptionMenu* context = h.frame().getContextMenu();
    if (!context || h.frame().getOverlay() != context)
        return nullptr;
    const CPoint row = entryCentre(context, kZoomEntries);
    h.frame().mouseMoved(row, 0);
    return context->getOpenSubmenu();
}

} // namespace

TEST(EditorPresets, ChoosingOneSetsEverythingInSeventeenGesturesAndTheControlsFollow)
{
    EditorHarness h;
    for (int i = 0; i < kNumParams; i++)  // away from every preset
        h.effect().setParameter(i, i == kPower ? 0.0f : 0.93f);
    COptionMenu* context = h.frame().getContextMenu();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->getNbEntries(), kZoomEntries + 1);
    EXPECT_STREQ(context->getEntry(kZoomEntries), "Presets");
    COptionMenu* presets = context->getSubmenu(kZoomEntries);
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->getNbEntries(), factoryPresetCount());
    for (int i = 0; i < factoryPresetCount(); i++)
        EXPECT_STREQ(presets->getEntry(i), factoryPreset(i).name);

    ASSERT_EQ(openPresets(h, 40, 440), presets);
    std::filesystem::create_directories(kArtifacts);
    EXPECT_TRUE(h.frame().writePng((kArtifacts + "editor-presets-menu.png").c_str()));

    const int chosen = findFactoryPreset("Dark Iron Hall");
    ASSERT_GE(chosen, 0);
    const FactoryPreset& preset = factoryPreset(chosen);
    h.clearCalls();
    const CPoint entry = entryCentre(presets, chosen);
    h.frame().mouseMoved(entry, 0);
    EXPECT_EQ(context->getOpenSubmenu(), presets) << "the pointer went over into the submenu";
    h.click(entry.h, entry.v);
    EXPECT_EQ(h.frame().getOverlay(), nullptr) << "both lists closed";
    EXPECT_FALSE(presets->isPopupOpen());

    // One gesture per parameter, in index order, and nothing else for the host.
    const std::vector<HostCall> calls = h.calls();
    ASSERT_EQ(calls.size(), 3u * kNumParams);
    for (int i = 0; i < kNumParams; i++) {
        SCOPED_TRACE(kParameters[i].key);
        EXPECT_EQ(calls[3 * i].opcode, audioMasterBeginEdit);
        EXPECT_EQ(calls[3 * i].index, i);
        EXPECT_EQ(calls[3 * i + 1].opcode, audioMasterAutomate);
        EXPECT_EQ(calls[3 * i + 1].index, i);
        EXPECT_EQ(calls[3 * i + 1].opt, preset.values[i]);
        EXPECT_EQ(calls[3 * i + 2].opcode, audioMasterEndEdit);
        EXPECT_EQ(calls[3 * i + 2].index, i);
        EXPECT_EQ(h.effect().getParameter(i), preset.values[i]);
    }
    // The controls show the preset; "Sound" and "Tune" have none.
    for (int i : {kGain, kVolume, kWidth, kHipass, kLowpass, kPreDel, kLength, kModVel, kModAmp, kMix})
        EXPECT_EQ(h.control(i)->getValue(), preset.values[i]) << kParameters[i].key;
    for (int i : {kMode, kModMode, kPlateType, kInputStage})
        EXPECT_EQ(h.menu(i)->getCurrent(), entryOf(i, preset.values[i])) << kParameters[i].key;
    EXPECT_EQ(h.control(kPower)->getValue(), 1.0f);
}

// The submenu opens beside its row (on the left near the right edge), inside the window; the
// pointer on another entry closes it; a click on "Presets" keeps both lists open, a click
// outside closes them; neither reaches the host, and the list marks no preset as current.
TEST(EditorPresets, TheSubmenuOpensBesideItsRowAndClosesWithTheList)
{
    EditorHarness h;
    const CRect window = h.frame().getViewSize();
    for (double x : {40.0, 860.0}) {
        SCOPED_TRACE(x);
        h.clearCalls();
        COptionMenu* presets = openPresets(h, x, 300);
        ASSERT_NE(presets, nullptr);
        COptionMenu* context = h.frame().getContextMenu();
        const CRect list = context->getPopupRect(), sub = presets->getPopupRect();
        if (x < 450)
            EXPECT_GE(sub.left, list.right - 8);
        else
            EXPECT_LE(sub.right, list.left + 8);
        EXPECT_TRUE(sub.left >= window.left && sub.top >= window.top && sub.right <= window.right &&
                    sub.bottom <= window.bottom)
            << "inside the window";
        EXPECT_EQ(presets->entryAt(entryCentre(presets, 0)), 0);

        const CPoint zoomRow = entryCentre(context, 1);
        h.frame().mouseMoved(zoomRow, 0);
        EXPECT_EQ(context->getOpenSubmenu(), nullptr);
        EXPECT_FALSE(presets->isPopupOpen());

        const CPoint presetsRow = entryCentre(context, kZoomEntries);
        h.click(presetsRow.h, presetsRow.v);
        EXPECT_EQ(h.frame().getOverlay(), context) << "a click on \"Presets\" opens the submenu, no more";
        EXPECT_EQ(context->getOpenSubmenu(), presets);

        h.click(x < 450 ? 850 : 20, 820);  // outside both lists
        EXPECT_EQ(h.frame().getOverlay(), nullptr);
        EXPECT_FALSE(presets->isPopupOpen());
        EXPECT_TRUE(h.calls().empty());
    }
}
