// Hit testing: the window and the control under a screen point, the plain hit test, pointer shapes.
#include "window/pictures.h"
#include "platform/machine/mouse.h"
#include "window/hittest.h"
#include "window/target.h"

namespace kob::win {

namespace {
const uint8_t* g_currentShape = nullptr;

kob::win::Pointer pictureFor(CursorKind kind) {
    switch (kind) {
    case CursorKind::Accept: return kob::win::Pointer::File;
    case CursorKind::Refuse: return kob::win::Pointer::Disable;
    case CursorKind::Normal: break;
    }
    return kob::win::Pointer::Arrow;
}
}  // namespace

Window* windowAtPoint(int32_t x, int32_t y) {
    Window* w = desktop();
    if (!w) return nullptr;
    int64_t px = x, py = y;
    for (;;) {
        px = px - w->x + w->scrollX;
        py = py - w->y + w->scrollY;
        Window* hit = nullptr;
        Window* const head = w->client;
        for (Window* c = head->next; c != head; c = c->next) {
            if (px >= c->frameX && px < int64_t(c->frameX) + c->frameWidth && py >= c->frameY &&
                py < int64_t(c->frameY) + c->frameHeight) {
                hit = c;
                break;
            }
        }
        if (!hit) return w;
        if (!clientRect(*hit).contains(static_cast<int32_t>(px), static_cast<int32_t>(py))) return hit;
        w = hit;
    }
}

Control* controlAtPoint(Window* w, int32_t x, int32_t y) {
    if (!w || !w->controls) return nullptr;
    const Point o = absoluteOrigin(w);
    const int64_t px = int64_t(x) - o.x, py = int64_t(y) - o.y;
    if (px < w->frameX || px > int64_t(w->frameX) + w->frameWidth - 1 || py < w->frameY ||
        py > int64_t(w->frameY) + w->frameHeight - 1)
        return nullptr;
    const int64_t cx = px - w->x + w->scrollX, cy = py - w->y + w->scrollY;
    Control* const head = w->controls;
    for (Control* c = head->next; c != head; c = c->next) {
        if (cx >= c->x && cx <= int64_t(c->x) + c->width && cy >= c->y && cy <= int64_t(c->y) + c->height)
            return c;
    }
    return nullptr;
}

Msg hitMessage(Hit hit) {
    switch (hit) {
    case Hit::Nothing: break;
    case Hit::Client: return Msg::Pointer;
    case Hit::Frame: return Msg::FramePress;
    case Hit::ResizeTopLeft: return Msg::ResizeTopLeft;
    case Hit::ResizeBottomLeft: return Msg::ResizeBottomLeft;
    case Hit::ResizeTopRight: return Msg::ResizeTopRight;
    case Hit::ResizeBottomRight: return Msg::ResizeBottomRight;
    case Hit::Move: return Msg::MoveArea;
    case Hit::SystemMenu: return Msg::SystemMenu;
    case Hit::Maximise: return Msg::MaximiseButton;
    case Hit::Minimise: return Msg::MinimiseButton;
    }
    return Msg::Idle;
}

Hit plainHitTest(const Window* w, int32_t x, int32_t y) {
    if (!w) return Hit::Nothing;
    const Point o = absoluteOrigin(w);
    const int32_t px = x - o.x, py = y - o.y;
    if (!frameRect(*w).contains(px, py)) return Hit::Nothing;
    if (clientRect(*w).contains(px, py)) return Hit::Client;
    return Hit::Frame;
}

HotSpot cursorHotSpot(CursorKind kind) {
    return kind == CursorKind::Accept ? HotSpot{7, 7} : HotSpot{0, 0};
}

void setCursorShape(int hotX, int hotY, const uint8_t* shape64) {
    if (!shape64) return;
    kob::mouse::setCursorShape(hotX, hotY, shape64);
    g_currentShape = shape64;
}

const uint8_t* currentCursorShape() { return g_currentShape; }

void setCursor(CursorKind kind) {
    const HotSpot h = cursorHotSpot(kind);
    setCursorShape(h.x, h.y, kob::win::pointerShape(pictureFor(kind)));
}

void setCursorIfChanged(CursorKind kind) {
    if (!cursorIs(kind)) setCursor(kind);
}

bool cursorIs(CursorKind kind) {
    const uint8_t* shape = kob::win::pointerShape(pictureFor(kind));
    return shape && shape == g_currentShape;
}

}  // namespace kob::win
