// The frame operation: frame rectangle, plain border, and the text cells cleared under wide borders.
#include <algorithm>
#include <string>

#include "platform/machine/graphics.h"
#include "platform/machine/textlayer.h"
#include "window/frame.h"
#include "window/hooks.h"
#include "window/target.h"
#include "window/textout.h"

namespace kob::win {

namespace {

int32_t floorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && (a < 0)); }

// Keeps an outline's shape on the screen while giving the graphics services small numbers: an edge
// beyond the screen stays one pixel beyond it.
int clampX(int32_t x) { return std::clamp<int32_t>(x, -1, kob::gfx::ScreenWidth); }
int clampY(int32_t y) { return std::clamp<int32_t>(y, -1, kob::gfx::ScreenHeight); }

void spaces(int32_t left, int32_t right, int32_t row) {
    if (row < 0 || row >= 25) return;
    left = std::max(left, -1);
    right = std::min(right, 80);
    if (left > right) return;
    const std::string blank(static_cast<size_t>(right - left + 1), ' ');
    writeText(left, row, blank.c_str(), static_cast<int32_t>(blank.size()));
}

}  // namespace

void clearBorderCells(const Window* w, int32_t ox, int32_t oy) {
    const int32_t fl = ox + w->frameX, ft = oy + w->frameY;
    const int32_t fr = fl + w->frameWidth - 1, fb = ft + w->frameHeight - 1;
    const int32_t cl = ox + w->x, ct = oy + w->y;
    const int32_t left = floorDiv(fl, 8), right = floorDiv(fr, 8);
    const int32_t top = floorDiv(ft, 16), bottom = floorDiv(fb, 16);
    const int32_t nc = text::columnOf(cl - 1) - text::columnOf(fl) + 1;
    const int32_t nr = text::rowOf(ct - 1) - text::rowOf(ft) + 1;
    const int32_t firstRow = std::max(top, -1), lastRow = std::min(bottom, 25);
    for (int32_t i = 0; i < nr && (i <= 24 - top || i <= bottom); ++i) {
        spaces(left, right, top + i);
        spaces(left, right, bottom - i);
    }
    for (int32_t row = firstRow; row <= std::min(bottom - 1, lastRow); ++row) {
        if (nc <= 0) break;
        spaces(left, left + nc - 1, row);
        spaces(right - nc + 1, right, row);
    }
}

void frameOperation(Window* w, uint16_t code, int32_t ox, int32_t oy) {
    if (!w) return;
    const int32_t savedX = originX(), savedY = originY();
    setOrigin(0, 0);
    // Codes that only compute draw nothing, so they leave the caller's text window alone.
    const bool computeOnly = code == FrameGeometry || code == FrameCompute;
    if (!computeOnly) {
        const Rect v = target().view;
        setTextWindow(text::columnOf(v.left) + 1, text::rowOf(v.top) + 1, text::columnOf(v.right) + 1,
            text::rowOf(v.bottom) + 1);
    }
    alignToGrid(w->grid, w->x, w->y, w->width, w->height);

    const bool decorated = w->has(WindowFlag::Decorated);
    const FrameProc decoratedFrame = windowSystemServices().frame;
    if (decorated && decoratedFrame) {
        decoratedFrame(w, code, ox, oy);
    } else {
        w->frameX = w->x - w->border;
        w->frameY = w->y - w->border;
        w->frameWidth = w->width + 2 * w->border;
        w->frameHeight = w->height + 2 * w->border;
    }
    if (computeOnly || w->has(WindowFlag::Hidden)) {
        setOrigin(savedX, savedY);
        return;
    }
    if (!decorated && w->foreColour != -1 && code != FrameTextOnly) {
        const bool shown = hidePointer();
        for (int32_t i = 0; i < w->border && !graphicsSuppressed(); ++i) {
            const int32_t x1 = ox + w->frameX + i, y1 = oy + w->frameY + i;
            const int32_t x2 = ox + w->frameX + w->frameWidth - 1 - i;
            const int32_t y2 = oy + w->frameY + w->frameHeight - 1 - i;
            if (x1 > x2 || y1 > y2) break;
            kob::gfx::box(clampX(x1), clampY(y1), clampX(x2), clampY(y2), w->foreColour);
        }
        showPointerIf(shown);
    }
    if (w->border >= 2) clearBorderCells(w, ox, oy);
    setOrigin(savedX, savedY);
}

}  // namespace kob::win
