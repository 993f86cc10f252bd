// Outline move and resize: an inverted rectangle on the screen follows the pointer or the arrow keys,
// and the window takes the outline's place when the button is released or ESC / RETURN is pressed.
#include "wm/moveresize.h"

#include <algorithm>

#include "platform/machine/graphics.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "window/target.h"
#include "wm/wait.h"

namespace kob::wm {

using win::Msg;
using win::Window;

namespace {

void invert(const Rect& r) { gfx::invertBox(r.left, r.top, r.right, r.bottom); }

win::Point cornerOf(const Rect& r, Msg code) {
    switch (code) {
    case Msg::ResizeTopLeft: return {r.left, r.top};
    case Msg::ResizeBottomLeft: return {r.left, r.bottom};
    case Msg::ResizeTopRight: return {r.right, r.top};
    default: return {r.right, r.bottom};
    }
}

// The outline with its dragged corner at p, never narrower or lower than the minimum.
Rect withCorner(Rect r, Msg code, win::Point p, int32_t minWidth, int32_t minHeight) {
    const bool left = code == Msg::ResizeTopLeft || code == Msg::ResizeBottomLeft;
    const bool top = code == Msg::ResizeTopLeft || code == Msg::ResizeTopRight;
    if (left) r.left = std::min(p.x, r.right - minWidth);
    else r.right = std::max(p.x, r.left + minWidth);
    if (top) r.top = std::min(p.y, r.bottom - minHeight);
    else r.bottom = std::max(p.y, r.top + minHeight);
    return r;
}

int32_t stepFor(uint8_t shift) {
    if (shift & ShiftCtrl) return 1;
    if (shift & ShiftShift) return 32;
    return 16;
}

}  // namespace

void moveResizeOutline(Window* w, const win::Message& start) {
    if (!w || !w->parent) return;
    const Msg code = start.code;
    const bool resize = code != Msg::MoveArea;
    const bool shown = win::hidePointer();
    const bool keyboard = start.buttons == 0;
    const win::Point o = win::absoluteOrigin(w);
    const int32_t savedX = win::originX(), savedY = win::originY();
    win::setOrigin(0, 0);

    Rect outline = win::frameRect(*w).translated(o.x, o.y);
    const int32_t leftDiff = w->x - w->frameX, topDiff = w->y - w->frameY;
    const int32_t widthDiff = w->frameWidth - w->width, heightDiff = w->frameHeight - w->height;
    const int32_t minWidth = w->minWidth, minHeight = w->minHeight;
    // The loop yields: another task may destroy the window meanwhile.
    const win::WindowRef ref(w);
    invert(outline);

    win::Point pos{0, 0};
    if (keyboard) {
        if (resize) pos = cornerOf(outline, code);
    } else {
        // From the press that started it: the pointer may have moved on while the frame's hit test
        // waited to tell a double click, and that motion belongs to the move.
        pos = {start.x, start.y};
    }
    win::Point previous = pos;
    for (;;) {
        if (keyboard) {
            const KeyWord scan = kbd::readKey(kbd::ReadMode::Scan);
            const uint8_t shift = kbd::shiftState();
            if (scan == NoKey) continue;
            if (scan == ScanEsc || scan == ScanReturn) break;
            const int32_t step = stepFor(shift);
            switch (scan) {
            case ScanUp: pos.y -= step; break;
            case ScanDown: pos.y += step; break;
            case ScanLeft: pos.x -= step; break;
            case ScanRight: pos.x += step; break;
            default: continue;
            }
        } else {
            const mouse::State st = mouse::read();
            if (st.buttons == 0) break;
            pos = {st.x, st.y};
        }
        if (!resize) {
            if (pos != previous) {
                invert(outline);
                outline = outline.translated(pos.x - previous.x, pos.y - previous.y);
                invert(outline);
            }
        } else {
            const Rect next = withCorner(outline, code, pos, minWidth, minHeight);
            if (next != outline) {
                invert(outline);
                outline = next;
                invert(outline);
            }
        }
        previous = pos;
        if (!keyboard) idlePass();
    }
    invert(outline);
    win::setOrigin(savedX, savedY);

    const int32_t x = outline.left - o.x + leftDiff, y = outline.top - o.y + topDiff;
    w = ref.get();
    if (w && resize)
        win::moveResize(w, x, y, outline.width() - widthDiff, outline.height() - heightDiff, Msg::Resized);
    else if (w)
        win::moveResize(w, x, y, w->width, w->height, Msg::Moved);
    win::showPointerIf(shown);
}

}  // namespace kob::wm
