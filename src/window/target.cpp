// The drawing target: origin, graphics view and text window, with the clamping and suppression
// rules every drawing routine relies on.
#include <algorithm>

#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/records.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::win {

namespace {

DrawTarget g_target;

constexpr int32_t LastX = kob::gfx::ScreenWidth - 1;
constexpr int32_t LastY = kob::gfx::ScreenHeight - 1;

Point originSum(const Window* w, bool withScroll) {
    Point p;
    const Window* const screen = screenRecord();
    for (const Window* a = w ? w->parent : nullptr; a && a != screen && a->parent != a; a = a->parent) {
        p.x += a->x - (withScroll ? a->scrollX : 0);
        p.y += a->y - (withScroll ? a->scrollY : 0);
    }
    return p;
}

}  // namespace

const DrawTarget& target() { return g_target; }

void setOrigin(int32_t x, int32_t y) {
    g_target.originX = x;
    g_target.originY = y;
}

void resetTarget() {
    g_target = DrawTarget{};
    kob::gfx::setView(0, 0, LastX, LastY);
    const kob::gfx::View v = kob::gfx::view();
    g_target.view = Rect{v.x1, v.y1, v.x2, v.y2};
}

Point absoluteOrigin(const Window* w) { return originSum(w, true); }
Point absolutePosition(const Window* w) { return originSum(w, false); }

void setTarget(Window* w, TargetMode mode) {
    if (!w) return;
    const Point o = absoluteOrigin(w);
    const Rect r = mode == TargetMode::Client ? clientRect(*w).translated(o.x, o.y)
                                              : frameRect(*w).translated(o.x, o.y);
    setOrigin(r.left - w->scrollX, r.top - w->scrollY);

    Rect k = Rect{0, 0, LastX, LastY}.intersected(r);
    const Window* const screen = screenRecord();
    for (const Window* a = w->parent; a && a != screen && a->parent != a; a = a->parent) {
        const Point ao = absoluteOrigin(a);
        k = k.intersected(clientRect(*a).translated(ao.x, ao.y));
    }
    // Widening an empty clip could make it whole again: a window just beyond its parent's client
    // edge, within the same column or row, would get that column or row.
    const bool empty = k.isEmpty();
    if (mode != TargetMode::Client && !empty) {
        k.left = k.left / text::CellWidth * text::CellWidth;
        k.right = (k.right + text::CellWidth) / text::CellWidth * text::CellWidth - 1;
    }
    if (mode == TargetMode::FrameCells && !empty) {
        k.top = k.top / text::CellHeight * text::CellHeight;
        k.bottom = (k.bottom + text::CellHeight) / text::CellHeight * text::CellHeight - 1;
    }
    setTextWindow(text::columnOf(k.left + 15), text::rowOf(k.top + 31), text::columnOf(k.right + 1),
        text::rowOf(k.bottom + 1));
    setGraphicsView(k);
}

void setGraphicsView(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (detail::screenHidden()) {
        g_target.graphicsSuppressed = true;
        return;
    }
    // Empty before the clamp counts too: the clip of a window beyond a screen edge, such as
    // 700..639, would clamp to one live column at that edge.
    bool suppressed = (x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 > LastX && x2 > LastX) ||
                      (y1 > LastY && y2 > LastY) || x1 > x2 || y1 > y2;
    x1 = std::clamp(x1, 0, LastX);
    x2 = std::clamp(x2, 0, LastX);
    y1 = std::clamp(y1, 0, LastY);
    y2 = std::clamp(y2, 0, LastY);
    if (x1 > x2 || y1 > y2) {
        suppressed = true;
        x1 = x2;
        y1 = y2;
    }
    if (x1 == x2 && y1 == y2) suppressed = true;
    // The graphics services want a view at least two pixels wide and high.
    if (x1 == x2) {
        if (x2 > 1) x1 = x2 - 1;
        else x2 = x1 + 1;
    }
    if (y1 == y2) {
        if (y2 > 1) y1 = y2 - 1;
        else y2 = y1 + 1;
    }
    g_target.graphicsSuppressed = suppressed;
    kob::gfx::setView(x1, y1, x2, y2);
    const kob::gfx::View v = kob::gfx::view();
    g_target.view = Rect{v.x1, v.y1, v.x2, v.y2};
}

void setTextWindow(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (detail::screenHidden()) {
        g_target.textSuppressed = true;
        return;
    }
    using kob::text::Columns;
    using kob::text::Rows;
    bool suppressed = right <= 0 || bottom <= 0 || left > Columns || top > Rows;
    left = std::clamp(left, 1, Columns);
    right = std::clamp(right, 1, Columns);
    top = std::clamp(top, 1, Rows);
    bottom = std::clamp(bottom, 1, Rows);
    // A window of one cell or less counts as empty.
    if (right < left || bottom < top || (top == bottom && right <= left)) suppressed = true;
    g_target.textSuppressed = suppressed;
    g_target.textWindow = Rect{left, top, right, bottom};
    if (left <= right && top <= bottom) kob::text::setWindow(left, top, right, bottom);
}

TextWindowState saveTextWindow() { return {g_target.textWindow, g_target.textSuppressed}; }

void restoreTextWindow(const TextWindowState& saved) {
    if (g_target.textWindow == saved.window && g_target.textSuppressed == saved.suppressed) return;
    const Rect& r = saved.window;
    setTextWindow(r.left, r.top, r.right, r.bottom);
    if (saved.suppressed) g_target.textSuppressed = true;
}

bool hidePointer() {
    if (kob::mouse::query() != 1) return false;
    kob::mouse::hide();
    return true;
}

void showPointerIf(bool wasShown) {
    if (wasShown && kob::mouse::query() == 0) kob::mouse::show();
}

void saveDrawingState(DrawingState& saved) {
    saved.originX = g_target.originX;
    saved.originY = g_target.originY;
    saved.view = g_target.view;
    saved.graphicsSuppressed = g_target.graphicsSuppressed;
    saved.pointerShown = kob::mouse::query() == 1;
}

void restoreDrawingState(const DrawingState& saved) {
    setGraphicsView(saved.view);
    // An empty view comes back empty, not as the two-pixel view it was stored as.
    if (saved.graphicsSuppressed) g_target.graphicsSuppressed = true;
    const int shown = kob::mouse::query();
    if (saved.pointerShown && shown == 0) kob::mouse::show();
    if (!saved.pointerShown && shown == 1) kob::mouse::hide();
    setOrigin(saved.originX, saved.originY);
}

}  // namespace kob::win
