/*
 * Base editor behaviour: owns and deletes the frame, gives the host its rectangle, passes idle,
 * Escape and the wheel to the frame, and keeps one knob mode for all editors.
 */
#include "toolkit/AEffGUIEditor.h"

#include "toolkit/CFrame.h"

int AEffGUIEditor::knobMode = kCircularMode;

AEffGUIEditor::~AEffGUIEditor()
{
    delete frame;
    frame = nullptr;
}

bool AEffGUIEditor::getRect(EditorRect** r)
{
    if (!r)
        return false;
    *r = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr)
{
    // Only records the parent window; isOpen stays false until something sets frame.
    systemWindow = ptr;
    return true;
}

void AEffGUIEditor::close()
{
    systemWindow = nullptr;
}

void AEffGUIEditor::idle()
{
    if (frame && !inIdlePump)
        frame->idle();
}

bool AEffGUIEditor::onKeyDown(int virtualKey)
{
    // Escape is used only to close an open overlay; any other key returns false.
    if (frame && frame->getOverlay() && virtualKey == kEscapeKey) {
        frame->closeOverlay();
        return true;
    }
    return false;
}

bool AEffGUIEditor::onKeyUp(int)
{
    return false;
}

bool AEffGUIEditor::onWheel(float distance)
{
    return frame ? frame->onWheel(distance) : false;
}

bool AEffGUIEditor::setKnobMode(int mode)
{
    knobMode = mode;
    return true;
}

void AEffGUIEditor::doIdleStuff()
{
    if (frame)
        frame->idle();
    // The flag makes the base idle() skip the frame's idle, which already ran above, so the frame
    // idles once per pump even when an override calls the base.
    inIdlePump = true;
    idle();
    inIdlePump = false;
    hostIdle();
}
