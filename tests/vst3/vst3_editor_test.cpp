// Lustrana.vst3's editor as a VST3 host shows it: the view embedded in a real X window of an
// Xvfb server started here ("X11EmbedWindowID"), idled only through the host's run loop (the
// plug frame's Linux::IRunLoop: a timer and the editor's X connection), clicked with XTest as
// a user would. Its size at each zoom and the host's resize requests, the host's values on
// screen, a knob drag reported as one gesture, the plate click heard at the output, and 200
// attach/remove cycles that leave nothing behind.
#include "core/Parameters.h"
#include "editor/EditorScale.h"
#include "tests/support/editor_settings.h"
#include "tests/support/editor_xserver.h"
#include "tests/support/fake_input.h"
#include "tests/support/window_picture.h"
#include "tests/vst3/support/Vst3Host.h"
#include "toolkit/CFrame.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

const std::string kArtifacts = std::string(LUSTRANA_BINARY_DIR) + "/artifacts/";

std::pair<int, int> zoomed(double zoom)
{
    return {CFrame::pixelsOf(900, zoom), CFrame::pixelsOf(851, zoom)};
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int openFileCount()
{
    return (int)std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                              std::filesystem::directory_iterator());
}

class Vst3EditorWindow : public RealWindowTest {
protected:
    void SetUp() override
    {
#ifndef LUSTRANA_HAVE_XTEST
        GTEST_SKIP() << "built without the XTest library";
#endif
        requireServer();
        if (IsSkipped() || HasFatalFailure())
            return;
        isolateEditorSettings();
        display = XOpenDisplay(server->displayName().c_str());
        ASSERT_NE(display, nullptr);
        fx = std::make_unique<Vst3Instance>();
        ASSERT_TRUE(fx->valid());
    }

    void TearDown() override
    {
        closeView();
        fx.reset();
        for (Window w : windows)
            XDestroyWindow(display, w);
        if (display)
            XCloseDisplay(display);
    }

    // A mapped top-level window of the host at the screen's origin, room for 200 %.
    Window hostWindow()
    {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1900, 1750, 0, 0, 0x202020);
        XMapWindow(display, w);
        XSync(display, False);
        windows.push_back(w);
        return w;
    }

    IPlugView* createView()
    {
        IPlugView* v = fx->controller->createView(ViewType::kEditor);
        EXPECT_NE(v, nullptr);
        if (v) {
            EXPECT_EQ(v->setFrame(&frame), kResultOk);
        }
        return v;
    }

    // Creates the view and attaches it in `parent`, as Ardour does.
    bool openView(Window parent)
    {
        view = createView();
        return view && view->attached((void*)(uintptr_t)parent, kPlatformTypeX11EmbedWindowID) == kResultOk;
    }

    void closeView()
    {
        if (!view)
            return;
        view->removed();
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }

    void pump(int ms)
    {
        XSync(display, False);
        frame.pump(ms);
    }

    Window child(Window parent) { return onlyChild(display, parent); }
    std::pair<int, int> sizeOf(Window w) { return windowSize(display, w); }

    std::pair<int, int> viewSize()
    {
        ViewRect r;
        EXPECT_EQ(view->getSize(&r), kResultOk);
        return {r.getWidth(), r.getHeight()};
    }

    void click(Window w, int x, int y, unsigned int which = 1)
    {
        fakePointerTo(display, w, x, y);
        pump(30);
        fakeButton(display, which, true);
        pump(30);
        fakeButton(display, which, false);
        pump(60);
    }

    uint64_t areaSum(Window w, int x, int y, int width, int height)
    {
        return windowAreaSum(display, w, x, y, width, height);
    }

    Display* display = nullptr;          // the host's connection
    std::vector<Window> windows;         // host windows to destroy
    std::unique_ptr<Vst3Instance> fx;
    HostFrame frame;                     // the plug frame and run loop
    IPlugView* view = nullptr;
};

} // namespace

