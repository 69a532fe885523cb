// The VST 2.4 effect's link to its editor: creation at the end of construction, the parameter
// updates the editor follows, and the headless screenshot for the renderer tool.
#include "core/Controlsgui.h"
#include "host/VstEditor.h"

#include <new>

void Controlsgui::createEditor()
{
    // The editor attaches itself (setEditor) and so sets effFlagsHasEditor; it needs no
    // display until the host opens it. If it cannot be made, the effect has no editor.
    try {
        vstEditor = new VstEditor(this, *this, *host);
    } catch (...) {
        vstEditor = nullptr;
        setEditor(nullptr);
    }
}

void Controlsgui::editorSetParameter(VstInt32 index, float value)
{
    if (vstEditor && editor == vstEditor)
        vstEditor->view().setParameter(index, value);
}

bool Controlsgui::writeEditorScreenshot(const char* path, float scale)
{
    return vstEditor && editor == vstEditor && vstEditor->view().writeScreenshot(path, scale);
}
