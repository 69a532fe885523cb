/*
 * Draws a dropdown control showing its current entry, and a popup list of its entries that the
 * frame draws and feeds input to as its overlay. A left press on the control opens the list
 * centered below it, or above when there is no room below; while it is open, the frame sends every
 * press and move to popupMouseDown and popupMouseMoved. Entries and submenus are parallel vectors
 * of equal length, with a null slot for a plain entry. A submenu, one level deep only, opens
 * beside its row as a second list that its parent draws and routes input to, and it invalidates
 * its own area rather than becoming the overlay. Choosing a plain entry closes the lists and
 * reports the index through beginEdit, setValue, notifyListener and endEdit.
 */
#include "toolkit/COptionMenu.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"
#include "toolkit/CTextLabel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPopupPadding = 4;     // above the first and below the last row
constexpr double kPopupSideRoom = 36;   // left and right of the widest text

// The list's font size is kept within 12 … 15: 10 becomes 12, 18 becomes 15.
double listFontSize(const CFontDesc& f) { return std::clamp(f.size, 12.0, 15.0); }

} // namespace

COptionMenu::COptionMenu(const CRect& rect, CControlListener* l, long t, CBitmap* background, CBitmap*, long s)
    : CControl(rect, l, t, background), style(s)
{
    (void)style;
}

COptionMenu::~COptionMenu()
{
    // An open child list is closed while its parent still exists, then this list stops being the
    // frame's overlay.
    closeSubmenu();
    if (popupOpen && frame && frame->getOverlay() == this)
        frame->setOverlay(nullptr);
    for (COptionMenu* submenu : submenus)
        delete submenu;
}

bool COptionMenu::addEntry(const char* text, long index)
{
    // An index of -1 or equal to the entry count appends; anything else beyond the end is refused.
    // A null text becomes an empty entry.
    if (index < -1 || index > (long)entries.size())
        return false;
    if (index == -1)
        index = (long)entries.size();
    entries.insert(entries.begin() + index, text ? text : "");
    // The null slot keeps submenus as long as entries and marks a plain entry.
    submenus.insert(submenus.begin() + index, nullptr);
    setDirty();
    return true;
}

bool COptionMenu::addSubmenu(const char* text, COptionMenu* submenu)
{
    // one level deep: a submenu's entries are plain
    const bool nested = parentMenu || (submenu && std::any_of(submenu->submenus.begin(), submenu->submenus.end(),
                                                              [](COptionMenu* m) { return m != nullptr; }));
    if (!submenu || submenu == this || submenu->parentMenu || nested || !addEntry(text))
        return false;
    // addEntry appended the row, so the last slot is its own.
    submenus.back() = submenu;
    submenu->parentMenu = this;
    return true;
}

COptionMenu* COptionMenu::getSubmenu(int index) const
{
    return index >= 0 && index < (int)submenus.size() ? submenus[index] : nullptr;
}

const char* COptionMenu::getEntry(int index) const
{
    return index >= 0 && index < (int)entries.size() ? entries[index].c_str() : nullptr;
}

void COptionMenu::setValue(float v)
{
    // The value is truncated to an entry index: 2.7 selects entry 2; a value out of range leaves
    // everything unchanged.
    float entry = std::trunc(v);
    if (!(entry >= 0.0f && entry < (float)entries.size()))  // also refuses NaN
        return;
    CControl::setValue(v);
    current.store((long)entry, std::memory_order_relaxed);
    setDirty();
}

bool COptionMenu::setCurrent(long index)
{
    if (index < 0 || index >= (long)entries.size())
        return false;
    current.store(index, std::memory_order_relaxed);
    setDirty();
    return true;
}

CRect COptionMenu::getDrawBounds() const
{
    return CTextLabel::textBounds(size);
}