TEST_F(Vst3EditorWindow, EmbedsAtItsSizeIdlesThroughTheRunLoopAndShowsTheHostsValues)
{
    view = createView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_NE(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    EXPECT_EQ(view->canResize(), kResultFalse);
    EXPECT_EQ(viewSize(), std::make_pair(900, 851)) << "asked before it is attached, as Ardour does";
    Window parent = hostWindow();
    ASSERT_EQ(view->attached((void*)(uintptr_t)parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    const Window editor = child(parent);
    ASSERT_NE(editor, 0u);
    EXPECT_EQ(sizeOf(editor), std::make_pair(900, 851));
    EXPECT_EQ(viewSize(), std::make_pair(900, 851));
    EXPECT_EQ(frame.timers(), 1);
    EXPECT_EQ(frame.watchedFds(), 1) << "the editor's X connection";
    // a second view of the same instance cannot open while the first one is
    IPlugView* second = createView();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->attached((void*)(uintptr_t)parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    second->setFrame(nullptr);
    second->release();

    // the host's values reach the editor: the plate menu's text and the gain knob change
    pump(100);
    const uint64_t plateMenu = areaSum(editor, 10, 383, 165, 22), gainKnob = areaSum(editor, 50, 570, 80, 80);
    ASSERT_EQ(fx->controller->setParamNormalized(kPlateType, 0.3), kResultOk);
    ASSERT_EQ(fx->controller->setParamNormalized(kGain, 1.0), kResultOk);
    pump(150);
    EXPECT_NE(areaSum(editor, 10, 383, 165, 22), plateMenu);
    EXPECT_NE(areaSum(editor, 50, 570, 80, 80), gainKnob);
    EXPECT_TRUE(writeWindowPng(display, editor, 900, 851, kArtifacts + "vst3-editor-xvfb.png"));
    EXPECT_TRUE(fx->edits().empty()) << "showing values edits nothing";

    view->removed();
    XSync(display, False);
    EXPECT_EQ(child(parent), 0u);
    EXPECT_EQ(frame.timers(), 0);
    EXPECT_EQ(frame.watchedFds(), 0);
}

TEST_F(Vst3EditorWindow, AKnobDragIsOneGestureReportedToTheHost)
{
    Window parent = hostWindow();
    ASSERT_EQ(fx->controller->setParamNormalized(kGain, 0.3), kResultOk);
    ASSERT_TRUE(openView(parent));
    pump(100);
    // 50 pixels up the GAIN knob: a quarter of the range above the host's value
    fakePointerTo(display, parent, 89, 612);
    pump(30);
    fakeButton(display, 1, true);
    for (int step = 1; step <= 10; step++) {
        fakePointerTo(display, parent, 89, 612 - 5 * step);
        pump(15);
    }
    fakeButton(display, 1, false);
    pump(60);
    const std::vector<Vst3Edit> edits = fx->edits();
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, Vst3Edit::Begin);
    EXPECT_EQ(edits.back().kind, Vst3Edit::End);
    for (const Vst3Edit& e : edits)
        EXPECT_EQ(e.id, (ParamID)kGain) << "the drag edits nothing else";
    for (size_t i = 1; i + 1 < edits.size(); i++)
        EXPECT_EQ(edits[i].kind, Vst3Edit::Perform);
    EXPECT_NEAR(edits[edits.size() - 2].value, 0.55, 1e-5);
    EXPECT_NEAR(fx->controller->getParamNormalized(kGain), 0.55, 1e-5);
}

TEST_F(Vst3EditorWindow, APlateClickIsHeard)
{
    ASSERT_TRUE(fx->prepare(44100, 512));
    ASSERT_TRUE(fx->start());  // the first plate is built here
    Window parent = hostWindow();
    ASSERT_TRUE(openView(parent));
    std::vector<float> left(512), right(512);
    float* io[2] = {left.data(), right.data()};
    auto run = [&](int blocks) {
        float peak = 0;
        for (int b = 0; b < blocks; b++) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            fx->process(io, io, 512, {});
            for (int i = 0; i < 512; i++)
                peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        return peak;
    };
    pump(100);
    const float before = run(20);
    click(parent, 600, 150);
    const float after = run(40);
    EXPECT_GT(after, 1e-4f);
    EXPECT_GT(after, 100 * before) << "before the click " << before << ", after " << after;
    EXPECT_TRUE(fx->edits().empty() || fx->edits().front().id != (ParamID)21) << "the plate is no parameter";
}

TEST_F(Vst3EditorWindow, TheHostsScaleAndTheZoomMenuSizeTheViewAndResizeTheHost)
{
    // the host's factor before the view opens (JUCE) and while it is open (Ardour, through
    // PreSonus's interface)
    view = createView();
    ASSERT_NE(view, nullptr);
    void* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, &scaling), kResultOk);
    static_cast<IPlugViewContentScaleSupport*>(scaling)->setContentScaleFactor(2.0f);
    static_cast<IPlugViewContentScaleSupport*>(scaling)->release();
    Window parent = hostWindow();
    ASSERT_EQ(view->attached((void*)(uintptr_t)parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(viewSize(), zoomed(2.0));
    EXPECT_EQ(sizeOf(child(parent)), zoomed(2.0));
    const TUID presonus = INLINE_UID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
    ASSERT_EQ(view->queryInterface(presonus, &scaling), kResultOk);
    auto* ardourScaling = static_cast<IPlugViewContentScaleSupport*>(scaling);  // the same one method
    ardourScaling->setContentScaleFactor(1.5f);
    ardourScaling->release();
    EXPECT_EQ(viewSize(), zoomed(1.5));
    EXPECT_EQ(sizeOf(child(parent)), zoomed(1.5));
    ASSERT_FALSE(frame.resizes.empty());
    EXPECT_EQ(frame.resizes.back(), zoomed(1.5));
    EXPECT_EQ(frame.watchedFds(), 1) << "the reopened editor's connection is watched";
    pump(100);

    // each entry of the zoom menu (a right click on the floor) asks the host for its size
    double zoom = 1.5;
    for (int k = EditorScale::kChoiceCount - 1; k >= 0; k--) {
        const double wanted = EditorScale::kChoices[k];
        SCOPED_TRACE(wanted);
        const int mx = (int)(40 * zoom), my = (int)(440 * zoom);
        click(parent, mx, my, 3);
        click(parent, mx + (int)(60 * zoom), my + (int)((4 + 11 + 22 * k) * zoom));
        pump(100);
        if (wanted != zoom) {
            ASSERT_FALSE(frame.resizes.empty());
            EXPECT_EQ(frame.resizes.back(), zoomed(wanted));
        }
        EXPECT_EQ(viewSize(), zoomed(wanted));
        EXPECT_EQ(sizeOf(child(parent)), zoomed(wanted));
        zoom = wanted;
    }
    EXPECT_TRUE(fx->edits().empty()) << "the zoom is no parameter";
}

TEST_F(Vst3EditorWindow, TwoHundredAttachAndRemoveCyclesLeaveNothingBehind)
{
    Window parent = hostWindow();
    auto cycle = [&](int n) {
        for (int i = 0; i < n; i++) {
            ASSERT_TRUE(openView(parent)) << i;
            fx->controller->setParamNormalized(kGain, (i % 100) / 100.0);  // the host's values while open
            frame.pump(i % 20 == 0 ? 20 : 0);
            closeView();
        }
    };
    cycle(20);
    XSync(display, False);
    const long resident = residentKiB();
    const int files = openFileCount();
    cycle(200);
    XSync(display, False);
    const long growth = residentKiB() - resident;
    std::printf("200 cycles: resident memory %+ld KiB\n", growth);
    EXPECT_EQ(child(parent), 0u);
    EXPECT_EQ(openFileCount(), files);
    EXPECT_EQ(frame.timers(), 0);
    EXPECT_EQ(frame.watchedFds(), 0);
    EXPECT_EQ(frame.references, 0) << "every view gave its frame back";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (AddressSanitizer keeps freed memory in quarantine; its leak check covers this build.)
    EXPECT_LT(growth, 4096);
#endif
}
