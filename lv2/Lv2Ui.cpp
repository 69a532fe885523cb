/*
 * Hosts the editor as an X11 LV2 UI. The editor either sits in the parent window the host passes,
 * or lives in a top-level window of its own that show opens when no parent is given. create reads
 * the host's features (touch, resize, parent, the options' scale factor), builds the link and the
 * editor, and embeds them when a parent exists. Port events pass through the link to the editor,
 * and idle drains X events looking for a close request, then runs the editor's idle and the link's
 * ping timing. One X display connection is opened lazily, used for size hints and the top-level
 * window, and closed last in the destructor.
 */
#include "lv2/Lv2Ui.h"

#include "toolkit/CFrame.h"
#include "toolkit/TickCount.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2_util.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

Lv2Ui::Lv2Ui(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch,
             std::optional<double> scale)
    : link(write, controller, touch, scale), editor(std::make_unique<ControlsguiEditor>(link))
{
    // The lambda captures this, which stays valid for as long as the link, a member, exists.
    link.setResizer([this](int w, int h) { return resizeTo(w, h); });
}

std::optional<double> Lv2Ui::hostScale(const LV2_Feature* const* features)
{
    auto map = static_cast<const LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
    auto options = static_cast<const LV2_Options_Option*>(lv2_features_data(features, LV2_OPTIONS__options));
    // A scale factor is found only when the host offers both URID mapping and options. The option
    // list ends at a key of 0, and only a float atom of four bytes is accepted.
    if (!map || !options)
        return std::nullopt;
    const LV2_URID scaleFactor = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID atomFloat = map->map(map->handle, LV2_ATOM__Float);
    for (const LV2_Options_Option* o = options; o->key; o++)
        if (o->key == scaleFactor && o->type == atomFloat && o->size == sizeof(float) && o->value)
            return (double)*static_cast<const float*>(o->value);
    return std::nullopt;
}

std::unique_ptr<Lv2Ui> Lv2Ui::create(LV2UI_Write_Function write, LV2UI_Controller controller,
                                     const LV2_Feature* const* features, LV2UI_Widget* widget)
{
    auto touch = static_cast<const LV2UI_Touch*>(lv2_features_data(features, LV2_UI__touch));
    std::unique_ptr<Lv2Ui> ui(new Lv2Ui(write, controller, touch, hostScale(features)));
    // Set before openIn, which reports the editor's size through it.
    ui->resize = static_cast<const LV2UI_Resize*>(lv2_features_data(features, LV2_UI__resize));
    const void* parent = lv2_features_data(features, LV2_UI__parent);
    // Cleared first, so a host that gets no parent still reads a null widget.
    if (widget)
        *widget = nullptr;
    if (parent) {
        // The parent feature carries an X window id in its pointer.
        if (!ui->openIn((unsigned long)(uintptr_t)parent))
            return nullptr;
        if (widget)
            *widget = (LV2UI_Widget)(uintptr_t)ui->windowId();
    }
    // Without a parent the host shows the UI through ui:showInterface.
    return ui;
}

// The editor is closed before hide destroys the top-level window it draws in. The display is
// closed only after the editor is gone, because hide and the editor's windows still use it.
Lv2Ui::~Lv2Ui()
{
    editor->close();
    hide();
    editor.reset();
    if (display)
        XCloseDisplay(display);
}

bool Lv2Ui::openDisplay()
{
    if (!display)
        display = XOpenDisplay(nullptr);
    return display != nullptr;
}

bool Lv2Ui::openIn(unsigned long parent)
{
    if (!editor->open((void*)(uintptr_t)parent))
        return false;
    int width, height;
    currentSize(width, height);
    // The hints go on the editor's own window, and the resize feature, if offered, tells the host
    // the size to give its window.
    hintSize(windowId(), width, height);
    if (resize)
        resize->ui_resize(resize->handle, width, height);
    return true;
}

