/*
 * Maps the host link's calls onto the effect's host callbacks.
 */
#include "host/VstHostLink.h"

#include "host/AudioEffectX.h"

bool VstHostLink::rendersOffline()
{
    return effect.getCurrentProcessLevel() == kVstProcessLevelOffline;
}

void VstHostLink::beginEdit(int index)
{
    effect.beginEdit(index);
}

void VstHostLink::parameterEdited(int index, float value)
{
    effect.automate(index, value);
}

void VstHostLink::endEdit(int index)
{
    effect.endEdit(index);
}

void VstHostLink::requestIdle()
{
    effect.masterIdle();
}

bool VstHostLink::resizeEditor(int width, int height)
{
    // canHostDo takes a writable text. The window is sized only when the host answers 1, so an
    // unknown answer of 0 counts as no.
    char sizeWindow[] = "sizeWindow";
    return effect.canHostDo(sizeWindow) == 1 && effect.sizeWindow(width, height);
}
