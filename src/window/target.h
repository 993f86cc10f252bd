// The drawing target: one global origin, graphics view and text window that every drawing routine
// works through, the setters with their clamping and suppression, and save/restore of the state.
// While the screen record is Hidden (another program owns the screen) no view change reaches the
// graphics services and both suppressed flags stay set.
#pragma once
#include <cstdint>

#include "base/rect.h"

namespace kob::win {

struct Window;

enum class TargetMode : int {
    Client = 0,        // the client area
    FrameColumns = 1,  // the frame, widened to whole 8-pixel columns
    FrameCells = 2,    // the frame, widened to whole text cells
};

struct Point {
    int32_t x = 0, y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct DrawTarget {
    int32_t originX = 0, originY = 0;   // screen position of the target's client coordinate (0, 0)
    Rect view{0, 0, 639, 399};          // the graphics view as the graphics services took it
    bool graphicsSuppressed = false;    // nothing is drawn while set
    Rect textWindow{1, 1, 80, 25};      // 1-based cells
    bool textSuppressed = false;        // no text output while set
};

// Saved on the caller's stack; the text window is not part of it.
struct DrawingState {
    int32_t originX = 0, originY = 0;
    Rect view;
    bool graphicsSuppressed = false;  // an empty view is restored as empty
    bool pointerShown = false;
};

const DrawTarget& target();
inline int32_t originX() { return target().originX; }
inline int32_t originY() { return target().originY; }
inline bool graphicsSuppressed() { return target().graphicsSuppressed; }
inline bool textSuppressed() { return target().textSuppressed; }
void setOrigin(int32_t x, int32_t y);
// Back to the start values (screen view, full text window, origin 0), for the window system's start.
void resetTarget();

// Screen position of the origin of the window's parent's client coordinates (scroll included).
Point absoluteOrigin(const Window* window);
// The same without the scroll origins.
Point absolutePosition(const Window* window);

void setTarget(Window* window, TargetMode mode);
void setGraphicsView(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
inline void setGraphicsView(const Rect& r) { setGraphicsView(r.left, r.top, r.right, r.bottom); }
void setTextWindow(int32_t left, int32_t top, int32_t right, int32_t bottom);

void saveDrawingState(DrawingState& saved);
void restoreDrawingState(const DrawingState& saved);

// The text window with its suppression, for those that put it back as well (a scoped paint).
struct TextWindowState {
    Rect window{1, 1, 80, 25};
    bool suppressed = false;
};
TextWindowState saveTextWindow();
// Sets the saved window again only when it differs from the current one.
void restoreTextWindow(const TextWindowState& saved);

// Pointer helpers shared by the painting code: hide when shown, and put it back as it was.
bool hidePointer();               // true when the pointer was shown
void showPointerIf(bool wasShown);

}  // namespace kob::win
