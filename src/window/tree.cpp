// The window tree: start and shut-down, create and destroy, z-order, lookups and the flag operation.
#include <cstring>

#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/frame.h"
#include "window/hooks.h"
#include "window/records.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::win {

namespace {

Window* g_screen = nullptr;
Window* g_desktop = nullptr;
uint16_t g_nextId = 1;

// Every window record (client records excluded) in a bucket chosen by the id's low byte, so a lookup
// by id touches only the few windows of one bucket instead of walking the whole tree.
constexpr size_t IdBuckets = 256;
Window* g_idBuckets[IdBuckets] = {};

Window*& idBucket(uint16_t id) { return g_idBuckets[id % IdBuckets]; }

void enterId(Window* w) {
    Window*& head = idBucket(w->id);
    w->sameIdBucket = head;
    head = w;
}

void leaveId(Window* w) {
    for (Window** link = &idBucket(w->id); *link; link = &(*link)->sameIdBucket) {
        if (*link == w) {
            *link = w->sameIdBucket;
            w->sameIdBucket = nullptr;
            return;
        }
    }
}

uint16_t takeId() {
    const uint16_t id = g_nextId;
    ++g_nextId;
    if (g_nextId == 0) g_nextId = 2;  // 0 and 1 belong to the screen and the desktop
    return id;
}

void insertAfter(Window* anchor, Window* w) {
    w->prev = anchor;
    w->next = anchor->next;
    anchor->next->prev = w;
    anchor->next = w;
}

void insertBefore(Window* anchor, Window* w) {
    w->next = anchor;
    w->prev = anchor->prev;
    anchor->prev->next = w;
    anchor->prev = w;
}

void unlink(Window* w) {
    w->prev->next = w->next;
    w->next->prev = w->prev;
    w->next = w->prev = nullptr;
}

// Frees a state record the window owns (adoptState).
void releaseOwnedState(Window* w) {
    void (*const release)(void*) = w->releaseState;
    void* const state = w->state;
    w->releaseState = nullptr;
    w->state = nullptr;
    if (release) release(state);
}

// Frees the window's owned state (which may still let go of controls of its children), its children
// (front-most first), its rings and both records. The screen record is not linked to siblings; every
// other record with a null next is refused.
int releaseWindow(Window* w) {
    if (!w->next && w != g_screen) return -1;
    releaseOwnedState(w);
    if (w->client) releaseOwnedState(w->client);
    if (Window* const head = w->client) {
        while (head->next != head) releaseWindow(head->next);
    }
    if (w->next) unlink(w);
    leaveId(w);
    if (w->client) {
        detail::releaseControlRing(w->client->controls);
        releaseRecord(w->client);
    }
    detail::releaseControlRing(w->controls);
    releaseRecord(w);
    return 0;
}

// A window record and its client record, each with its control-ring head; all or nothing.
bool allocateRecordPair(Window*& w, Window*& c, Control*& wHead, Control*& cHead) {
    w = allocateRecord<Window>();
    c = allocateRecord<Window>();
    wHead = w ? detail::makeControlHead(w) : nullptr;
    cHead = c ? detail::makeControlHead(c) : nullptr;
    if (w && c && wHead && cHead) return true;
    detail::releaseControlRing(wHead);
    detail::releaseControlRing(cHead);
    releaseRecord(w);
    releaseRecord(c);
    w = c = nullptr;
    wHead = cHead = nullptr;
    return false;
}

bool isFixed(const Window* w) { return w->id == ScreenId || w->id == DesktopId; }

Window* allocateWindow(Window* parent, const WindowDescription& description) {
    const int32_t x = description.x, y = description.y, width = description.width, height = description.height, border = description.border;
    const WindowFlag flags = description.flags;
    const uint8_t grid = description.grid;
    if (kob::heap::freeBytes() < WindowReserveBytes) return nullptr;
    DrawingState saved;
    saveDrawingState(saved);
    Window *w = nullptr, *c = nullptr;
    Control *wHead = nullptr, *cHead = nullptr;
    if (!allocateRecordPair(w, c, wHead, cHead)) {
        restoreDrawingState(saved);
        return nullptr;
    }
    const uint16_t id = takeId();
    w->parent = parent;
    w->client = c;
    w->id = id;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    w->border = border;
    w->foreColour = static_cast<int16_t>(description.foreColour);
    w->backColour = static_cast<int16_t>(description.backColour);
    w->flags = flags;
    w->grid = grid;
    w->frameX = x - border;
    w->frameY = y - border;
    w->frameWidth = width + 2 * border;
    w->frameHeight = height + 2 * border;
    w->controls = wHead;
    w->restoreWidth = width;
    w->restoreHeight = height;

    c->parent = w;
    c->id = id;
    c->width = width;
    c->height = height;
    c->frameWidth = width;
    c->frameHeight = height;
    c->foreColour = w->foreColour;
    c->backColour = w->backColour;
    c->flags = flags;
    c->grid = grid;
    c->controls = cHead;
    c->next = c->prev = c;  // the empty child ring

    insertAfter(parent->client, w);
    enterId(w);
    restoreDrawingState(saved);
    return w;
}

void finishCreate(Window* w) {
    const Point o = absoluteOrigin(w);
    DrawingState saved;
    saveDrawingState(saved);
    frameOperation(w, FrameCompute, o.x, o.y);
    restoreDrawingState(saved);
    for (Window* r : {w, w->client}) {
        r->maxWidth = kob::gfx::ScreenWidth;
        r->maxHeight = kob::gfx::ScreenHeight;
        r->minWidth = MinimumWindowSize;
        r->minHeight = MinimumWindowSize;
    }
}

}  // namespace

