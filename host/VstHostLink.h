// VstHostLink: the engine's host link for the VST 2.4 plug-in, over the host callback of the
// effect it belongs to. The process-wide timer builds the plate impulses; the host says it
// renders offline through the process level; the editor's gestures become begin-edit,
// automate and end-edit; its zoom asks the host for a new window size.
#pragma once

#include "core/HostLink.h"

class AudioEffectX;

class VstHostLink : public HostLink {
public:
    explicit VstHostLink(AudioEffectX& effect) : effect(effect) {}

    SynthesisDriver synthesisDriver() const override { return SynthesisDriver::Timer; }
    // [audio thread] the host answers kVstProcessLevelOffline
    bool rendersOffline() override;
    void beginEdit(int index) override;
    void parameterEdited(int index, float value) override;  // audioMasterAutomate
    void endEdit(int index) override;
    void requestIdle() override;
    // Only where the host says it can size the window.
    bool resizeEditor(int width, int height) override;

private:
    AudioEffectX& effect;  // the effect whose host callback is used
};
