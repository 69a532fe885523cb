// Lustrana.clap's editor as a CLAP host shows it: embedded in the host's X11 window of an Xvfb
// server started here, in the order the format gives (set_scale, get_size, set_parent, show,
// destroy), served only by the host's timer and descriptor callbacks, clicked with XTest. It
// takes the host's scale at every zoom, sends a knob drag as one gesture through
// request_flush and flush, makes the plate click heard, follows the host's values, asks the
// host to resize for a zoom chosen in it, and gives back what it took when destroyed.
#include "clap/support/ClapHost.h"
#include "core/FactoryPresets.h"
#include "support/Engine.h"
#include "tests/support/editor_settings.h"
#include "tests/support/editor_xserver.h"
#include "tests/support/fake_input.h"
#include "tests/support/window_picture.h"
#include "toolkit/CFrame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string kArtifacts = std::string(LUSTRANA_BINARY_DIR) + "/artifacts/";

std::pair<uint32_t, uint32_t> zoomed(double scale)
{
    return {(uint32_t)CFrame::pixelsOf(900, scale), (uint32_t)CFrame::pixelsOf(851, scale)};
}

class ClapGuiWindow : public RealWindowTest {
protected:
    void SetUp() override
    {
#ifndef LUSTRANA_HAVE_XTEST
        GTEST_SKIP() << "built without the XTest library";
#endif
        requireServer();
        if (IsSkipped() || HasFatalFailure())
            return;
        isolateEditorSettings();  // no remembered zoom of the user's, no LUSTRANA_SCALE
        display = XOpenDisplay(server->displayName().c_str());
        ASSERT_NE(display, nullptr);
        clap = std::make_unique<ClapInstance>();
        ASSERT_TRUE(clap->valid());
        ASSERT_NE(clap->gui, nullptr);
    }

    void TearDown() override
    {
        if (clap && guiMade)
            clap->gui->destroy(clap->plugin);
        if (clap) {
            EXPECT_TRUE(clap->violations().empty());
        }
        clap.reset();
        for (Window w : windows)
            XDestroyWindow(display, w);
        if (display)
            XCloseDisplay(display);
    }

    // A mapped top-level window at the screen's origin, destroyed after the test.
    Window hostWindow(unsigned width = 900, unsigned height = 851)
    {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0x202020);
        XMapWindow(display, w);
        XSync(display, False);
        windows.push_back(w);
        return w;
    }

    // create, set_scale, get_size, set_parent and show, as hosts call them; the size get_size
    // gave, before the window opened.
    std::pair<uint32_t, uint32_t> open(Window parent, std::optional<double> scale = std::nullopt)
    {
        const clap_plugin_gui_t* gui = clap->gui;
        EXPECT_TRUE(gui->create(clap->plugin, CLAP_WINDOW_API_X11, false));
        guiMade = true;
        if (scale) {
            EXPECT_TRUE(gui->set_scale(clap->plugin, *scale));
        }
        EXPECT_FALSE(gui->can_resize(clap->plugin));
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(gui->get_size(clap->plugin, &width, &height));
        clap_window_t window = {CLAP_WINDOW_API_X11, {}};
        window.x11 = parent;
        EXPECT_TRUE(gui->set_parent(clap->plugin, &window));
        EXPECT_TRUE(gui->show(clap->plugin));
        return {width, height};
    }

    void close()
    {
        clap->gui->destroy(clap->plugin);
        guiMade = false;
    }

    // The editor's window: the one child of the host's.
    Window editorWindow(Window parent) { return onlyChild(display, parent); }
    std::pair<uint32_t, uint32_t> sizeOf(Window w)
    {
        const auto [width, height] = windowSize(display, w);
        return {(uint32_t)width, (uint32_t)height};
    }

    void pump(int ms)
    {
        XSync(display, False);
        clap->pump(ms);
    }

    void moveTo(Window w, int x, int y) { fakePointerTo(display, w, x, y); }
    void button(bool down, unsigned int which = 1) { fakeButton(display, which, down); }
    void click(Window w, int x, int y, unsigned int which = 1)
    {
        moveTo(w, x, y);
        pump(40);
        button(true, which);
        pump(40);
        button(false, which);
        pump(60);
    }

    // A hash of a rectangle's pixels: changes when anything drawn there changes.
    uint64_t areaSum(Window w, int x, int y, int width, int height)
    {
        return windowAreaSum(display, w, x, y, width, height);
    }

    // Processes silence in blocks of 512 on this thread (as the audio thread).
    StereoBuffer processSilence(size_t frames, std::vector<OutEvent>* out = nullptr)
    {
        StereoBuffer in(frames), result(frames);
        for (size_t pos = 0; pos < frames; pos += 512)
            clap->process(in.left.data() + pos, in.right.data() + pos, result.left.data() + pos,
                          result.right.data() + pos, 512, {}, out);
        return result;
    }

    Display* display = nullptr;          // the host's connection
    std::vector<Window> windows;         // host windows to destroy
    std::unique_ptr<ClapInstance> clap;
    bool guiMade = false;                // created, not yet destroyed
};

} // namespace

