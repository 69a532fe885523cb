/*
 * Reads back what an X window shows through XGetImage. It can copy the top-left area into a Cairo
 * RGB24 surface and write it as a PNG, read one pixel, or hash an area. It also finds a window's
 * single child and reports a window's size. Each pixel read keeps only the low 24 bits and frees
 * the XImage before it returns.
 */
#include "tests/support/window_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <filesystem>

bool writeWindowPng(Display* display, unsigned long window, int width, int height, const std::string& path)
{
    XImage* image = XGetImage(display, (Window)window, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = (uint32_t)XGetPixel(image, x, y) & 0xFFFFFF;
    cairo_surface_mark_dirty(s);
    XDestroyImage(image);
    // Creates the PNG's parent directories first, so a path into a new artefacts folder can be
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

uint32_t windowPixel(Display* display, unsigned long window, int x, int y)
{
    XImage* image = XGetImage(display, (Window)window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const uint32_t p = (uint32_t)XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

uint64_t windowAreaSum(Display* display, unsigned long window, int x, int y, int width, int height)
{
    XImage* image = XGetImage(display, (Window)window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    uint64_t sum = 0;
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++)
            sum = sum * 31 + (XGetPixel(image, i, j) & 0xFFFFFF);
    XDestroyImage(image);
    return sum;
}

unsigned long onlyChild(Display* display, unsigned long window)
{
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, (Window)window, &root, &up, &children, &count);
    // No child and several children both give 0. The list is freed whenever XQueryTree allocated
    // one.
    const Window child = count == 1 ? children[0] : 0;
    if (children)
        XFree(children);
    return child;
}

std::pair<int, int> windowSize(Display* display, unsigned long window)
{
    Window root;
    int x, y;
    unsigned int width = 0, height = 0, border, depth;
    XGetGeometry(display, (Window)window, &root, &x, &y, &width, &height, &border, &depth);
    return {(int)width, (int)height};
}