void COptionMenu::draw(cairo_t* cr)
{
    if (bitmap)
        bitmap->draw(cr, size);
    if (backColor.alpha) {
        cairo_set_source_rgba(cr, backColor.red / 255.0, backColor.green / 255.0, backColor.blue / 255.0,
                              backColor.alpha / 255.0);
        cairo_rectangle(cr, size.left, size.top, size.width(), size.height());
        cairo_fill(cr);
    }
    if (frameColor.alpha) {
        cairo_set_source_rgba(cr, frameColor.red / 255.0, frameColor.green / 255.0, frameColor.blue / 255.0,
                              frameColor.alpha / 255.0);
        cairo_rectangle(cr, size.left + 0.5, size.top + 0.5, size.width() - 1, size.height() - 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // A current index with no entry gives null, and no text is drawn.
    if (const char* text = getEntry((int)getCurrent()))
        CTextLabel::drawString(cr, text, size, font, fontColor, align);
}

void COptionMenu::onMouseDown(const CPoint&, int buttons)
{
    // Only the left button opens the list, and never for an empty menu.
    if ((buttons & kLButton) && !entries.empty())
        openPopup();
}

double COptionMenu::rowHeight() const
{
    // A row is the list font's size plus 10, rounded: 12 gives 22, 15 gives 25.
    return std::round(listFontSize(font) + 10);
}

CPoint COptionMenu::popupSize() const
{
    // A one-pixel scratch surface exists only to measure the text at the list's font.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    cairo_select_font_face(cr, font.family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, listFontSize(font));
    double widest = 0;
    for (const std::string& e : entries) {
        cairo_text_extents_t te;
        cairo_text_extents(cr, e.c_str(), &te);
        widest = std::max(widest, te.x_advance);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // At least the control's width, else the widest text plus 36 on each side; the height for 3
    // rows of 23 is 3 × 23 + 8 = 77.
    return {std::ceil(std::max(size.width(), widest + 2 * kPopupSideRoom)),
            rowHeight() * entries.size() + 2 * kPopupPadding};
}

void COptionMenu::showPopup(double left, double top, double w, double h)
{
    const CRect bounds = frame->getViewSize();
    // Kept 2 units inside the frame: in a frame 0 … 500 a list 100 wide asked at 450 lands at 398.
    // The max pins a list wider than the frame to its left edge.
    left = std::clamp(left, bounds.left + 2, std::max(bounds.left + 2, bounds.right - 2 - w));
    top = std::clamp(top, bounds.top + 2, std::max(bounds.top + 2, bounds.bottom - 2 - h));
    popupRect = CRect(left, top, left + w, top + h);
    popupOpen = true;
    // Hover starts on the current row when it is marked, otherwise on none.
    hover = marksCurrent ? (int)getCurrent() : -1;
    if (parentMenu)  // drawn by the list that opened it
        frame->invalidate(popupArea());
    else
        frame->setOverlay(this);
}

CRect COptionMenu::popupArea() const
{
    // the shadow reaches 6 units up and left, 8 right and 10 down
    return CRect(popupRect.left - 6, popupRect.top - 6, popupRect.right + 8, popupRect.bottom + 10);
}

CRect COptionMenu::rowRect(int index) const
{
    // Rows are inset one unit from the list's border and start below the top padding.
    return CRect(popupRect.left + 1, popupRect.top + kPopupPadding + index * rowHeight(), popupRect.right - 1,
                 popupRect.top + kPopupPadding + (index + 1) * rowHeight());
}

void COptionMenu::openSubmenuOf(int index)
{
    COptionMenu* submenu = getSubmenu(index);
    if (!popupOpen || !frame || !submenu || submenu->entries.empty())
        return;
    // A move within the row of the open child does not reopen it.
    if (openSubmenu == submenu)
        return;
    closeSubmenu();
    hover = index;
    frame->invalidate(popupRect);
    // The child needs the frame before popupSize and showPopup.
    submenu->setFrame(frame);
    const CPoint extent = submenu->popupSize();
    const CRect row = rowRect(index);
    // beside the row, on the right if it fits there, else on the left
    double left = popupRect.right - 4;
    if (left + extent.h > frame->getViewSize().right - 2)
        left = popupRect.left + 4 - extent.h;
    openSubmenu = submenu;
    // Raised by the padding so the child's first row lines up with the parent's row.
    submenu->showPopup(left, row.top - kPopupPadding, extent.h, extent.v);
}

void COptionMenu::closeSubmenu()
{
    if (COptionMenu* submenu = openSubmenu) {
        // Cleared before the child closes, so its own clearing of this pointer finds it already
        // null.
        openSubmenu = nullptr;
        submenu->closePopup();
    }
}

void COptionMenu::openPopup()
{
    if (popupOpen || !frame)
        return;
    CPoint extent = popupSize();
    double w = extent.h, h = extent.v;
    // Centered on the control and 2 units below it, or 2 units above when it would pass the
    // frame's bottom.
    double left = std::round((size.left + size.right - w) / 2);
    double top = size.bottom + 2;
    if (top + h > frame->getViewSize().bottom)  // no room below: open above
        top = size.top - 2 - h;
    showPopup(left, top, w, h);
}

void COptionMenu::openPopupAt(const CPoint& where)
{
    if (popupOpen || !frame || entries.empty())
        return;
    CPoint extent = popupSize();
    // Its top-left corner at the pointer, rounded; showPopup keeps it inside the frame.
    showPopup(std::round(where.h), std::round(where.v), extent.h, extent.v);
}

void COptionMenu::closePopup()
{
    if (!popupOpen)
        return;
    // The child list closes before this one.
    closeSubmenu();
    popupOpen = false;
    hover = -1;
    // A child is drawn by its parent, so it repaints its own area; a root list leaves the overlay,
    // and setOverlay repaints its area.
    if (parentMenu) {
        if (parentMenu->openSubmenu == this)
            parentMenu->openSubmenu = nullptr;
        if (frame)
            frame->invalidate(popupArea());
    } else if (frame && frame->getOverlay() == this) {
        frame->setOverlay(nullptr);
    }
}

int COptionMenu::entryAt(const CPoint& where) const
{
    if (!popupOpen || !popupRect.pointInside(where))
        return -1;
    // Top 100, height 22 per row, pointer at 135: (135 − 104) / 22 = 1.4 gives row 1; the padding
    // bands give −1 or the row count, and both count as none.
    int row = (int)std::floor((where.v - popupRect.top - kPopupPadding) / rowHeight());
    return row >= 0 && row < (int)entries.size() ? row : -1;
}

void COptionMenu::popupMouseDown(const CPoint& where, int buttons)
{
    // The row is read before closing, since a closed list finds none; closing this root list
    // closes both.
    if (COptionMenu* submenu = openSubmenu; submenu && submenu->popupRect.pointInside(where)) {
        const int row = submenu->entryAt(where);
        closePopup();  // both lists
        if (row >= 0 && (buttons & kLButton))
            submenu->chooseEntry(row);
        return;
    }
    int row = entryAt(where);
    // A left press on a submenu's row opens the child and keeps this list open.
    if (row >= 0 && getSubmenu(row) && (buttons & kLButton)) {
        openSubmenuOf(row);
        return;
    }
    // Any other press closes the list; only a left press on a plain row also chooses it, and a
    // press outside just closes.
    closePopup();
    if (row >= 0 && (buttons & kLButton))
        chooseEntry(row);
}

void COptionMenu::popupMouseMoved(const CPoint& where)
{
    // Moves over the open child are its own.
    if (openSubmenu && openSubmenu->popupRect.pointInside(where)) {
        openSubmenu->popupMouseMoved(where);
        return;
    }
    int row = entryAt(where);
    // Moving off the list keeps the last highlighted row.
    if (row != hover && row >= 0) {
        hover = row;
        if (frame)
            frame->invalidate(popupRect);
    }
    if (row >= 0) {
        // Resting on a plain row closes an open child; resting on a submenu's row opens its child.
        if (getSubmenu(row))
            openSubmenuOf(row);
        else
            closeSubmenu();
    }
}

void COptionMenu::chooseEntry(int index)
{
    // A submenu's row opens a list and is never a value.
    if (index < 0 || index >= (int)entries.size() || getSubmenu(index))
        return;
    // The edit is bracketed so the listener's notification falls inside one begin and end edit.
    beginEdit();
    setValue((float)index);
    notifyListener();
    endEdit();
}

void COptionMenu::drawPopup(cairo_t* cr)
{
    if (!popupOpen)
        return;
    const CRect& r = popupRect;
    cairo_save(cr);
    // Four overlapping rectangles, shifted 3 right and 5 down and each 1 unit larger, darken
    // toward the list; the largest reaches 1 left and 9 below, inside popupArea's margins.
    for (int i = 4; i >= 1; i--) {  // soft drop shadow
        cairo_rectangle(cr, r.left - i + 3, r.top - i + 5, r.width() + 2 * i, r.height() + 2 * i);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.07);
        cairo_fill(cr);
    }
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    cairo_set_source_rgb(cr, 0.97, 0.95, 0.9);
    cairo_fill(cr);
    cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.35, 0.3, 0.22);
    cairo_stroke(cr);
    CFontDesc listFont = {font.family, listFontSize(font)};
    for (int i = 0; i < (int)entries.size(); i++) {
        const CRect row = rowRect(i);
        CColor text = {30, 26, 20, 255};
        if (i == hover) {
            cairo_rectangle(cr, row.left + 2, row.top, row.width() - 4, row.height());
            cairo_set_source_rgb(cr, 0.55, 0.38, 0.16);
            cairo_fill(cr);
            text = {255, 250, 240, 255};
        }
        // The dot marking the current row takes the row's text color, so it shows on the highlight
        // too.
        if (marksCurrent && i == (int)getCurrent()) {
            cairo_arc(cr, row.left + 14, (row.top + row.bottom) / 2, 3, 0, 2 * 3.14159265358979323846);
            cairo_set_source_rgba(cr, text.red / 255.0, text.green / 255.0, text.blue / 255.0, 1);
            cairo_fill(cr);
        }
        // Text starts 28 units in from the row's left, past the dot.
        CRect textBox(row.left + kPopupSideRoom - 8, row.top, row.right - 8, row.bottom);
        CTextLabel::drawString(cr, entries[i], textBox, listFont, text, kLeftText);
        if (submenus[i]) {  // an arrow at the right end of the row
            const double x = row.right - 14, y = (row.top + row.bottom) / 2;
            cairo_move_to(cr, x, y - 4);
            cairo_line_to(cr, x + 5, y);
            cairo_line_to(cr, x, y + 4);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, text.red / 255.0, text.green / 255.0, text.blue / 255.0, 1);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
    // The child list is drawn after its parent, over it, in the same cairo context.
    if (openSubmenu)
        openSubmenu->drawPopup(cr);
}
