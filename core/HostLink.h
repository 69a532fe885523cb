// HostLink: everything the engine needs from whatever host runs it. Each plug-in format
// implements it once, over its own host interface; the engine never sees which one.
#pragma once

#include <optional>

// Who builds the plate impulses that block processing asks for.
enum class SynthesisDriver {
    Timer,   // the process-wide 500 ms timer in real time; before the next sample while the host
             // renders offline (rendersOffline)
    Inline,  // the processing call itself, before the next sample (hosts with no other thread)
    Worker,  // a thread the host provides: scheduleSynthesis asks it to call serveSynthesis
};

class HostLink {
public:
    virtual ~HostLink() = default;

    // Fixed for the life of an engine.
    virtual SynthesisDriver synthesisDriver() const = 0;
    // [audio thread, only while a request waits] the host renders offline now, with no
    // deadline: a requested impulse is then built before the next sample.
    virtual bool rendersOffline() { return false; }
    // [audio thread] Worker: asks the host's worker to call the engine's serveSynthesis and
    // then, in processing context, synthesisAnswered. False when the host refused.
    virtual bool scheduleSynthesis() { return false; }

    // [UI thread] a control gesture of the editor: begin, each value the engine took, end.
    // The editor reports its non-parameter controls' gestures too (tags 18 to 21); hosts that
    // know only parameters ignore indices outside 0..16.
    virtual void beginEdit(int index) { (void)index; }
    virtual void parameterEdited(int index, float value) { (void)index, (void)value; }
    virtual void endEdit(int index) { (void)index; }
    // [UI thread] the editor runs a modal loop and gives the host a chance to idle.
    virtual void requestIdle() {}
    // [UI thread] the editor's zoom asks for a window of this size; true when the host gave it.
    virtual bool resizeEditor(int width, int height) { (void)width, (void)height; return false; }
    // [UI thread] the host's scale factor for the editor, where its interface gives one.
    virtual std::optional<double> editorScale() const { return std::nullopt; }
};
