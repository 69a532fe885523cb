/*
 * Keeps the editor's picture in one ARGB32 cairo surface sized from the unit rectangle times the
 * scale and, when a parent window is given, an X11 child window of the same pixels. Mouse and
 * wheel calls turn window pixels into units and go to the open overlay first, then to the control
 * holding the mouse, the context menu on a right click, or the topmost control hit. Repaints
 * collect in pending as unit rectangles; redraw adds the controls that need drawing, rounds each
 * area out to whole pixels, paints it through drawArea and uploads it. idle is what reads the
 * window's events and triggers these repaints.
 */
#include "toolkit/CFrame.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CControl.h"
#include "toolkit/COptionMenu.h"
#include "toolkit/MappedImage.h"
#include "toolkit/X11Window.h"

#include <cmath>
#include <cstdint>

namespace {

// Thirteen small areas, say, are united into one rectangle and painted once instead of thirteen
// times.
constexpr size_t kMaxAreas = 12;  // beyond this many separate areas, repaint their union

// The window's pixels (12 MB at 200 %) are mapped for the surface alone and unmapped with
// it, so closing an editor gives them back to the system; from the heap, the allocator
// would keep them for the next open.
cairo_surface_t* createPixels(int w, int h)
{
    return createMappedImage(CAIRO_FORMAT_ARGB32, w, h);
}

} // namespace

// A scale that is zero, negative, NaN or infinite falls back to 1.
CFrame::CFrame(const CRect& rect, void* parentWindow, VSTGUIEditorInterface* e, double s)
    : size(rect), editor(e), scale(s > 0 && std::isfinite(s) ? s : 1.0)
{
    pixelWidth = pixelsOf(rect.width(), scale);
    pixelHeight = pixelsOf(rect.height(), scale);
    // At scale 1.5 a 500 × 300 unit frame gets a 750 × 450 pixel surface.
    surface = createPixels(pixelWidth, pixelHeight);
    // On failure no window is opened and wantedWindow stays false; isValid still reports false
    // through the surface's status.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return;
    if (parentWindow)
        window = X11Window::create((unsigned long)(uintptr_t)parentWindow, pixelWidth, pixelHeight);
    // Recorded so isValid can tell a failed window creation (window still null) from a headless
    // frame.
    wantedWindow = parentWindow != nullptr;
    // The whole frame is queued so the first redraw paints everything.
    pending.push_back(size);
}

int CFrame::pixelsOf(double units, double scale)
{
    // Rounded to the nearest pixel and never below 1: 333 units at 1.25 give 416, 0.2 units at 1
    // give 1.
    return std::max(1, (int)std::lround(units * scale));
}

bool CFrame::setScale(double newScale)
{
    // The negated comparison also turns away NaN.
    if (!(newScale > 0) || !std::isfinite(newScale) || !surface)
        return false;
    int w = pixelsOf(size.width(), newScale), h = pixelsOf(size.height(), newScale);
    // The new surface is made before the old one is destroyed, so a failure leaves the frame
    // exactly as it was.
    cairo_surface_t* fresh = createPixels(w, h);
    if (cairo_surface_status(fresh) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(fresh);
        return false;
    }
    cairo_surface_destroy(surface);
    surface = fresh;
    scale = newScale;
    pixelWidth = w;
    pixelHeight = h;
    if (window)
        window->resize(w, h);
    if (overlay)  // laid out for the old size
        overlay->closePopup();
    // The fresh surface holds nothing yet, so any queued areas are replaced by the whole frame.
    pending.assign(1, size);
    return true;
}

CFrame::~CFrame()
{
    // Cleared first so that a menu destroyed below, which clears the overlay only when it is the
    // overlay, leaves the frame alone.
    overlay = nullptr;
    delete contextMenu;
    contextMenu = nullptr;
    if (mouseOwner)  // closed in the middle of a drag: the host still gets its end-edit
        mouseOwner->abortGesture();
    mouseOwner = nullptr;
    // Deleted from the top of the drawing order down, each detached first so a COptionMenu's
    // destructor, which checks its frame, finds none.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        (*it)->setFrame(nullptr);
        delete *it;
    }
    views.clear();
    if (background)
        background->forget();
    delete window;
    if (surface)
        cairo_surface_destroy(surface);
}

