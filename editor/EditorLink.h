// EditorLink: everything the editor needs from the plug-in it belongs to, whatever the format
// and wherever the engine runs (in the editor's process, or behind an LV2 host's ports).
// Each format binding implements it once. [UI thread], except where a method says otherwise.
#pragma once

#include <optional>

class EditorLink {
public:
    virtual ~EditorLink() = default;

    // The value the plug-in holds now. [any thread]
    virtual float parameter(int index) = 0;
    // A gesture on a control: begin, the values it sets, end. The value is taken and reported
    // to the host as an edit by the user. Tags that are no parameters (the meter, the UP and
    // DOWN buttons and the plate, 18 to 21) begin and end gestures too.
    virtual void beginEdit(int tag) = 0;
    virtual void setParameter(int index, float value) = 0;
    virtual void endEdit(int tag) = 0;

    // The level to the plate, 0 … 1, as the meter shows it.
    virtual float meterLevel() = 0;
    // The plate click: one test impulse through the plate.
    virtual void ping() = 0;

    // The host's own scale factor for the editor, where its interface gives one.
    virtual std::optional<double> hostScale() { return std::nullopt; }
    // The zoom asks for a window of this size, in pixels; true when the host's window follows.
    virtual bool resizeWindow(int width, int height) = 0;
    // A modal loop lets the host idle.
    virtual void requestIdle() {}
};
