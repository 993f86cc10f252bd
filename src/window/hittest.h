// Pointer position to window and control, the plain hit test, and the three pointer shapes.
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::win {

// Where on a window a point lies: the answer of the plain and the decorated hit tests.
enum class Hit : uint8_t {
    Nothing,            // outside the frame
    Client,             // the client area
    Frame,              // a plain frame outside the client area
    ResizeTopLeft,      // the decorated frame's resize corners
    ResizeBottomLeft,
    ResizeTopRight,
    ResizeBottomRight,
    Move,               // the border or the title bar
    SystemMenu,         // the system box or a minimised picture
    Maximise,           // the maximise button, or a double click on the title bar
    Minimise,           // the minimise button, or a double click on a minimised picture
};

// The pointer message sent for a hit: Idle, Pointer, FramePress, the Resize* corners, MoveArea,
// SystemMenu, MaximiseButton, MinimiseButton.
Msg hitMessage(Hit hit);

// The deepest window whose frame holds the screen point; the desktop when no child does.
// Hidden windows are not skipped.
Window* windowAtPoint(int32_t x, int32_t y);
// Newest control first; far edges inclusive at x + width and y + height.
Control* controlAtPoint(Window* window, int32_t x, int32_t y);
// Hit::Nothing outside the frame, Hit::Client in the client area, Hit::Frame on the frame.
Hit plainHitTest(const Window* window, int32_t x, int32_t y);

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
