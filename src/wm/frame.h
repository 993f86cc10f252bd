// The decorated frame: geometry, painting on the graphics and text layers, the pressed-part feedback,
// and the hit test that turns a pointer position into a window-manager message.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "window/hittest.h"
#include "window/messages.h"
#include "window/window.h"

namespace kob::wm {

// The parts of a decorated frame, all in the coordinates of the window's parent's client area plus the
// given origin (absolute screen pixels when the origin is absoluteOrigin(window)).
struct FrameParts {
    Rect frame;
    bool titled = false;       // not ThinFrame
    Rect titleBar;             // empty without a title bar
    bool hasSystemBox = false;
    Rect systemBox;
    bool hasMinimise = false, hasMaximise = false;
    Rect minimiseButton, maximiseButton;
    Rect titleArea;            // the free part of the title bar
    int32_t titleAreaWidth = 0;  // N of the title cut
};

FrameParts frameParts(const win::Window& window, int32_t originX, int32_t originY);

// The frame rectangle for the window's client rectangle (what the frame procedure stores).
Rect frameFor(const win::Window& window);

// On the front path: the window and each ancestor is the front child of its parent.
bool isActive(const win::Window* window);

// The decorated frame procedure (the window system's services, servicesForWindowSystem). Always returns 0.
int frameProcedure(win::Window* window, uint16_t frameCode, int32_t originX, int32_t originY);

enum class BevelLook : int { Raised = 1, Sunken = 2 };
// One-pixel bevel in the frame colours last loaded (absolute coordinates); filled with the face colour
// first when asked. Nothing while drawing is suppressed.
void frameBevel(int32_t left, int32_t top, int32_t right, int32_t bottom, BevelLook look, bool fill);

// Draws a pressed-part feedback code (42-49) with the whole screen as drawing target.
void drawFramePart(win::Window* window, uint16_t frameCode);

// The decorated hit test (pointer in absolute screen pixels): a Resize* corner, Move, SystemMenu,
// Maximise, Minimise, Client or Nothing.
win::Hit frameHitTest(win::Window* window, int32_t x, int32_t y);

}  // namespace kob::wm
