/*
 * Builds the VST 2.4 effect record the host calls through and routes its C entry points back to
 * the instance stored in the record's object field. Host opcodes reach dispatchEffectClass, which
 * guards against a missing record or object and against exceptions, then calls the virtual
 * dispatcher. The dispatcher checks a case's pointer before calling the overridable operation that
 * fills it. The effect owns its editor and is itself deleted when the host sends effClose.
 */
#include "host/AudioEffect.h"

#include "host/AEffEditor.h"

#include <cstring>

namespace {

VstIntPtr dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                        float opt)
{
    return AudioEffect::dispatchEffectClass(e, opcode, index, value, ptr, opt);
}

// Every entry point relies on object having been set to the instance in the constructor.
AudioEffect* owner(AEffect* e) { return static_cast<AudioEffect*>(e->object); }

void processEntry(AEffect* e, float** in, float** out, VstInt32 n) { owner(e)->process(in, out, n); }

void processReplacingEntry(AEffect* e, float** in, float** out, VstInt32 n)
{
    owner(e)->processReplacing(in, out, n);
}

void processDoubleEntry(AEffect* e, double** in, double** out, VstInt32 n)
{
    owner(e)->processDoubleReplacing(in, out, n);
}

void setParameterEntry(AEffect* e, VstInt32 index, float value) { owner(e)->setParameter(index, value); }

float getParameterEntry(AEffect* e, VstInt32 index) { return owner(e)->getParameter(index); }

} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams)
{
    // Zeroing first leaves every field not set below at 0, flags and initialDelay among them;
    // setFlag then changes the flags bit by bit.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleEntry;
}

AudioEffect::~AudioEffect()
{
    delete editor;
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    editor = newEditor;
    // The editor flag follows the pointer, so passing null withdraws the editor from the record.
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
void AudioEffect::canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
void AudioEffect::programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    setParameter(index, value);
    automate(index, value);
}

void AudioEffect::automate(VstInt32 index, float value)
{
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion()
{
    VstInt32 version = (VstInt32)callHost(audioMasterVersion);
    // A host that answers 0 is taken to speak version 1.
    return version ? version : 1;
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    (void)opt;
    switch (opcode) {
    case effSetProgram:
        // Program numbers outside 0 to numPrograms - 1 are ignored but still answered with 0.
        if (value >= 0 && value < numPrograms)
            setProgram((VstInt32)value);
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr)
            setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (ptr)
            getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (ptr)
            getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (ptr)
            getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (ptr)
            getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize((VstInt32)value);
        return 0;
    case effMainsChanged:
        // A value of 0 means the host switched the effect off; any other value switches it on.
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        // The editor hands back a pointer to its own rectangle; without a place to put that
        // pointer, the request fails.
        if (editor && ptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        if (editor)
            return editor->open(ptr) ? 1 : 0;
        return 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effIdentify:
        return vstFourCC('N', 'v', 'E', 'f');
    case effGetChunk:
        // A nonzero index asks for a single program rather than the whole bank; the answer is the
        // chunk's size.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        return setChunk(ptr, (VstInt32)value, index != 0);
    default:
        return 0;
    }
}

VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt)
{
    if (!e || !e->object)
        return 0;
    AudioEffect* effect = owner(e);
    try {
        // effClose is first passed to the dispatcher, and then the effect is deleted, which also
        // deletes its editor; the record must not be used afterwards.
        if (opcode == effClose) {
            effect->dispatcher(opcode, index, value, ptr, opt);
            delete effect;
            return 1;
        }
        return effect->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}
