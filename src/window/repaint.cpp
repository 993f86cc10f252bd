// The repaint engine: the occlusion walk and the painting walk, both by rectangle splitting, so each
// pixel of the view is painted once, and Msg::Paint goes out once per visible part of a client area.
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/frame.h"
#include "window/records.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"

namespace kob::win {

namespace {

RepaintMode g_mode = RepaintMode::Full;
PaintObserver g_observer = nullptr;

constexpr int32_t PointerMargin = 32;

bool nearPointer(const Rect& area) {
    if (kob::mouse::query() != 1) return false;
    const kob::mouse::State s = kob::mouse::read();
    return Rect{area.left - PointerMargin, area.top - PointerMargin, area.right + PointerMargin,
                area.bottom + PointerMargin}
        .contains(s.x, s.y);
}

void notify(PaintEvent event, const Window* w, const Rect& area) {
    if (g_observer) g_observer(event, w, area);
}

Rect region() { return target().view; }

void paintRecord(Window* x);

// Paints the ring from q back to p (p included, painted last and only where nothing covers it).
void paintRange(Window* q, Window* p) {
    while (!graphicsSuppressed() && q) {
        if (q == p) {
            paintRecord(q);
            return;
        }
        if (q->has(WindowFlag::Hidden)) {
            q = q->next;
            continue;
        }
        const Rect whole = region();
        const Rect f = detail::screenFrame(q);
        if (!f.intersects(whole)) {
            q = q->next;
            continue;
        }
        Rect pieces[4];
        const int count = shatter(whole, f, pieces);
        for (int i = 0; i < count; ++i) {
            setGraphicsView(pieces[i]);
            paintRange(q->next, p);
        }
        setGraphicsView(whole);
        paintRecord(q);
        return;
    }
}

// The first sibling of a ring in front of `level`, or null above the top-level windows.
Window* ringFront(Window* level) {
    if (!level || level == screenRecord() || level->parent == level || !level->parent->client) return nullptr;
    return level->parent->client->next;
}

// Removes the siblings in front of `level` from the region one by one, then those in front of each
// ancestor of it, and paints t in what is left: a window inside a background window is never painted
// over the windows in front of that background window.
void occlusionWalk(Window* t, Window* level, Window* s) {
    while (!graphicsSuppressed() && s) {
        if (s == level) {
            Window* const up = level->parent == level ? nullptr : level->parent;
            if (!up || up == screenRecord() || up == desktop()) {
                paintRecord(t);
                return;
            }
            level = up;
            s = ringFront(up);
            continue;
        }
        if (isClientRecord(s)) return;  // level is not in this ring
        if (s->has(WindowFlag::Hidden)) {
            s = s->next;
            continue;
        }
        const Rect whole = region();
        const Rect f = detail::screenFrame(s);
        if (!f.intersects(whole)) {
            s = s->next;
            continue;
        }
        Rect pieces[4];
        const int count = shatter(whole, f, pieces);
        for (int i = 0; i < count; ++i) {
            setGraphicsView(pieces[i]);
            occlusionWalk(t, level, s->next);
        }
        return;
    }
}

void paintClient(Window* client, const Rect& k, int32_t ox, int32_t oy) {
    Window* const w = client->parent;
    if (g_mode == RepaintMode::FullCells) {
        setTextWindow(text::columnOf(k.left + 15), text::rowOf(k.top + 31), text::columnOf(k.right + 1),
            text::rowOf(k.bottom + 1));
    } else {
        setTextWindow(text::columnOf(k.left) + 1, text::rowOf(k.top) + 1, text::columnOf(k.right) + 1,
            text::rowOf(k.bottom) + 1);
    }
    if (!(w->grid & GridCellsKeepText)) clearTextWindow();
    if (!(w->grid & GridColumnsNoFill) && w->backColour != -1) {
        const bool shown = nearPointer(k) && hidePointer();
        kob::gfx::fillBox(k.left, k.top, k.right, k.bottom, w->backColour);
        notify(PaintEvent::Fill, w, k);
        showPointerIf(shown);
    }
    const int32_t savedX = originX(), savedY = originY();
    setOrigin(ox - w->scrollX, oy - w->scrollY);
    const bool shown = hidePointer();
    notify(PaintEvent::Paint, w, k);
    send(w, Msg::Paint);
    showPointerIf(shown);
    setOrigin(savedX, savedY);
}

void paintRecord(Window* x) {
    if (!x || x->has(WindowFlag::Hidden)) return;
    const bool client = isClientRecord(x);
    Point o = absoluteOrigin(x);
    if (client) {
        o.x += x->parent->scrollX;
        o.y += x->parent->scrollY;
    }
    const Rect whole = region();
    const Rect clientArea = clientRect(*x).translated(o.x, o.y);
    if (clientArea.intersects(whole)) {
        const Rect k = clientArea.intersected(whole);
        alignToGrid(x->grid, x->scrollX, x->scrollY, x->maxWidth, x->maxHeight);
        setGraphicsView(k);
        if (client && g_mode != RepaintMode::FrameOnly && !graphicsSuppressed()) paintClient(x, k, o.x, o.y);
        if (!client && x->client && !graphicsSuppressed()) {
            x->client->width = x->width;
            x->client->height = x->height;
            x->client->backColour = x->backColour;
            paintRange(x->client->next, x->client);
        }
    }
    setGraphicsView(whole);

    // A client record has no frame: its region can reach past its client area only where a view of
    // one pixel was widened to two, and its window paints that frame itself.
    const Rect f = frameRect(*x).translated(o.x, o.y);
    if (!client && f.intersects(whole) && !clientArea.contains(whole)) {
        const Rect part = f.intersected(whole);
        setGraphicsView(part);
        const bool shown = nearPointer(part) && hidePointer();
        notify(PaintEvent::Frame, x, part);
        frameOperation(x, g_mode == RepaintMode::TextFrame ? FrameTextOnly : FramePaint, o.x, o.y);
        showPointerIf(shown);
    }
}

void repaint(Window* w, RepaintMode mode, bool hide) {
    if (!w || isClientRecord(w) || graphicsSuppressed()) return;
    DrawingState saved;
    saveDrawingState(saved);
    if (hide) hidePointer();
    // A repaint nested in a paint handler must not leave the outer one in its own mode.
    const RepaintMode outer = g_mode;
    g_mode = mode;
    Window* const first = (w == screenRecord() || w->parent == w) ? w : w->parent->client->next;
    occlusionWalk(w, w, first);
    g_mode = outer;
    restoreDrawingState(saved);
}

}  // namespace

namespace detail {
Rect screenFrame(const Window* w) {
    const Point o = absoluteOrigin(w);
    return frameRect(*w).translated(o.x, o.y);
}
}  // namespace detail

void fullRepaint(Window* w) { repaint(w, RepaintMode::Full, true); }
void frameRepaint(Window* w) { repaint(w, RepaintMode::FrameOnly, true); }
void textFrameRepaint(Window* w) { repaint(w, RepaintMode::TextFrame, false); }
void fullRepaintCells(Window* w) { repaint(w, RepaintMode::FullCells, false); }
RepaintMode repaintMode() { return g_mode; }
void setPaintObserver(PaintObserver observer) { g_observer = observer; }

}  // namespace kob::win