Window* screenRecord() { return g_screen; }
Window* desktop() { return g_desktop; }
uint16_t nextWindowId() { return g_nextId; }
void setNextWindowId(uint16_t id) { g_nextId = id < 2 ? 2 : id; }

// The window's own client record, not merely a record with its parent's id: after the id counter
// wraps, a child may share its parent's id.
bool isClientRecord(const Window* w) { return w && w->parent && w->parent != w && w->parent->client == w; }

namespace detail {
bool screenHidden() { return g_screen && g_screen->has(WindowFlag::Hidden); }
}  // namespace detail

int startWindowSystem(int colour) {
    if (g_screen) shutDownWindowSystem();
    kob::gfx::init();
    kob::gfx::screenMode(3, 0, 0, 1);
    kob::gfx::colourMode(0, 0, 2);

    Window *s = nullptr, *c = nullptr;
    Control *sHead = nullptr, *cHead = nullptr;
    if (!allocateRecordPair(s, c, sHead, cHead)) return -1;
    const int32_t sw = kob::gfx::ScreenWidth, sh = kob::gfx::ScreenHeight;
    s->parent = s;
    s->client = c;
    s->width = s->frameWidth = s->restoreWidth = sw;
    s->height = s->frameHeight = s->restoreHeight = sh;
    s->foreColour = s->backColour = static_cast<int16_t>(colour);
    s->controls = sHead;
    c->parent = s;
    c->width = c->frameWidth = sw;
    c->height = c->frameHeight = sh;
    c->foreColour = c->backColour = static_cast<int16_t>(colour);
    c->controls = cHead;
    c->next = c->prev = c;
    g_screen = s;
    for (Window*& head : g_idBuckets) head = nullptr;
    enterId(s);

    g_nextId = 1;
    resetTarget();
    installWindowSystemServices({});
    kob::mouse::setDoubleClickTime(200);
    setTarget(s, TargetMode::Client);
    kob::text::showFunctionKeyLine(false);
    kob::text::setCursorShape(kob::text::CursorShape::Hidden);
    setTextWindow(1, 1, kob::text::Columns, kob::text::Rows);

    g_desktop = createWindow(s, {.x = 0, .y = 0, .width = sw, .height = sh, .foreColour = colour, .backColour = colour,
                                 .grid = GridCells});
    if (!g_desktop) {
        shutDownWindowSystem();
        return -1;
    }
    return 0;
}

