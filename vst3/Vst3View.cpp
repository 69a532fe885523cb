/*
 * Shows the instance's single ControlsguiEditor inside a host's X11 window and keeps it idling
 * through the Linux run loop of the host's IPlugFrame. attached opens the editor, reports the view
 * to the plug-in and registers a timer, plus an event handler on the editor window's X connection
 * when there is one; removed undoes these in reverse order. setFrame swaps the referenced frame
 * and registers again with the new frame's run loop while attached. A content scale change reopens
 * the editor and asks the frame for the new size. Vst3EditorLink makes the editor read the
 * controller's values.
 */
#include "vst3/Vst3View.h"

#include "editor/ControlsguiEditor.h"
#include "toolkit/CFrame.h"
#include "vst3/Vst3Plugin.h"

#include <cmath>
#include <cstring>

using namespace Steinberg;

Vst3EditorLink::Vst3EditorLink(EngineSurface& engine, Vst3Plugin& plugin)
    : EngineEditorLink(engine, plugin), plugin(plugin)
{
}

// The controller's value, not the engine's, so the editor shows what the host last set even before
// a process call has delivered it.
float Vst3EditorLink::parameter(int index)
{
    return plugin.controllerValue(index);
}

Vst3View::Vst3View(Vst3Plugin& plugin) : plugin(plugin)
{
    // The view holds a reference on the plug-in until its destructor, so the plug-in outlives any
    // view the host still keeps.
    plugin.addRef();
}

Vst3View::~Vst3View()
{
    // A host that releases an attached view without calling removed still gets the run loop
    // stopped and the editor closed before the frame reference goes.
    if (isAttached())
        removed();
    if (frame)
        frame->release();
    plugin.release();
}

tresult PLUGIN_API Vst3View::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    void* found = nullptr;
    if (vst3::is(iid, FUnknown_iid) || vst3::is(iid, IPlugView_iid))
        found = static_cast<IPlugView*>(this);
    else if (vst3::is(iid, IPlugViewContentScaleSupport_iid))
        found = static_cast<IPlugViewContentScaleSupport*>(this);
    else if (vst3::is(iid, Presonus::IPlugInViewScaling_iid))
        found = static_cast<Presonus::IPlugInViewScaling*>(this);
    else if (vst3::is(iid, Linux::ITimerHandler_iid))
        found = static_cast<Linux::ITimerHandler*>(this);
    else if (vst3::is(iid, Linux::IEventHandler_iid))
        found = static_cast<Linux::IEventHandler*>(this);
    *obj = found;
    if (!found)
        return kNoInterface;
    // The caller gets a counted reference and must release it.
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3View::addRef()
{
    return references.fetch_add(1) + 1;
}

