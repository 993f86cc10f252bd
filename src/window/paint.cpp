// The scoped paint and the target-relative graphics primitives.
#include "window/paint.h"

#include "platform/machine/mouse.h"

namespace kob::win {

Paint::Paint(Window* window, TargetMode mode) {
    saveDrawingState(saved_);
    savedText_ = saveTextWindow();
    setTarget(window, mode);
}

Paint::~Paint() {
    restoreTextWindow(savedText_);
    // The pointer stays as the scope left it: hiding and showing it pair up on their own, and a scope
    // may end after the pointer was shown again on purpose.
    DrawingState back = saved_;
    back.pointerShown = kob::mouse::query() == 1;
    restoreDrawingState(back);
}

void Paint::retarget(Window* window, TargetMode mode) { setTarget(window, mode); }

void fillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    kob::gfx::fillBox(originX() + x1, originY() + y1, originX() + x2, originY() + y2, colour);
}

void drawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    kob::gfx::box(originX() + x1, originY() + y1, originX() + x2, originY() + y2, colour);
}

void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    kob::gfx::line(originX() + x1, originY() + y1, originX() + x2, originY() + y2, colour);
}

void reinitialiseScreen() {
    kob::gfx::screenMode(3, 1, 0, 1);
    kob::gfx::sixteenColourOn();
    for (int i = 0; i < 16; ++i) {
        const kob::gfx::Rgb c = kob::gfx::palette(i);
        kob::gfx::setPalette(i, c.red, c.green, c.blue);
    }
}

void displayOn() { kob::gfx::displayOn(); }

}  // namespace kob::win