bool CFrame::isValid() const
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return false;
    return !wantedWindow || window != nullptr;
}

unsigned long CFrame::getWindowId() const
{
    return window ? window->getWindowId() : 0;
}

int CFrame::getConnectionNumber() const
{
    return window ? window->connectionNumber() : -1;
}

void CFrame::setBackground(CBitmap* bitmap)
{
    // Remembered before the old one is forgotten, so setting the same bitmap again cannot drop its
    // last reference and delete it.
    if (bitmap)
        bitmap->remember();
    if (background)
        background->forget();
    background = bitmap;
    invalidate(size);
}

bool CFrame::addView(CControl* control)
{
    if (!control)
        return false;
    // The new control is dirty, so the next redraw draws it; appended last, it draws on top and is
    // hit first.
    control->setFrame(this);
    control->setDirty();
    views.push_back(control);
    return true;
}

CControl* CFrame::getView(int index) const
{
    return index >= 0 && index < (int)views.size() ? views[index] : nullptr;
}

void CFrame::invalidate(const CRect& rect)
{
    // Clipped to the frame; an area wholly outside it is dropped.
    CRect r = rect.intersection(size);
    if (!r.isEmpty())
        pending.push_back(r);
}

void CFrame::invalidatePixels(const CRect& pixels)
{
    invalidate(toUnits(pixels));
}

void CFrame::setContextMenu(COptionMenu* menu)
{
    // Without this, setting the current menu again would delete the menu just set.
    if (menu == contextMenu)
        return;
    // An open context menu is closed first so the frame does not keep it as the overlay after it
    // is deleted.
    if (contextMenu && overlay == contextMenu)
        contextMenu->closePopup();
    delete contextMenu;
    contextMenu = menu;
    if (contextMenu)
        contextMenu->setFrame(this);
}

void CFrame::setOverlay(COptionMenu* menu)
{
    if (overlay == menu)
        return;
    // The old list and its shadow margins (6 left and up, 8 right, 10 down, as
    // COptionMenu::popupArea) are repainted.
    if (overlay)
        invalidate(CRect(overlay->getPopupRect().left - 6, overlay->getPopupRect().top - 6,
                         overlay->getPopupRect().right + 8, overlay->getPopupRect().bottom + 10));
    // The overlay is replaced before the previous list closes; a root list clears the overlay only
    // while it is still the overlay, so closing it cannot clear the new one.
    COptionMenu* previous = overlay;
    overlay = menu;
    if (previous && previous->isPopupOpen())
        previous->closePopup();
    if (overlay)
        invalidate(CRect(overlay->getPopupRect().left - 6, overlay->getPopupRect().top - 6,
                         overlay->getPopupRect().right + 8, overlay->getPopupRect().bottom + 10));
}

void CFrame::closeOverlay()
{
    if (overlay)
        overlay->closePopup();
}

void CFrame::mouseDown(const CPoint& pixel, int buttons)
{
    CPoint where = toUnits(pixel);
    // Kept for onWheel, whose host request carries no position.
    lastPointer = where;
    if (overlay) {  // the open list takes the click, inside or outside
        overlay->popupMouseDown(where, buttons);
        return;
    }
    // While a control holds the mouse, further presses are ignored until mouseUp.
    if (mouseOwner)
        return;
    // the controls take only the left button: a right click anywhere opens the context menu
    if ((buttons & kRButton) && !(buttons & kLButton) && contextMenu) {
        contextMenu->openPopupAt(where);
        return;
    }
    // Topmost first: the last added control that is hit takes the press and every move and the
    // release after it.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->hitTest(where)) {
            mouseOwner = *it;
            mouseOwner->onMouseDown(where, buttons);
            return;
        }
}

