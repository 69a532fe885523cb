/*
 * Adapts the editor to the VST 2.4 editor interface and keeps the host's copy of its rectangle.
 */
#include "host/VstEditor.h"

#include "host/AudioEffect.h"

VstEditor::VstEditor(AudioEffect* effect, EngineSurface& engine, HostLink& host)
    : AEffEditor(effect), link(engine, host), editor(link)
{
    if (effect)
        effect->setEditor(this);
}

bool VstEditor::getRect(ERect** rect)
{
    EditorRect* r = nullptr;
    if (!editor.getRect(&r) || !r || !rect)
        return false;
    hostRect.top = r->top;
    hostRect.left = r->left;
    hostRect.bottom = r->bottom;
    hostRect.right = r->right;
    *rect = &hostRect;
    return true;
}

