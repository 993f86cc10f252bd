// Pointer position to window and control, the plain hit test, and the three pointer shapes.
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::win {

// The deepest window whose frame holds the screen point; the desktop when no child does.
// Hidden windows are not skipped.
Window* windowAtPoint(int32_t x, int32_t y);
// Newest control first; far edges inclusive at x + width and y + height.
Control* controlAtPoint(Window* window, int32_t x, int32_t y);
// Msg::Idle outside the frame, Msg::Pointer in the client area, Msg::FramePress on the frame.
Msg plainHitTest(const Window* window, int32_t x, int32_t y);

enum class CursorKind : uint8_t { Normal, Accept, Refuse };
struct HotSpot {
    int x, y;
};
HotSpot cursorHotSpot(CursorKind kind);  // (0, 0), (7, 7), (0, 0)

// Gives the 64-byte shape to the mouse driver and remembers it as current.
void setCursorShape(int hotX, int hotY, const uint8_t* shape64);
const uint8_t* currentCursorShape();
// One of the loaded shapes with its hot spot (always set; nothing when the pictures are not loaded).
void setCursor(CursorKind kind);
// Sets the shape only when it is not already current.
void setCursorIfChanged(CursorKind kind);
bool cursorIs(CursorKind kind);

}  // namespace kob::win
