// EngineEditorLink: the editor's link where the engine runs in the editor's process (the
// VST 2.4, VST3 and CLAP plug-ins): values go straight to the engine and the gestures, the
// zoom's resize and the idle requests to the host, through the format's host link.
#pragma once

#include "editor/EditorLink.h"

class EngineSurface;
class HostLink;

class EngineEditorLink : public EditorLink {
public:
    EngineEditorLink(EngineSurface& engine, HostLink& host) : engine(engine), host(host) {}

    float parameter(int index) override;
    void beginEdit(int tag) override;
    void setParameter(int index, float value) override;
    void endEdit(int tag) override;
    float meterLevel() override;
    void ping() override;
    std::optional<double> hostScale() override;
    bool resizeWindow(int width, int height) override;
    void requestIdle() override;

private:
    EngineSurface& engine;  // the effect, in this process
    HostLink& host;         // its host
};