uint32 PLUGIN_API Vst3View::release()
{
    // fetch_sub returns the count before the decrement, so left is the count after it; at zero the
    // destructor also releases the plug-in.
    const uint32 left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API Vst3View::isPlatformTypeSupported(FIDString type)
{
    // Only X11 window embedding is offered; a null type is refused rather than compared.
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3View::attached(void* parentWindow, FIDString type)
{
    // Refuses a second attach without removed in between, a null parent and any other platform
    // type.
    if (isAttached() || !parentWindow || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    ControlsguiEditor& editor = plugin.editor();
    // One window at a time: a second view of the same instance cannot open.
    if (editor.isOpen() || !editor.open(parentWindow))
        return kResultFalse;
    // The parent is kept because setContentScaleFactor reopens the editor into it.
    parent = parentWindow;
    plugin.viewOpened(this);
    startRunLoop();
    return kResultOk;
}

tresult PLUGIN_API Vst3View::removed()
{
    if (!isAttached())
        return kResultFalse;
    // Unregistering first means no timer or X event reaches the editor while it closes.
    stopRunLoop();
    plugin.editor().close();
    plugin.viewClosed(this);
    parent = nullptr;
    return kResultOk;
}

void Vst3View::startRunLoop()
{
    if (!frame || runLoop)
        return;
    void* found = nullptr;
    if (frame->queryInterface(Linux::IRunLoop_iid, &found) != kResultOk || !found)
        return;  // nothing idles the editor: it shows what it drew when it opened
    runLoop = static_cast<Linux::IRunLoop*>(found);
    // timerOn and watchingFd record what was registered, so stopRunLoop unregisters only that.
    timerOn = runLoop->registerTimer(this, kIdleMilliseconds) == kResultOk;
    CFrame* window = plugin.editor().getFrame();
    // Without a window or an X connection number, only the timer idles the editor.
    const int fd = window ? window->getConnectionNumber() : -1;
    watchingFd = fd >= 0 && runLoop->registerEventHandler(this, fd) == kResultOk;
}

void Vst3View::stopRunLoop()
{
    if (!runLoop)
        return;
    if (watchingFd)
        runLoop->unregisterEventHandler(this);
    if (timerOn)
        runLoop->unregisterTimer(this);
    watchingFd = timerOn = false;
    runLoop->release();
    runLoop = nullptr;
}

void PLUGIN_API Vst3View::onTimer()
{
    ControlsguiEditor& editor = plugin.editor();
    if (isAttached() && editor.isOpen())
        editor.idle();
}

void PLUGIN_API Vst3View::onFDIsSet(Linux::FileDescriptor)
{
    // X events on the connection are served by the same idle call as the timer.
    onTimer();
}

tresult PLUGIN_API Vst3View::onWheel(float)
{
    return kResultFalse;  // the editor's window gets the wheel from X itself
}

tresult PLUGIN_API Vst3View::onKeyDown(char16, int16, int16)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3View::onKeyUp(char16, int16, int16)
{
    return kResultFalse;
}

ViewRect Vst3View::editorSize()
{
    EditorRect* rect = nullptr;
    // Until the editor reports a rectangle, the size is kUnitsWide by kUnitsHigh.
    if (!plugin.editor().getRect(&rect) || !rect)
        return ViewRect(0, 0, ControlsguiEditor::kUnitsWide, ControlsguiEditor::kUnitsHigh);
    return ViewRect(0, 0, rect->right - rect->left, rect->bottom - rect->top);
}

tresult PLUGIN_API Vst3View::getSize(ViewRect* size)
{
    if (!size)
        return kInvalidArgument;
    *size = editorSize();
    return kResultOk;
}

tresult PLUGIN_API Vst3View::onSize(ViewRect* newSize)
{
    // The editor has the size it chose; a host that resizes anyway gets that size kept.
    return newSize ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3View::onFocus(TBool)
{
    return kResultOk;
}

tresult PLUGIN_API Vst3View::setFrame(IPlugFrame* newFrame)
{
    // The same frame again keeps its reference and its run loop registrations as they are.
    if (newFrame == frame)
        return kResultOk;
    // runLoop came from the old frame, so it is left before that frame is released.
    stopRunLoop();
    if (frame)
        frame->release();
    frame = newFrame;
    if (frame)
        frame->addRef();
    if (isAttached())
        startRunLoop();
    return kResultOk;
}

tresult PLUGIN_API Vst3View::canResize()
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3View::checkSizeConstraint(ViewRect* rect)
{
    // Whatever size the host proposes, the editor's own size is written back, matching canResize's
    // refusal.
    if (!rect)
        return kInvalidArgument;
    *rect = editorSize();
    return kResultTrue;
}

tresult PLUGIN_API Vst3View::setContentScaleFactor(float factor)
{
    // The negated comparison also refuses NaN; isfinite then refuses infinity. 0 or -1.5 return
    // kResultFalse.
    if (!(factor > 0.0f) || !std::isfinite(factor))
        return kResultFalse;
    const std::optional<double> before = plugin.editorScale();
    plugin.setHostScale(factor);
    // Not attached or scale unchanged: the factor is only stored, for the next open.
    if (!isAttached() || (before && *before == factor))
        return kResultOk;
    // Open already: the zoom is chosen when the editor opens, so it opens again and asks the
    // host for its new size.
    const ViewRect was = editorSize();
    void* window = parent;
    stopRunLoop();
    ControlsguiEditor& editor = plugin.editor();
    editor.close();
    const ViewRect now = editorSize();
    // When reopening fails, the view counts as detached: the plug-in is told it closed and the
    // parent is dropped.
    if (!editor.open(window)) {
        plugin.viewClosed(this);
        parent = nullptr;
        return kResultFalse;
    }
    startRunLoop();
    if (frame && (now.getWidth() != was.getWidth() || now.getHeight() != was.getHeight())) {
        ViewRect request = now;
        frame->resizeView(this, &request);
    }
    return kResultOk;
}

bool Vst3View::resizeTo(int width, int height)
{
    if (!frame || !isAttached())
        return false;
    ViewRect request(0, 0, width, height);
    // Only kResultTrue counts as resized; any other result tells the editor false.
    return frame->resizeView(this, &request) == kResultTrue;
}
