// Lv2EditorLink: the editor's link inside the LV2 user-interface library, which reaches the
// plug-in only through ports (so it also works when the host bridges the UI into another
// process). Parameter values and the meter level arrive as port events and are kept here; the
// editor's parameter writes, its gestures and the plate click go to the host through
// write_function and ui:touch. [UI thread]: everything, as LV2 calls a UI only from the host's
// UI thread.
#pragma once

#include "core/Parameters.h"
#include "editor/EditorLink.h"

#include <lv2/ui/ui.h>

#include <cstdint>
#include <functional>

class Lv2EditorLink : public EditorLink {
public:
    static constexpr uint32_t kPingHoldMs = 200;  // how long the ping port stays up

    Lv2EditorLink(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch,
                  std::optional<double> hostScale);

    float parameter(int index) override;
    void beginEdit(int tag) override;
    // Kept and written to the parameter's port.
    void setParameter(int index, float value) override;
    void endEdit(int tag) override;
    float meterLevel() override;
    // The plate click: the ping port goes up now and back down after kPingHoldMs, so the
    // plug-in sees one rising edge, whichever block size the host runs.
    void ping() override;
    std::optional<double> hostScale() override { return scale; }
    // Answered by whoever shows the editor (the resizer); false without one.
    bool resizeWindow(int width, int height) override;

    void setResizer(std::function<bool(int, int)> resizer) { resize = std::move(resizer); }
    // A port event (float protocol) from the host; the parameter it holds, or -1.
    int portEvent(uint32_t port, float value);
    // Called from the UI's idle: lowers the ping port when its time is up and raises it for a
    // click that waits.
    void idle(uint32_t nowMs);

private:
    void writePort(uint32_t port, float value);

    LV2UI_Write_Function write;       // the host's write_function
    LV2UI_Controller controller;      // its controller handle
    const LV2UI_Touch* touch;         // begin/end of gestures, or null
    std::optional<double> scale;      // the host's ui:scaleFactor, if it gave one
    std::function<bool(int, int)> resize;  // resizes the editor's window, or empty
    float values[kNumParams];         // the plug-in's values as last heard or written
    float level = 0.0f;               // the level port's last value, read by the meter
    bool pingUp = false;              // the ping port is 1
    bool pingQueued = false;          // a click waits for the port to rise
    bool pingEver = false;            // the port has risen before
    uint32_t pingSince = 0;           // when the port last rose or fell, ms
};