TEST_F(ClapGuiWindow, EmbedsAtTheHostsScaleAtEveryZoom)
{
    const clap_plugin_gui_t* gui = clap->gui;
    EXPECT_TRUE(gui->is_api_supported(clap->plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(clap->plugin, CLAP_WINDOW_API_X11, true)) << "no floating window";
    EXPECT_FALSE(gui->is_api_supported(clap->plugin, CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(clap->plugin, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);

    Window parent = hostWindow(1900, 1750);
    for (double scale : {2.0, 0.75, 1.0, 1.25, 1.5}) {
        SCOPED_TRACE(scale);
        // the size is already the zoomed one before the window opens
        EXPECT_EQ(open(parent, scale), zoomed(scale));
        const Window child = editorWindow(parent);
        ASSERT_NE(child, 0u);
        EXPECT_EQ(sizeOf(child), zoomed(scale));
        ASSERT_EQ(clap->timers.size(), 1u);
        EXPECT_LE(clap->timers.begin()->second, 40u) << "at least 25 Hz";
        EXPECT_EQ(clap->fds.size(), 1u) << "the X connection is watched";
        EXPECT_FALSE(gui->set_scale(clap->plugin, 1.0)) << "an open window keeps its zoom";
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(gui->get_size(clap->plugin, &width, &height));
        EXPECT_EQ(std::make_pair(width, height), zoomed(scale));
        EXPECT_TRUE(gui->set_size(clap->plugin, width, height));
        EXPECT_FALSE(gui->set_size(clap->plugin, width + 10, height));
        pump(150);
        EXPECT_GT((windowPixel(display, child, (int)(450 * scale), (int)(720 * scale)) >> 16) & 0xFF, 180u)
            << "the cream panel is on screen";
        if (scale == 2.0) {
            EXPECT_TRUE(writeWindowPng(display, child, (int)width, (int)height, kArtifacts + "clap-gui-xvfb-200.png"));
        }
        close();
        EXPECT_TRUE(clap->timers.empty());
        EXPECT_TRUE(clap->fds.empty());
        XSync(display, False);
        EXPECT_EQ(editorWindow(parent), 0u) << "the editor's window is gone";
    }
}

TEST_F(ClapGuiWindow, AKnobDragReachesTheHostAsOneGestureThroughFlush)
{
    Window parent = hostWindow();
    clap->flush({{0, kGain, 0.3}});  // inactive: the main thread
    open(parent);
    pump(100);
    EXPECT_EQ(clap->flushRequests, 0) << "showing values asks for nothing";
    // 50 pixels up the GAIN knob: a quarter of the range above the value the host set
    moveTo(parent, 89, 612);
    pump(40);
    button(true);
    for (int step = 1; step <= 10; step++) {
        moveTo(parent, 89, 612 - 5 * step);
        pump(15);
    }
    button(false);
    pump(60);
    EXPECT_GT(clap->flushRequests, 0);
    EXPECT_NEAR(clap->value(kGain), 0.55, 1e-5) << "the engine took the value at once";
    std::vector<OutEvent> out;
    clap->flush({}, &out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_NEAR(out[1].value, 0.55, 1e-5);
    EXPECT_TRUE(out[1].flags & CLAP_EVENT_IS_LIVE);
    EXPECT_EQ(out[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const OutEvent& e : out)
        EXPECT_EQ(e.id, (uint32_t)kGain);
    out.clear();
    clap->flush({}, &out);
    EXPECT_TRUE(out.empty()) << "sent once";

    // while processing, the gesture goes out of process; a full list keeps it for the next
    ASSERT_TRUE(clap->activate(44100.0));
    processSilence(512);
    click(parent, 303, 551);  // UP: "Length" 0.5 → 0.6
    processSilence(512, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out[0].id, (uint32_t)kLength);
    EXPECT_FLOAT_EQ((float)out[0].value, 0.6f);
    out.clear();
    click(parent, 806, 800);  // the power switch
    StereoBuffer in(64), result(64);
    clap->process(in.left.data(), in.right.data(), result.left.data(), result.right.data(), 64, {}, &out, 0);
    EXPECT_TRUE(out.empty());
    clap->process(in.left.data(), in.right.data(), result.left.data(), result.right.data(), 64, {}, &out);
    bool off = false;
    for (const OutEvent& e : out)
        off |= e.type == CLAP_EVENT_PARAM_VALUE && e.id == (uint32_t)kPower && e.value == 0.0;
    EXPECT_TRUE(off) << "the switch's value came in the second block";
}

TEST_F(ClapGuiWindow, AFactoryPresetChosenInTheEditorReachesTheHostAsSeventeenGestures)
{
    // CLAP 1.1.1 has no preset extension: the presets are the editor's, and the host learns of
    // one as edits of every parameter.
    Window parent = hostWindow();
    std::vector<ParamEvent> away;  // from every preset
    for (uint32_t i = 0; i < kNumParams; i++)
        away.push_back({0, i, i == kPower ? 0.0 : 0.93});
    clap->flush(away);
    open(parent);
    pump(100);
    const int chosen = findFactoryPreset("Dark Iron Hall");
    ASSERT_GE(chosen, 0);
    // the right-click menu's rows are 22 units high, "Presets" the sixth; its list opens beside
    // it at the row's height
    click(parent, 40, 100, 3);
    moveTo(parent, 100, 100 + 4 + 22 * 5 + 11);
    pump(60);
    click(parent, 260, 100 + 22 * 5 + 4 + 22 * chosen + 11);
    std::vector<OutEvent> out;
    clap->flush({}, &out);
    const FactoryPreset& preset = factoryPreset(chosen);
    ASSERT_EQ(out.size(), 3u * kNumParams);
    for (uint32_t i = 0; i < kNumParams; i++) {
        SCOPED_TRACE(kParameters[i].key);
        EXPECT_EQ(out[3 * i].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ(out[3 * i + 1].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ((float)out[3 * i + 1].value, preset.values[i]);
        EXPECT_EQ(out[3 * i + 2].type, CLAP_EVENT_PARAM_GESTURE_END);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(out[3 * i + k].id, i);
        EXPECT_EQ((float)clap->value(i), preset.values[i]);
    }
}

TEST_F(ClapGuiWindow, ThePlateClickIsHeard)
{
    Window parent = hostWindow();
    clap->flush({{0, kLength, 0.1}, {0, kInputStage, 0.1}});
    ASSERT_TRUE(clap->activate(44100.0));
    open(parent);
    pump(50);
    const StereoBuffer before = processSilence(8192);
    click(parent, 600, 150);
    const StereoBuffer after = processSilence(8192);
    // one unit impulse into the plate at the next sample, heard 2048 samples later
    EXPECT_GT(energyDb(after.left, 2048, 2048 + 4410), energyDb(before.left, 2048, 2048 + 4410) + 40.0);
    EXPECT_LT(energyDb(after.left, 0, 2000), energyDb(after.left, 2048, 2048 + 4410) - 40.0);
}

TEST_F(ClapGuiWindow, TheControlsFollowTheHostsValues)
{
    Window parent = hostWindow();
    clap->flush({{0, kLength, 0.1}});  // a short plate keeps the test quick
    ASSERT_TRUE(clap->activate(44100.0));
    open(parent);
    pump(100);
    const Window child = editorWindow(parent);
    const uint64_t gain = areaSum(child, 15, 550, 100, 100);
    StereoBuffer in(64), out(64);
    clap->process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 64, {{10, kGain, 1.0}});
    pump(150);
    const uint64_t turned = areaSum(child, 15, 550, 100, 100);
    EXPECT_NE(turned, gain) << "a value from process";
    // and a state loaded by the host
    ClapInstance other;
    ASSERT_TRUE(other.valid());
    std::vector<uint8_t> state;
    ASSERT_TRUE(other.save(state));
    ASSERT_TRUE(clap->load(state));
    pump(150);
    EXPECT_EQ(areaSum(child, 15, 550, 100, 100), gain);
    EXPECT_EQ(clap->flushRequests, 0) << "following the host is no edit";
}

TEST_F(ClapGuiWindow, AZoomChosenInTheEditorAsksTheHostToResize)
{
    Window parent = hostWindow(1900, 1750);
    open(parent, 1.0);
    pump(50);
    const Window child = editorWindow(parent);
    // a right click on the floor opens the zoom menu, its rows 22 units high: 150 % is the
    // fourth entry
    const int mx = 40, my = 440;
    click(parent, mx, my, 3);
    click(parent, mx + 60, my + 4 + 22 * 3 + 11);
    pump(100);
    ASSERT_EQ(clap->resizeRequests.size(), 1u);
    EXPECT_EQ(clap->resizeRequests[0], zoomed(1.5));
    EXPECT_EQ(sizeOf(child), zoomed(1.5));
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(clap->gui->get_size(clap->plugin, &width, &height));
    EXPECT_EQ(std::make_pair(width, height), zoomed(1.5));
    EXPECT_EQ(clap->flushRequests, 0) << "the zoom is no parameter";

    // a host that refuses keeps the window as it is
    clap->acceptResize = false;
    click(parent, (int)(mx * 1.5), (int)(my * 1.5), 3);
    click(parent, (int)((mx + 60) * 1.5), (int)((my + 4 + 11) * 1.5));  // 75 %
    pump(100);
    ASSERT_EQ(clap->resizeRequests.size(), 2u);
    EXPECT_EQ(clap->resizeRequests[1], zoomed(0.75));
    EXPECT_EQ(sizeOf(child), zoomed(1.5));
    EXPECT_TRUE(clap->gui->get_size(clap->plugin, &width, &height));
    EXPECT_EQ(std::make_pair(width, height), zoomed(1.5));
}

TEST_F(ClapGuiWindow, OpenAndCloseCyclesGiveBackWhatTheyTook)
{
    Window parent = hostWindow();
    for (int round = 0; round < 5; round++) {
        open(parent, 1.0);
        pump(30);
        EXPECT_TRUE(clap->gui->hide(clap->plugin));
        EXPECT_TRUE(clap->gui->show(clap->plugin));
        close();
        EXPECT_TRUE(clap->timers.empty());
        EXPECT_TRUE(clap->fds.empty());
        XSync(display, False);
        EXPECT_EQ(editorWindow(parent), 0u);
    }
    // a window that does not exist: refused, and the gui can still be destroyed
    ASSERT_TRUE(clap->gui->create(clap->plugin, CLAP_WINDOW_API_X11, false));
    guiMade = true;
    clap_window_t missing = {CLAP_WINDOW_API_X11, {}};
    missing.x11 = 0x3fffff1;
    EXPECT_FALSE(clap->gui->set_parent(clap->plugin, &missing));
    EXPECT_TRUE(clap->timers.empty());
    close();
}

TEST_F(ClapGuiWindow, AHostWithoutTimersGetsNoEditor)
{
    ClapInstance timerless(false);
    ASSERT_TRUE(timerless.valid());
    EXPECT_FALSE(timerless.gui->is_api_supported(timerless.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(timerless.gui->create(timerless.plugin, CLAP_WINDOW_API_X11, false));
}