void shutDownWindowSystem() {
    if (g_screen) releaseWindow(g_screen);
    g_screen = g_desktop = nullptr;
    for (Window*& head : g_idBuckets) head = nullptr;
    installWindowSystemServices({});
    resetTarget();
    kob::text::setCursorShape(kob::text::CursorShape::Block);
    kob::text::showFunctionKeyLine(true);
}

Window* createWindow(Window* parent, const WindowDescription& description) {
    if (!parent || !parent->client) return nullptr;
    Window* w = allocateWindow(parent, description);
    if (!w) return nullptr;
    w->title = w->client->title = description.title ? description.title : "";
    w->frameStyle = w->client->frameStyle = description.frameStyle;
    finishCreate(w);
    return w;
}

int destroyWindow(Window* w) {
    if (!w || !w->parent || w == w->parent || isFixed(w) || isClientRecord(w)) return -1;
    DrawingState saved;
    saveDrawingState(saved);
    hidePointer();
    Window* const follower = w->next;
    Window* const parent = w->parent;
    const bool wasHidden = w->has(WindowFlag::Hidden);

    setTarget(w, TargetMode::FrameColumns);
    const DrawTarget area = target();

    releaseWindow(w);
    send(follower, Msg::Activate);

    setGraphicsView(area.view);
    setTextWindow(area.textWindow.left, area.textWindow.top, area.textWindow.right, area.textWindow.bottom);
    // A view that was empty (window off the screen) must stay empty, not become its 2-pixel form.
    if (!area.graphicsSuppressed && !wasHidden) {
        fullRepaint(parent);
        setTarget(parent, TargetMode::Client);
        frameRepaint(parent);
    }
    restoreDrawingState(saved);
    return 0;
}

int reorder(Window* w, Reorder code) {
    if (!w || !w->parent || w == w->parent || isFixed(w) || isClientRecord(w) || w->has(WindowFlag::Modal)) return -1;
    Window* const head = w->parent->client;
    if (code == Reorder::Front) {
        if (head->next == w || head->next->has(WindowFlag::Modal)) return -1;
        unlink(w);
        insertAfter(head, w);
        return 0;
    }
    if (code == Reorder::Back) {
        if (head->prev == w) return -1;
        unlink(w);
        insertBefore(head, w);
        return 0;
    }
    return -1;
}

void zOrder(Window* w, ZOrder code) {
    if (!w || !w->parent || w == w->parent || isFixed(w) || isClientRecord(w) || w->has(WindowFlag::Modal)) return;
    Window* const parent = w->parent;
    Window* const head = parent->client;
    DrawingState saved;
    saveDrawingState(saved);
    hidePointer();
    setTarget(parent, TargetMode::Client);
    if (code == ZOrder::Front) {
        Window* const oldFront = head->next;
        if (oldFront != w && !w->has(WindowFlag::Hidden) && reorder(w, Reorder::Front) == 0) {
            frameRepaint(oldFront);
            setTarget(w, TargetMode::FrameColumns);
            fullRepaint(w);
            setTarget(w, TargetMode::Client);
            send(w, Msg::Activate);
        }
    } else if (code == ZOrder::Back && head->prev != w) {
        Window* const oldFront = head->next;
        reorder(w, Reorder::Back);
        // A hidden window never stays in front; the bound stops a ring of hidden windows cycling.
        int guard = 0;
        for (Window* c = head->next; c != head; c = c->next) ++guard;
        while (guard-- > 0 && head->next->has(WindowFlag::Hidden) && reorder(head->next, Reorder::Back) == 0) {
        }
        if (head->next != oldFront) {
            setTarget(w, TargetMode::FrameCells);
            fullRepaint(parent);
            setTarget(parent, TargetMode::Client);
            frameRepaint(parent);
            setTarget(head->next, TargetMode::Client);
            send(head->next, Msg::Activate);
        } else if (oldFront != w && !w->has(WindowFlag::Hidden)) {
            // A shown background window went behind others: they show where it covered them.
            setTarget(w, TargetMode::FrameCells);
            fullRepaint(parent);
        }
    }
    restoreDrawingState(saved);
}

void bringToFront(Window* w) { zOrder(w, ZOrder::Front); }
void sendToBack(Window* w) { zOrder(w, ZOrder::Back); }

