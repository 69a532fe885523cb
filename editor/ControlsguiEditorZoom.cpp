// ControlsguiEditor's zoom: the rectangle the host gets, the right-click menu with its zoom
// entries and its presets, and a change of zoom while the window is open.
#include "editor/ControlsguiEditor.h"

#include "core/FactoryPresets.h"
#include "editor/EditorLink.h"
#include "toolkit/CFrame.h"
#include "toolkit/COptionMenu.h"

#include <cstdio>

void ControlsguiEditor::applyZoom(double factor)
{
    zoom = EditorScale::hold(factor);
    rect.top = 0;
    rect.left = 0;
    rect.right = (short)CFrame::pixelsOf(kUnitsWide, zoom);
    rect.bottom = (short)CFrame::pixelsOf(kUnitsHigh, zoom);
}

double ControlsguiEditor::resolveZoom()
{
    scaleChoice.setHostFactor(link.hostScale());
    return scaleChoice.resolve();
}

bool ControlsguiEditor::getRect(EditorRect** r)
{
    if (!frame) {
        applyZoom(resolveZoom());
        zoomChosen = true;
    }
    return AEffGUIEditor::getRect(r);
}

void ControlsguiEditor::addContextMenu(CFrame* newFrame)
{
    auto* menu = new COptionMenu(CRect(), this, kZoomTag, nullptr, nullptr, k3DIn);
    menu->setFont(kNormalFont);
    for (int i = 0; i < EditorScale::kChoiceCount; i++) {
        char text[32];
        std::snprintf(text, sizeof text, "Zoom %d %%", (int)(EditorScale::kChoices[i] * 100 + 0.5));
        menu->addEntry(text, i);
    }
    menu->setCurrent(EditorScale::nearestChoice(newFrame->getScale()));
    auto* presets = new COptionMenu(CRect(), this, kPresetTag, nullptr, nullptr, k3DIn);
    presets->setFont(kNormalFont);
    presets->setMarksCurrent(false);  // a preset is applied, not held: the values may move on
    for (int i = 0; i < factoryPresetCount(); i++)
        presets->addEntry(factoryPreset(i).name);
    menu->addSubmenu("Presets", presets);
    newFrame->setContextMenu(menu);
}

void ControlsguiEditor::choosePreset(int index)
{
    if (index < 0 || index >= factoryPresetCount())
        return;
    const FactoryPreset& preset = factoryPreset(index);
    for (int i = 0; i < kNumParams; i++) {
        link.beginEdit(i);
        writeParameter(i, preset.values[i]);
        link.endEdit(i);
    }
}

void ControlsguiEditor::chooseZoom(double factor)
{
    factor = EditorScale::hold(factor);
    EditorScale::remember(factor);  // a file that cannot be written leaves the choice to this window
    if (!frame) {
        applyZoom(factor);
        return;
    }
    if (COptionMenu* menu = frame->getContextMenu())
        menu->setCurrent(EditorScale::nearestChoice(factor));
    if (factor == frame->getScale())
        return;
    if (!frame->isHeadless()) {
        // the host's window must follow, or the zoom waits for the next open
        if (!link.resizeWindow(CFrame::pixelsOf(kUnitsWide, factor), CFrame::pixelsOf(kUnitsHigh, factor)))
            return;
    }
    if (frame->setScale(factor)) {
        applyZoom(factor);
        frame->redraw();
    }
}

void ControlsguiEditor::beginEdit(long tag)
{
    if (tag != kZoomTag && tag != kPresetTag)
        link.beginEdit((int)tag);
}

void ControlsguiEditor::endEdit(long tag)
{
    if (tag != kZoomTag && tag != kPresetTag)
        link.endEdit((int)tag);
}

void ControlsguiEditor::hostIdle()
{
    link.requestIdle();
}
