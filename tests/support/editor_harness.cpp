/*
 * Drives the effect's editor in tests without a real host. The constructor installs a fake tick
 * clock and makes an ObservedEffect whose host callback is a static function that logs into the
 * current harness. frame() opens the editor headless on first use, and the control lookup, mouse
 * helpers and pixel reads all work through that frame. The destructor closes the editor before
 * deleting the effect, then clears the tick source.
 */
#include "tests/support/editor_harness.h"

#include "tests/support/editor_settings.h"

#include "toolkit/CControl.h"
#include "toolkit/COptionMenu.h"
#include "toolkit/TickCount.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

// links editor_lsan.cpp, whose suppressions the sanitizer builds need
extern int editorLsanAnchor;
[[gnu::used]] static int* const linkLsanSuppressions = &editorLsanAnchor;

// The fake clock starts at 1000; tests move it by assigning `now`.
uint32_t EditorHarness::now = 1000;
EditorHarness* EditorHarness::current = nullptr;

EditorHarness::EditorHarness()
{
    isolateEditorSettings();
    // current is set before the effect is created, so callbacks made during its construction are
    // logged here.
    current = this;
    setTickCountSource(&EditorHarness::fakeClock);
    plugin = new ObservedEffect(&EditorHarness::callback);
}

EditorHarness::~EditorHarness()
{
    // The editor is closed through the dispatcher while the effect still exists.
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    delete plugin;
    setTickCountSource(nullptr);
    // A harness created later keeps its own registration.
    if (current == this)
        current = nullptr;
}

ControlsguiEditor& EditorHarness::editor()
{
    // The VST 2.4 effect's only editor is the one it made: a VstEditor.
    auto* e = static_cast<VstEditor*>(plugin->getEditor());
    if (!e)
        throw std::runtime_error("the effect has no editor");
    return e->view();
}

CFrame& EditorHarness::frame()
{
    // The editor is opened headless only when there is no frame yet; later calls reuse that frame.
    if (!editor().getFrame() && !editor().openHeadless())
        throw std::runtime_error("the editor did not open");
    return *editor().getFrame();
}

VstIntPtr EditorHarness::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AEffect* e = plugin->getAeffect();
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

VstIntPtr EditorHarness::callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt)
{
    if (current)
        current->log.push_back({opcode, index, value, opt});
    // Only the version query gets an answer (2400); every other call gets 0.
    return opcode == audioMasterVersion ? 2400 : 0;  // and canDo: "don't know"
}

std::vector<HostCall> EditorHarness::callsOf(VstInt32 opcode) const
{
    std::vector<HostCall> out;
    for (const HostCall& c : log)
        if (c.opcode == opcode)
            out.push_back(c);
    return out;
}

CControl* EditorHarness::control(long tag)
{
    CFrame& f = frame();
    // Searches the frame's direct views in order and returns the first with the tag, or null.
    for (int i = 0; i < f.getNbViews(); i++)
        if (f.getView(i)->getTag() == tag)
            return f.getView(i);
    return nullptr;
}

COptionMenu* EditorHarness::menu(long tag)
{
    // Null when no control has the tag or when it is not an option menu.
    return dynamic_cast<COptionMenu*>(control(tag));
}

void EditorHarness::press(double x, double y)
{
    // The pointer is moved to the spot before the button goes down, as a real mouse would be.
    frame().mouseMoved({x, y}, 0);
    frame().mouseDown({x, y}, kLButton);
}

void EditorHarness::moveTo(double x, double y)
{
    // The left-button flag marks the move as a drag with the button held.
    frame().mouseMoved({x, y}, kLButton);
}

void EditorHarness::release(double x, double y)
{
    frame().mouseUp({x, y}, kLButton);
}

void EditorHarness::click(double x, double y)
{
    press(x, y);
    release(x, y);
}

void EditorHarness::drag(double x0, double y0, double x1, double y1, int steps)
{
    press(x0, y0);
    // Intermediate points are evenly spaced and the last equals the end: from x = 0 to x = 10 in
    // 10 steps moves 1 each step.
    for (int i = 1; i <= steps; i++)
        moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    release(x1, y1);
}

uint32_t EditorHarness::pixel(int x, int y)
{
    // Redraw, then flush, so the surface's memory holds the current drawing before it is read.
    frame().redraw();
    cairo_surface_t* s = frame().getSurface();
    cairo_surface_flush(s);
    const uint8_t* row = cairo_image_surface_get_data(s) + (size_t)y * cairo_image_surface_get_stride(s);
    // The row starts at y times the stride; the top byte of the 32-bit pixel is masked off.
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

bool RgbaImage::load(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // Uses libpng's simplified API: the header is read first, then the format is set to RGBA so
    // finish_read converts into a buffer sized by PNG_IMAGE_SIZE.
    bool ok = png_image_begin_read_from_stdio(&image, file);
    if (ok) {
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        width = (int)image.width;
        height = (int)image.height;
    }
    // The image and the file are released on every path after a successful fopen; width and height
    // are set even when finish_read fails.
    png_image_free(&image);
    std::fclose(file);
    return ok;
}
