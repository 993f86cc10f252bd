// The numbered drawing styles of controls (buttons, menu items, marks, rings, labels), the menu-colour
// bevel, the focus ring around a child window, and drawing a style under overlapping windows.
// Styles 0-15 use the button colour roles, 16-32 the same shapes in the menu roles; callers name a style
// by its number, so the numbers are part of the interface.
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::wm {

enum DrawStyle : int {
    StyleButtonRaised = 0,     // edge: reflection top-left, shadow bottom-right
    StyleButtonPressed = 1,
    StyleButtonEdge = 2,       // edge in one colour
    StyleButtonRing = 3,       // ring in the highlight colour (focus)
    StyleButtonMarkRing = 4,
    StyleButtonFill = 5,
    StyleButtonHighlightFill = 6,
    StyleButtonCheck = 7,
    StyleButtonBullet = 8,
    StyleButtonSmallCheck = 9,
    StyleButtonEraseEdge = 10,
    StyleButtonEraseRing = 11,
    StyleButtonEraseCheck = 12,
    StyleButtonEraseBullet = 13,
    StyleButtonEraseSmallCheck = 14,
    StyleButtonLabel = 15,
    StyleMenuRaised = 16,
    StyleMenuPressed = 17,
    StyleMenuEdge = 18,
    StyleMenuRing = 19,
    StyleMenuMarkRing = 20,
    StyleMenuFill = 21,
    StyleMenuHighlightFill = 22,
    StyleMenuCheck = 23,
    StyleMenuBullet = 24,
    StyleMenuSmallCheck = 25,
    StyleMenuEraseEdge = 26,
    StyleMenuEraseRing = 27,
    StyleMenuEraseCheck = 28,
    StyleMenuEraseBullet = 29,
    StyleMenuEraseSmallCheck = 30,
    StyleMenuLabel = 31,
    StyleMenuHighlightLabel = 32,
};

constexpr int DefaultColour = -1;  // the style's own colour from the colour roles

// Draws the style on the control through the current drawing offset. Graphics are skipped while drawing
// is suppressed; labels are written to the text layer even then. Nothing for a null control or a style
// above 32.
void drawStyle(const win::Control* control, int style, int colour);

// One-pixel bevel in menu colours through the drawing offset. A colour above 0 replaces the dark edge
// (the top-left edge when sunken, the bottom-right one when raised).
void menuBevel(int32_t left, int32_t top, int32_t right, int32_t bottom, bool sunken, int colour);

// The outline two pixels around the window's client rectangle, in its parent's coordinates.
void focusRing(const win::Window* window, int colour);

// Draws the style on the control only where no window lies over its owner (its children, siblings in
// front of the owner and of each of its ancestors).
void drawStyleOverlapped(const win::Control* control, int style, int colour);

}  // namespace kob::wm