Window* frontChild(const Window* parent) {
    if (!parent || !parent->client || parent->client->next == parent->client) return nullptr;
    return parent->client->next;
}

Window* backChild(const Window* parent) {
    if (!parent || !parent->client || parent->client->prev == parent->client) return nullptr;
    return parent->client->prev;
}

Window* findChildById(Window* parent, uint16_t id, int direction) {
    if (!parent || !parent->client) return nullptr;
    Window* const head = parent->client;
    for (Window* c = direction == 0 ? head->next : head->prev; c != head; c = direction == 0 ? c->next : c->prev)
        if (c->id == id) return c;
    return nullptr;
}

Window* findChildByType(Window* parent, WindowType type, int direction) {
    if (!parent || !parent->client) return nullptr;
    Window* const head = parent->client;
    for (Window* c = direction == 0 ? head->next : head->prev; c != head; c = direction == 0 ? c->next : c->prev)
        if (c->type == type) return c;
    return nullptr;
}

int topLevelCount() {
    if (!g_desktop) return 0;
    int count = 0;
    Window* const head = g_desktop->client;
    for (Window* c = head->prev; c != head; c = c->prev) ++count;
    return count;
}

Window* topLevelOf(Window* w) {
    while (w && w->parent && w->parent != g_desktop && w->parent != w) w = w->parent;
    return w && g_desktop && w->parent == g_desktop ? w : nullptr;
}

void setHandler(Window* w, WindowProc handler) {
    if (w) w->handler = handler ? handler : nullHandler;
}

namespace {
void storeFlags(Window* w, WindowFlag flags) {
    w->flags = flags;
    if (w->client) w->client->flags = flags;
}

Window* findInTree(Window* w, uint16_t id) {
    if (w->id == id && !isClientRecord(w)) return w;
    Window* const head = w->client;
    if (!head) return nullptr;
    for (Window* c = head->next; c != head; c = c->next)
        if (Window* found = findInTree(c, id)) return found;
    return nullptr;
}
}  // namespace

void setFlags(Window* w, WindowFlag bits) {
    if (w) storeFlags(w, w->flags | bits);
}
void clearFlags(Window* w, WindowFlag bits) {
    if (w) storeFlags(w, w->flags & ~bits);
}
void assignFlags(Window* w, WindowFlag bits) {
    if (w) storeFlags(w, bits);
}
bool testFlags(const Window* w, WindowFlag bits) {
    if (!w) return false;
    if (w->client) w->client->flags = w->flags;  // as every flag operation does
    return w->has(bits);
}

// Ids are unique until the counter wraps; when two live windows share one, the tree walk decides
// (the first in tree order, parents before children, front to back), as it always has.
Window* findWindowById(uint16_t id) {
    if (!g_screen) return nullptr;
    Window* found = nullptr;
    for (Window* w = idBucket(id); w; w = w->sameIdBucket) {
        if (w->id != id) continue;
        if (found) return findInTree(g_screen, id);
        found = w;
    }
    return found;
}

WindowRef::WindowRef(const Window* w) : id_(w ? w->id : 0), set_(w != nullptr) {}

Window* WindowRef::get() const { return set_ ? findWindowById(id_) : nullptr; }

void setScrollAndMaximum(Window* w, int32_t scrollX, int32_t scrollY, int32_t maxWidth, int32_t maxHeight) {
    if (!w) return;
    if (scrollX >= 0) w->scrollX = scrollX;
    if (scrollY >= 0) w->scrollY = scrollY;
    if (maxWidth >= 0) w->maxWidth = maxWidth;
    if (maxHeight >= 0) w->maxHeight = maxHeight;
}

void setMinimum(Window* w, int32_t minWidth, int32_t minHeight) {
    if (!w) return;
    if (minWidth >= 0) w->minWidth = minWidth;
    if (minHeight >= 0) w->minHeight = minHeight;
}

void setRestoreRect(Window* w, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!w) return;
    w->restoreX = x;
    w->restoreY = y;
    if (width >= MinimumWindowSize) w->restoreWidth = width;
    if (height >= MinimumWindowSize) w->restoreHeight = height;
}

}  // namespace kob::win