void Lv2Ui::currentSize(int& width, int& height)
{
    EditorRect* rect = nullptr;
    width = height = 0;
    // Stays 0 by 0 when the editor has no rectangle.
    if (editor->getRect(&rect) && rect) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    }
}

bool Lv2Ui::resizeTo(int width, int height)
{
    // Three routes: our own top-level window is resized directly, an embedded editor asks the host
    // through ui:resize, and any other case fails.
    if (topLevel) {
        if (!openDisplay())
            return false;
        hintSize(topLevel, width, height);
        XResizeWindow(display, (Window)topLevel, (unsigned)width, (unsigned)height);
        XSync(display, False);
    } else if (resize) {
        if (resize->ui_resize(resize->handle, width, height) != 0)
            return false;
    } else {
        return false;  // the host sizes its window from the hints when it opens the UI again
    }
    // The editor's window is re-hinted after its container has changed size.
    hintSize(windowId(), width, height);
    return true;
}

unsigned long Lv2Ui::windowId() const
{
    CFrame* frame = editor->getFrame();
    return frame ? frame->getWindowId() : 0;
}

void Lv2Ui::hintSize(unsigned long window, int width, int height)
{
    // A window id of 0 means the editor has no frame yet, so there is nothing to hint.
    if (!window || !openDisplay())
        return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    // Minimum, maximum and base are all set to one size (800 by 600 gives 800..800 by 600..600),
    // so a window manager offers no manual resizing.
    hints->flags = PMinSize | PMaxSize | PBaseSize;
    hints->min_width = hints->max_width = hints->base_width = width;
    hints->min_height = hints->max_height = hints->base_height = height;
    XSetWMNormalHints(display, (Window)window, hints);
    XFree(hints);
    XSync(display, False);
}

void Lv2Ui::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    // Only the float protocol (format 0) with four bytes is read; any other event is ignored.
    if (format != 0 || size != sizeof(float) || !buffer)
        return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    const int index = link.portEvent(port, value);
    // Only parameter ports reach the editor; the level is read by the meter through the link.
    if (index >= 0)
        editor->setParameter(index, value);
}

bool Lv2Ui::closeRequested()
{
    bool close = false;
    // Drains every pending event, discarding the ones not meant for the top-level window; any
    // single delete message is enough to close.
    while (display && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.window == topLevel &&
            (unsigned long)event.xclient.data.l[0] == deleteAtom)
            close = true;
    }
    return close;
}

int Lv2Ui::idle()
{
    // A return of 1 tells the host that the UI was closed.
    if (topLevel && closeRequested()) {
        hide();
        return 1;
    }
    if (editor->isOpen())
        editor->idle();
    link.idle(getTickCount());
    return 0;
}

int Lv2Ui::show()
{
    // An editor already open, embedded or shown, counts as success.
    if (editor->isOpen())
        return 0;
    if (!openDisplay())
        return 1;
    int width, height;
    currentSize(width, height);
    const int screen = DefaultScreen(display);
    topLevel = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                   BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, (Window)topLevel, "Lustrana");
    // With WM_DELETE_WINDOW registered, the window manager sends a client message instead of
    // cutting the connection, and closeRequested picks that message up.
    deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom protocols[] = {(Atom)deleteAtom};
    XSetWMProtocols(display, (Window)topLevel, protocols, 1);
    hintSize(topLevel, width, height);
    XMapWindow(display, (Window)topLevel);
    XSync(display, False);
    // On failure the window is destroyed and topLevel is reset, so a later show can try again.
    if (!editor->open((void*)(uintptr_t)topLevel)) {
        XDestroyWindow(display, (Window)topLevel);
        XSync(display, False);
        topLevel = 0;
        return 1;
    }
    return 0;
}

int Lv2Ui::hide()
{
    // An editor inside the host's window stays open until the host destroys the UI.
    if (topLevel && display) {
        editor->close();
        XDestroyWindow(display, (Window)topLevel);
        XSync(display, False);
        // Once reset, idle stops looking for close requests and resizeTo goes through the host
        // again.
        topLevel = 0;
    }
    return 0;
}
