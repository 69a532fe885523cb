// COptionMenu: shows the text of its current entry; a click opens the entry list as an
// overlay inside the frame, and a click on an entry chooses it (value = entry index). A menu
// with an empty rectangle shows nothing and serves as a context menu, opened at a point. The
// value follows the toolkit's rule: setValue(p) takes p and makes entry trunc(p) current only
// when that entry exists, and otherwise changes nothing.
//
// Submenus: an entry can open another menu beside the list (when the pointer rests on it or
// it is clicked) instead of being chosen. The submenu is drawn and fed by the list that
// opened it, which stays the frame's overlay; a choice in it goes to the submenu's own
// listener under the submenu's tag, and closes both lists. One level deep: a submenu's own
// entries are plain.
//
// Threads: entries are added on the UI thread before the menu is shown; setValue and
// setCurrent may come from any thread (atomics); the overlay lives on the UI thread.
#pragma once

#include "toolkit/CControl.h"

#include <string>
#include <vector>

class COptionMenu : public CControl {
public:
    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                CBitmap* backgroundWhenClicked = nullptr, long style = 0);
    ~COptionMenu() override;

    // Appends, or inserts at `index`; false when the index is out of range.
    bool addEntry(const char* text, long index = -1);
    // Appends an entry that opens `submenu` (owned from now on); false (and not owned) for a
    // null submenu, one that belongs to a list already or has submenus itself, or when this
    // menu is a submenu.
    bool addSubmenu(const char* text, COptionMenu* submenu);
    // The submenu of an entry, or null for a plain entry.
    COptionMenu* getSubmenu(int index) const;
    // The submenu open beside the list, or null. [UI thread]
    COptionMenu* getOpenSubmenu() const { return openSubmenu; }
    int getNbEntries() const { return (int)entries.size(); }
    const char* getEntry(int index) const;
    bool setCurrent(long index);
    long getCurrent() const { return current.load(std::memory_order_relaxed); }
    void setValue(float v) override;

    void setFont(const CFontDesc& f) { font = f; setDirty(); }
    void setFontColor(const CColor& c) { fontColor = c; setDirty(); }
    void setBackColor(const CColor& c) { backColor = c; setDirty(); }
    void setFrameColor(const CColor& c) { frameColor = c; setDirty(); }
    void setHoriAlign(CHoriTxtAlign a) { align = a; setDirty(); }
    // Whether the open list marks the current entry and starts with the pointer on it (the
    // default); a menu of actions, whose entries are done rather than held, marks none.
    void setMarksCurrent(bool marks) { marksCurrent = marks; }

    void draw(cairo_t* cr) override;
    CRect getDrawBounds() const override;
    void onMouseDown(const CPoint& where, int buttons) override;

    // The overlay. [UI thread]
    bool isPopupOpen() const { return popupOpen; }
    CRect getPopupRect() const { return popupRect; }
    void openPopup();
    // Opens the list with its top-left corner at `where` (units), kept inside the frame.
    void openPopupAt(const CPoint& where);
    void closePopup();
    void drawPopup(cairo_t* cr);
    void popupMouseDown(const CPoint& where, int buttons);
    void popupMouseMoved(const CPoint& where);
    // Chooses an entry as a click on it would (an entry with a submenu is not chosen: it
    // opens its submenu). [UI thread]
    void chooseEntry(int index);
    // Opens the submenu of an entry of the open list beside that entry's row. [UI thread]
    void openSubmenuOf(int index);
    // Entry row under `where` in the open overlay, or -1.
    int entryAt(const CPoint& where) const;

private:
    double rowHeight() const;
    // Width and height of the open list.
    CPoint popupSize() const;
    void showPopup(double left, double top, double w, double h);
    // The open list's area with its shadow, for repainting.
    CRect popupArea() const;
    CRect rowRect(int index) const;
    void closeSubmenu();

    std::vector<std::string> entries;       // entry texts, by index
    std::vector<COptionMenu*> submenus;     // by index: owned submenu, or null
    COptionMenu* parentMenu = nullptr;      // the list this one opens beside, for a submenu
    COptionMenu* openSubmenu = nullptr;     // the submenu open beside the list [UI thread]
    std::atomic<long> current{0};           // current entry
    long style;                             // kept for the toolkit's shape
    CFontDesc font = kNormalFont;           // face and size
    CColor fontColor = kBlackCColor;        // text
    CColor backColor = kTransparentCColor;  // fill behind the text
    CColor frameColor = kTransparentCColor; // one-pixel frame
    CHoriTxtAlign align = kCenterText;      // horizontal alignment
    bool popupOpen = false;                 // the overlay is shown [UI thread]
    CRect popupRect;                        // where the overlay is drawn
    int hover = -1;                         // entry under the pointer in the overlay
    bool marksCurrent = true;               // the list marks the current entry
};
