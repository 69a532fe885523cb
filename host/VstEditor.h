// VstEditor: the plug-in's editor as a VST 2.4 host sees it. It carries the editor, reached by
// the editor through a link to the effect and its VST 2.4 host link, and turns the editor
// opcodes into the editor's operations. It attaches itself to the effect, which deletes it.
// [UI thread]
#pragma once

#include "editor/ControlsguiEditor.h"
#include "editor/EngineEditorLink.h"
#include "host/AEffEditor.h"

class EngineSurface;
class HostLink;

class VstEditor : public AEffEditor {
public:
    VstEditor(AudioEffect* effect, EngineSurface& engine, HostLink& host);

    bool getRect(ERect** rect) override;
    bool open(void* ptr) override { return editor.open(ptr); }
    void close() override { editor.close(); }
    bool isOpen() override { return editor.isOpen(); }
    void idle() override { editor.idle(); }
    bool onKeyDown(VstKeyCode& key) override { return editor.onKeyDown(key.virt); }
    bool onKeyUp(VstKeyCode& key) override { return editor.onKeyUp(key.virt); }
    bool onWheel(float distance) override { return editor.onWheel(distance); }
    bool setKnobMode(VstInt32 mode) override { return editor.setKnobMode((int)mode); }

    ControlsguiEditor& view() { return editor; }

private:
    EngineEditorLink link;     // the editor's way to the effect and the host
    ControlsguiEditor editor;  // the window and its controls
    ERect hostRect = {0, 0, 0, 0};  // the rectangle handed to the host
};
