// AEffGUIEditor: the editor base of the widget layer. It keeps the editor rectangle and the
// frame, passes idle, keys and the wheel to the frame and keeps the toolkit-wide knob mode.
// It knows no plug-in format: the editor that derives from it decides where begin-edit and
// end-edit go and hands itself to a format binding. [UI thread]
#pragma once

#include "toolkit/VSTGUIEditorInterface.h"

class CFrame;

// The editor's rectangle in window pixels, as hosts ask for it.
struct EditorRect {
    short top, left, bottom, right;
};

class AEffGUIEditor : public VSTGUIEditorInterface {
public:
    static constexpr int kEscapeKey = 6;  // the virtual key code of Escape

    AEffGUIEditor() = default;
    ~AEffGUIEditor() override;
    AEffGUIEditor(const AEffGUIEditor&) = delete;
    AEffGUIEditor& operator=(const AEffGUIEditor&) = delete;

    virtual bool getRect(EditorRect** rect);
    // Opens inside the host's window (its id); false when it cannot.
    virtual bool open(void* ptr);
    virtual void close();
    virtual bool isOpen() { return frame != nullptr; }
    virtual void idle();
    // A key the host passes on (its virtual key code); true when the editor used it.
    virtual bool onKeyDown(int virtualKey);
    virtual bool onKeyUp(int virtualKey);
    virtual bool onWheel(float distance);
    virtual bool setKnobMode(int mode);

    // VSTGUIEditorInterface
    int getKnobMode() const override { return knobMode; }
    // Runs idle, then lets the host idle.
    void doIdleStuff() override;

    CFrame* getFrame() const { return frame; }

protected:
    // The host's idle time during a modal loop; nothing unless the editor passes it on.
    virtual void hostIdle() {}

    EditorRect rect = {0, 0, 0, 0};  // editor rectangle handed to the host
    CFrame* frame = nullptr;         // the open window's frame; null while closed
    void* systemWindow = nullptr;    // the host's parent window while open
    bool inIdlePump = false;         // doIdleStuff is running

    static int knobMode;             // toolkit-wide knob mode [UI thread]
};
