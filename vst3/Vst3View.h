// Vst3View: the editor as a VST3 plug-in view: the plug-in's ControlsguiEditor inside the
// host's X11 window ("X11EmbedWindowID"), driven by the host's run loop (Linux::IRunLoop,
// asked of the IPlugFrame): a timer and the editor's X connection's file descriptor both call
// the editor's idle step, which reads its window's events and redraws. No thread of its own.
// The size is the editor's zoomed size and the host cannot change it (canResize false); a
// zoom chosen in the editor asks the host through IPlugFrame::resizeView. A host's content
// scale (IPlugViewContentScaleSupport, or PreSonus's IPlugInViewScaling, which Ardour uses)
// is the editor's host scale; one that arrives while open reopens the editor at its zoom.
// [UI thread] everything.
#pragma once

#include "editor/EngineEditorLink.h"
#include "vst3/Vst3Interfaces.h"

#include <atomic>

class Vst3Plugin;

// The editor's link: values and gestures to the engine and the host as for every format in
// the editor's process; the values it shows are the controller's, which the host sets.
class Vst3EditorLink : public EngineEditorLink {
public:
    Vst3EditorLink(EngineSurface& engine, Vst3Plugin& plugin);
    float parameter(int index) override;

private:
    Vst3Plugin& plugin;
};

class Vst3View final : public Steinberg::IPlugView,
                 public Steinberg::IPlugViewContentScaleSupport,
                 public Presonus::IPlugInViewScaling,
                 public Steinberg::Linux::ITimerHandler,
                 public Steinberg::Linux::IEventHandler {
public:
    static constexpr Steinberg::Linux::TimerInterval kIdleMilliseconds = 30;

    explicit Vst3View(Vst3Plugin& plugin);  // holds a reference to the plug-in

    // The zoom asks for another size while attached; true when the host resized.
    bool resizeTo(int width, int height);

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport and IPlugInViewScaling alike
    Steinberg::tresult PLUGIN_API setContentScaleFactor(float factor) override;

    // The run loop's callbacks
    void PLUGIN_API onTimer() override;
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;

private:
    ~Vst3View();
    Vst3View(const Vst3View&) = delete;
    Vst3View& operator=(const Vst3View&) = delete;

    bool isAttached() const { return parent != nullptr; }
    // The editor's size now, pixels.
    Steinberg::ViewRect editorSize();
    void startRunLoop();
    void stopRunLoop();

    std::atomic<Steinberg::uint32> references{1};
    Vst3Plugin& plugin;                              // referenced while the view lives
    Steinberg::IPlugFrame* frame = nullptr;          // the host's, referenced
    Steinberg::Linux::IRunLoop* runLoop = nullptr;   // the frame's, referenced while registered
    bool timerOn = false;                            // our timer is registered
    bool watchingFd = false;                         // our event handler is registered
    void* parent = nullptr;                          // the host's window while attached
};
