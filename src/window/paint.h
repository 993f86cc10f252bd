// A scoped paint: makes a window the drawing target and puts the previous drawing state back when it
// ends; and the graphics primitives, in the target's coordinates, that applications draw with.
#pragma once
#include <cstdint>

#include "platform/machine/graphics.h"
#include "window/colours.h"
#include "window/target.h"

namespace kob::win {

using kob::gfx::ScreenHeight;
using kob::gfx::ScreenWidth;

// Origin, graphics view and text window (with their suppression) come back as they were when the paint
// was made, also when the window was null (then the target is left as it was). The pointer is left as
// the scope left it (a HiddenPointer, or a hide and show of its own, takes care of it).
class Paint {
public:
    explicit Paint(Window* window, TargetMode mode = TargetMode::Client);
    ~Paint();
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;

    // Another window becomes the target; the state put back at the end stays the first one.
    void retarget(Window* window, TargetMode mode = TargetMode::Client);

private:
    DrawingState saved_;
    TextWindowState savedText_;
};

// The pointer hidden while a scope draws, and shown again at its end when it was shown before.
class HiddenPointer {
public:
    HiddenPointer() : wasShown_(hidePointer()) {}
    ~HiddenPointer() { showPointerIf(wasShown_); }
    HiddenPointer(const HiddenPointer&) = delete;
    HiddenPointer& operator=(const HiddenPointer&) = delete;

private:
    bool wasShown_;
};

// Inclusive rectangles relative to the drawing origin, clipped to the graphics view. They draw also
// while graphics are suppressed (the view is then a dead corner): callers test graphicsSuppressed().
void fillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);
inline void fillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) {
    fillBox(x1, y1, x2, y2, paletteOf(colour));
}
void drawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);  // the outline
inline void drawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour) {
    drawBox(x1, y1, x2, y2, paletteOf(colour));
}
void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);

// The graphics screen set up again after a program had it: 640 x 400, sixteen colours, the palette
// given to the hardware once more, display on. Nothing is repainted here.
void reinitialiseScreen();
void displayOn();

}  // namespace kob::win