void CFrame::mouseMoved(const CPoint& pixel, int buttons)
{
    CPoint where = toUnits(pixel);
    lastPointer = where;
    if (overlay)
        overlay->popupMouseMoved(where);
    else if (mouseOwner)
        mouseOwner->onMouseMoved(where, buttons);
}

void CFrame::mouseUp(const CPoint& pixel, int buttons)
{
    CPoint where = toUnits(pixel);
    lastPointer = where;
    if (CControl* owner = mouseOwner) {
        // Released before the call, so the frame no longer routes input to it while onMouseUp
        // runs.
        mouseOwner = nullptr;
        owner->onMouseUp(where, buttons);
    }
}

bool CFrame::wheelAt(const CPoint& pixel, float distance)
{
    return wheelAtUnits(toUnits(pixel), distance);
}

bool CFrame::wheelAtUnits(const CPoint& where, float distance)
{
    lastPointer = where;
    // No wheel during an open list or a drag; false tells the caller the wheel was not used.
    if (overlay || mouseOwner)
        return false;
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->hitTest(where))
            return (*it)->onWheel(where, distance);
    return false;
}

void CFrame::idle()
{
    // Events first, so what they invalidate is painted in the same idle.
    if (window)
        window->dispatchEvents(*this);
    redraw();
}

void CFrame::redraw()
{
    if (!surface)
        return;
    std::vector<CRect> areas;
    // The swap empties pending, so areas invalidated while drawing wait for the next redraw.
    areas.swap(pending);
    for (CControl* v : views)
        if (v->needsRedraw())
            areas.push_back(v->getDrawBounds().intersection(size));
    if (areas.empty())
        return;
    if (areas.size() > kMaxAreas) {
        CRect all;
        for (const CRect& a : areas)
            all = all.united(a);
        areas.assign(1, all);
    }
    for (CControl* v : views)  // before drawing: a value set meanwhile is drawn next time
        if (v->needsRedraw())
            v->markDrawn();
    const CRect bounds(0, 0, pixelWidth, pixelHeight);
    for (CRect& a : areas) {  // to whole window pixels
        // Rounded outward so partly covered pixels are repainted: 10.3 … 20.7 units at 1.5 become
        // pixels 15 … 32.
        a = CRect(std::floor(a.left * scaleX()), std::floor(a.top * scaleY()), std::ceil(a.right * scaleX()),
                  std::ceil(a.bottom * scaleY()))
                .intersection(bounds);
        if (!a.isEmpty())
            drawArea(a);
    }
    // Cairo's drawing must reach the surface's memory before it is uploaded.
    cairo_surface_flush(surface);
    if (window)
        for (const CRect& a : areas)
            window->upload(surface, a);
}

void CFrame::drawArea(const CRect& pixels)
{
    cairo_t* cr = cairo_create(surface);
    // The clip keeps every draw below inside this area's pixels.
    cairo_rectangle(cr, pixels.left, pixels.top, pixels.width(), pixels.height());
    cairo_clip(cr);
    // the window's whole pixels hold the whole layout: per axis, the rounded size over the units
    cairo_scale(cr, scaleX(), scaleY());
    const CRect area = toUnits(pixels);
    // The background is drawn at the frame's full size each time; the clip limits it to the area.
    if (background)
        background->draw(cr, size);
    else {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    // Only controls whose draw bounds meet the area are drawn, each between save and restore so
    // its cairo state does not reach the next.
    for (CControl* v : views)
        if (v->getDrawBounds().intersects(area)) {
            cairo_save(cr);
            v->draw(cr);
            cairo_restore(cr);
        }
    // The open list is drawn last, over the controls.
    if (overlay)
        overlay->drawPopup(cr);
    cairo_destroy(cr);
}

bool CFrame::writePng(const char* path)
{
    if (!surface || !path)
        return false;
    // The whole frame is repainted so the file holds the complete picture, headless or not.
    invalidate(size);
    redraw();
    return cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
}
