/*
 * Adds the VST 2.x opcodes on top of the base dispatcher, which receives every opcode not handled
 * here. It also wraps the host calls for edit gestures, the process level, canDo and the window
 * size. Each request that writes a text checks the pointer first and answers 1 only when the
 * overridable method reports success.
 */
#include "host/AudioEffectX.h"

#include "host/AEffEditor.h"

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    // callHost gives 0 when there is no host callback, so every wrapper here then reports failure.
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return (VstInt32)callHost(audioMasterGetCurrentProcessLevel);
}

VstInt32 AudioEffectX::canHostDo(char* text)
{
    return text ? (VstInt32)callHost(audioMasterCanDo, 0, 0, text) : 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        return 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return 1; // nothing is changed
    case effGetProgramNameIndexed:
        return text && getProgramNameIndexed((VstInt32)value, index, text) ? 1 : 0;
    case effGetInputProperties:
    case effGetOutputProperties:
    case effGetParameterProperties:
        return 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return 0;
    case effGetEffectName:
        return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return text && getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return text ? canDo(text) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        // Without an editor, key events are left to the host by answering 0.
        if (!editor)
            return 0;
        VstKeyCode key;
        // The character comes from index, the virtual key from the low byte of value and the
        // modifiers from opt; an opt outside 0 to 255, for example 300, gives no modifiers.
        key.character = index;
        key.virt = (unsigned char)(value & 0xFF);
        key.modifier = (unsigned char)(opt >= 0.0f && opt < 256.0f ? (VstInt32)opt : 0);
        bool handled = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        return handled ? 1 : 0;
    }
    case effSetEditKnobMode:
        return editor && editor->setKnobMode((VstInt32)value) ? 1 : 0;
    case effGetCurrentMidiProgram:
        return getCurrentMidiProgram(index, ptr);
    case effGetSpeakerArrangement:
        if (value)
            *reinterpret_cast<void**>(value) = nullptr;
        if (ptr)
            *static_cast<void**>(ptr) = nullptr;
        return 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        // The host's total sample count is echoed back as accepted.
        return value;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        // Everything else goes to the base class, including programs, parameters, chunks and the
        // editor's rectangle, open, close and idle.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
