// Pop-up menus: a window whose controls are the items (16 pixels high, columns of 20), drawn with the
// menu styles and run by one engine for the system menu, the pull-down menus and the quit dialog.
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::wm {

// Item flags (the control's flags word).
enum ItemFlag : uint16_t {
    ItemChecked = 0x01,      // large check mark
    ItemHighlighted = 0x02,  // label in highlight text with a highlight ring
    ItemLabel = 0x04,        // the item has a label
};

// Menu modes, combined by the caller.
enum MenuMode : int {
    MenuVertical = 0x01,       // up/down one item with wrap, left/right 20 items
    MenuHorizontal = 0x02,     // left/right one item with wrap, up/down 20 items
    MenuLeaveSideways = 0x04,  // the 20-item direction ends the menu, the key word left at the arrow
};

constexpr int32_t MenuItemHeight = 16;
constexpr int MenuColumnItems = 20;

// Makes `count` items of the given width; the window becomes item width + 2 wide, and a new column
// starts every 20 items. 0, or -1 when a control could not be made (those made so far stay).
int createMenuItems(win::Window* menu, int32_t itemWidth, int count);
void drawMenu(win::Window* menu);
// The chosen item's index (1-based), or 0 for none. markIndex: the item shown with the small check
// (0 or -1 for none). The shared key word keeps the last key read.
int runMenu(win::Window* menu, int mode, int markIndex);
// Hides and destroys the menu, repainting its parent where it lay.
void closeMenu(win::Window* menu);

}  // namespace kob::wm
