// The Window Map.
#include "accessories/windowmap.h"

#include <algorithm>

#include "core/apps.h"
#include "core/desktopfile.h"
#include "core/mainloop.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/defaulthandler.h"
#include "wm/moveresize.h"

namespace kob::acc {

using win::FrameStyle;
using win::Msg;
using win::Window;
using win::WindowFlag;
using win::WindowType;

namespace {

// The map's one member: the id of the front window at the last check.
struct MapState {
    static constexpr WindowType Type = WindowType::WindowMap;
    uint16_t frontId = 0;
};
// A miniature's: the id of the window it stands for.
struct MiniatureState {
    static constexpr WindowType Type = WindowType::Miniature;
    uint16_t windowId = 0;
};

uint16_t storedId(const Window* w) {
    if (const MapState* s = win::stateOf<MapState>(w)) return s->frontId;
    if (const MiniatureState* s = win::stateOf<MiniatureState>(w)) return s->windowId;
    return 0;
}
void storeId(Window* w, uint16_t id) {
    if (MapState* s = win::stateOf<MapState>(w)) s->frontId = id;
    if (MiniatureState* s = win::stateOf<MiniatureState>(w)) s->windowId = id;
}

constexpr int32_t TextRowHeight = 16;
int32_t onTextRow(int32_t y) { return y / TextRowHeight * TextRowHeight; }

void recomputeFrame(Window* w) {
    const win::Point o = win::absoluteOrigin(w);
    win::frameOperation(w, win::FrameCompute, o.x, o.y);
}

Rect scaled(const Window& w, Scale s) {
    return Rect::fromSize(w.x / s.x, w.y / s.y, w.width / s.x, w.height / s.y);
}

int mappedCount() {
    int n = 0;
    for (Window* c = win::frontChild(win::desktop()); c && !win::isClientRecord(c); c = c->next) n += isMapped(c);
    return n;
}

int childCount(Window* w) {
    int n = 0;
    for (Window* c = win::frontChild(w); c && !win::isClientRecord(c); c = c->next) ++n;
    return n;
}

Window* firstMapped() {
    for (Window* c = win::frontChild(win::desktop()); c && !win::isClientRecord(c); c = c->next)
        if (isMapped(c)) return c;
    return nullptr;
}

Window* makeMiniature(Window* map) {
    auto* s = win::allocateRecord<MiniatureState>();
    if (!s) return nullptr;
    Window* m = win::createWindow(
        map, {.border = 1, .foreColour = win::paletteOf(win::Colour::Text), .backColour = MiniatureColour});
    if (!m) {
        heap::release(s);
        return nullptr;
    }
    m->type = m->client->type = WindowType::Miniature;
    win::adoptState(m, s);
    win::setMinimum(m, MiniatureMinimum, MiniatureMinimum);
    win::setHandler(m, miniatureHandler);
    return m;
}

void destroyMiniature(Window* m) { win::destroyWindow(m); }

void closeMap(Window* map) {
    while (Window* m = win::frontChild(map)) {
        win::setFlags(m, WindowFlag::Hidden);  // gone with the map: no repaint of its own
        win::destroyWindow(m);
    }
    win::destroyWindow(map);
}

void repaintDesktop() {
    const win::Paint paint(win::screenRecord());
    win::fullRepaint(win::desktop());
}

void repaintMap(Window* map) {
    const win::Paint paint(map, win::TargetMode::FrameColumns);
    win::fullRepaint(map);
}

// The desktop three screens in each direction, and the scroll origin kept inside it.
void growDesktop() {
    Window* desk = win::desktop();
    desk->width = desk->client->width = win::ScreenWidth * DesktopScreens;
    desk->height = desk->client->height = win::ScreenHeight * DesktopScreens;
    recomputeFrame(desk);
}

void setScrollOrigin(int32_t x, int32_t y) {
    Window* desk = win::desktop();
    x = std::clamp<int32_t>(x, 0, std::max<int32_t>(0, desk->width - win::ScreenWidth));
    y = std::clamp<int32_t>(y, 0, std::max<int32_t>(0, desk->height - win::ScreenHeight));
    // On the desktop's grid, as the repaint would put it anyway.
    int32_t width = 0, height = 0;
    win::alignToGrid(desk->grid, x, y, width, height);
    desk->scrollX = desk->client->scrollX = x;
    desk->scrollY = desk->client->scrollY = y;
}

// Puts the map at its offset from the view's origin again after the origin moved, and repaints all.
void afterScroll(Window* map, int32_t offsetX, int32_t offsetY) {
    Window* desk = win::desktop();
    map->x = desk->scrollX + offsetX;
    map->y = desk->scrollY + offsetY;
    recomputeFrame(desk);
    recomputeFrame(map);
    repaintDesktop();
}

void centreOn(Window* map, const Window* w) {
    Window* desk = win::desktop();
    const int32_t offsetX = map->x - desk->scrollX, offsetY = map->y - desk->scrollY;
    setScrollOrigin(w->x - (win::ScreenWidth - w->width) / 2, w->y - (win::ScreenHeight - w->height) / 2);
    afterScroll(map, offsetX, offsetY);
}

void onArrow(Window* map, const win::Message& m) {
    const int32_t step = (m.shift & ShiftShift) ? StepShift : (m.shift & ShiftCtrl) ? StepCtrl : StepPlain;
    switch (scanOf(m.key)) {
    case ScanLeft: scrollView(map, -step, 0); break;
    case ScanRight: scrollView(map, step, 0); break;
    case ScanUp: scrollView(map, 0, -step); break;
    case ScanDown: scrollView(map, 0, step); break;
    default: break;
    }
}

void paintView(Window* map) {
    if (win::graphicsSuppressed()) return;
    const Window* desk = win::desktop();
    const Scale s = mapScale(map);
    const int32_t x1 = desk->scrollX / s.x, y1 = desk->scrollY / s.y;
    const int32_t x2 = x1 + win::ScreenWidth / s.x - 1, y2 = y1 + win::ScreenHeight / s.y - 1;
    const win::HiddenPointer hidden;
    win::drawBox(x1, y1, x2, y2, win::colourRole(win::RoleCurrentFrameShadow));
    win::drawBox(x1 + 1, y1 + 1, x2 - 1, y2 - 1, win::colourRole(win::RoleCurrentFrameReflection));
}

bool pressNeedsFrame(const win::Message& m) {
    return (m.buttons & mouse::ButtonLeft) || kbd::pending() > 0;
}

// A press on a miniature: bring its window forward, then centre on it (double click) or move it (drag).
void pressMiniature(Window* pressed, const win::Message& m) {
    // The window the user pressed on, and references that notice when the timer's check rebuilds the
    // map during the waits below.
    const uint16_t id = storedId(pressed);
    const win::WindowRef mapRef(pressed->parent), miniRef(pressed);
    const mouse::ClickAnswer how = mouse::doubleClickTest(m.x, m.y, mouse::ButtonLeft);
    Window* map = mapRef.get();
    Window* mini = miniRef.get();
    if (!map || !mini) return;
    win::Paint paint(win::screenRecord());
    if (win::frontChild(map) != mini) {
        win::reorder(mini, win::Reorder::Front);
        Window* w = win::findChildById(win::desktop(), id, 0);
        if (!w) return;
        win::reorder(w, win::Reorder::Front);
        win::reorder(map, win::Reorder::Front);
        win::send(map, Msg::Activate);  // rebuilt: the front miniature is the window's now
        mini = win::frontChild(map);
    }
    Window* w = win::findChildById(win::desktop(), id, 0);
    if (!w || !mini) return;
    if (how == mouse::ClickAnswer::Double) {
        centreOn(map, w);
        return;
    }
    if (how != mouse::ClickAnswer::None) return;  // a single click does nothing more
    // Dragged: the pointer stays over the map while the miniature moves by outline.
    const win::Point o = win::absoluteOrigin(map);
    mouse::confineX(o.x + map->x, o.x + map->x + map->width - 1);
    mouse::confineY(o.y + map->y, o.y + map->y + map->height - 1);
    const win::WindowRef movedRef(mini), windowRef(w);
    wm::moveResizeOutline(mini, m.as(Msg::MoveArea));
    mouse::confineX(0, win::ScreenWidth - 1);
    mouse::confineY(0, win::ScreenHeight - 1);
    mini = movedRef.get();
    w = windowRef.get();
    if (!mini || !w || !mapRef.get()) return;
    const Scale s = mapScale(map);
    win::moveResize(w, mini->x * s.x, mini->y * s.y, w->width, w->height, Msg::Moved);
    paint.retarget(win::screenRecord());
    rebuildMap(map);
    repaintMap(map);
}

}  // namespace

Scale mapScale(const Window* map) {
    const Window* desk = win::desktop();
    const int32_t w = map && map->width > 0 ? map->width : 1, h = map && map->height > 0 ? map->height : 1;
    return {std::max<int32_t>(1, desk->width / w), std::max<int32_t>(1, desk->height / h)};
}

bool isMapped(const Window* w) {
    return w && !w->has(WindowFlag::Hidden) && w->type != WindowType::WindowMap && w->type != WindowType::None &&
           w->type != WindowType::ConfirmDialog;
}

Window* windowMapWindow() {
    return win::desktop() ? win::findChildByType(win::desktop(), WindowType::WindowMap, 0) : nullptr;
}

uint16_t miniatureWindowId(const Window* m) { return storedId(m); }
uint16_t mapFrontId(const Window* map) { return storedId(map); }

int openWindowMap(const uint8_t* record) {
    Window* const desk = win::desktop();
    if (!desk) return -1;
    const win::InputState& in = win::input();
    const bool pointer = in.buttons != 0;
    const int32_t px = desk->scrollX + (pointer ? in.pointerX : (win::ScreenWidth - MapWidth) / 2);
    const int32_t py = desk->scrollY + (pointer ? in.pointerY : (win::ScreenHeight - MapHeight) / 2);
    if (Window* existing = windowMapWindow()) {
        win::bringToFront(existing);
        win::moveResize(existing, px, py, existing->width, existing->height, Msg::Moved);
        return -1;
    }
    auto [x, y, width, height, flags] =
        record ? core::recordedPlace(record, MapWidth, MapHeight) : core::WindowPlace{px, py, MapWidth, MapHeight};
    auto* state = win::allocateRecord<MapState>();
    if (!state) return -1;
    // Whole columns only: a cell grid would make the 120-pixel minimum 128 high, and the scale factors
    // of the map's documented sizes (10 at 120, 8 at 150) would not hold. Its top stays on a text row,
    // so the title sits in the title bar.
    y = onTextRow(y);
    Window* map = win::createWindow(desk, {.x = x, .y = y, .width = width, .height = height,
                                           .foreColour = MiniatureColour, .backColour = desk->backColour,
                                           .grid = win::GridColumns, .flags = flags, .title = WindowMapTitle,
                                           .frameStyle = FrameStyle::Resizable | FrameStyle::Movable |
                                                         FrameStyle::MinimiseBox});
    if (!map) {
        heap::release(state);
        return -1;
    }
    map->type = map->client->type = WindowType::WindowMap;
    win::adoptState(map, state);
    win::setHandler(map, windowMapHandler);
    win::setMinimum(map, MapWidth, MapHeight);
    map->timerMode = win::TimerPeriodic;
    map->timerInterval = MapInterval;
    map->timerElapsed = 0;
    growDesktop();
    if (record) windowMapRecord(map, const_cast<uint8_t*>(record), core::RecordLoad);
    // The miniatures from the start, not only at the first timer check.
    rebuildMap(map);
    return 0;
}

void openWindowMapFromDesktop() {
    // As if run by name: the table opens it and paints the new front window.
    char keyword[] = "wmap";
    char* argv[] = {keyword, nullptr};
    core::runApplication(argv, core::RunChild);
}

void windowMapRecord(Window* map, uint8_t* record, int direction) {
    if (!map || !record) return;
    core::commonPart(map, record, direction);
    Window* desk = win::desktop();
    if (direction == core::RecordSave) {
        core::putClamped(record + RecordScrollX, desk->scrollX);
        core::putClamped(record + RecordScrollY, desk->scrollY);
        return;
    }
    setScrollOrigin(core::getSigned(record + RecordScrollX), core::getSigned(record + RecordScrollY));
    recomputeFrame(desk);
}

void rebuildMap(Window* map) {
    if (!map) return;
    const int n = mappedCount();
    int m = childCount(map);
    for (; m < n; ++m)
        if (!makeMiniature(map)) break;
    for (; m > n; --m) destroyMiniature(win::frontChild(map));

    const Scale s = mapScale(map);
    Window* mini = win::backChild(map);
    Window* desk = win::desktop();
    for (Window* w = win::backChild(desk); w && !win::isClientRecord(w) && mini && !win::isClientRecord(mini);
         w = w->prev) {
        if (!isMapped(w)) continue;
        mini->backColour = mini->client->backColour = MiniatureColour;
        // The id always follows the stacking order, even when the rectangle happens to match.
        storeId(mini, w->id);
        const Rect r = scaled(*w, s);
        if (r != win::clientRect(*mini)) {
            win::setFlags(mini, WindowFlag::Hidden);
            win::moveResize(mini, r.left, r.top, r.width(), r.height(), Msg::Resized);
            win::clearFlags(mini, WindowFlag::Hidden);
        }
        mini = mini->prev;
    }
    if (Window* front = win::frontChild(map)) front->backColour = front->client->backColour = FrontMiniatureColour;
    const win::Paint paint(map);
    win::fullRepaint(map);
}

void checkMap(Window* map) {
    Window* front = win::frontChild(win::desktop());
    if (!map || !front || front->type == WindowType::None || front->type == WindowType::ConfirmDialog ||
        win::input().dragging)
        return;
    if (front->id != storedId(map)) {
        storeId(map, front->id);
        rebuildMap(map);
        return;
    }
    Window* w = firstMapped();
    Window* mini = win::frontChild(map);
    if (!w || !mini) {
        if ((w != nullptr) != (mini != nullptr)) rebuildMap(map);
        return;
    }
    if (scaled(*w, mapScale(map)) != win::clientRect(*mini)) rebuildMap(map);
}

bool scrollView(Window* map, int32_t dx, int32_t dy) {
    Window* desk = win::desktop();
    const int32_t maxX = std::max<int32_t>(0, desk->width - win::ScreenWidth);
    const int32_t maxY = std::max<int32_t>(0, desk->height - win::ScreenHeight);
    const int32_t x = std::clamp<int32_t>(desk->scrollX + dx, 0, maxX);
    const int32_t y = std::clamp<int32_t>(desk->scrollY + dy, 0, maxY);
    if (x == desk->scrollX && y == desk->scrollY) return false;
    const int32_t offsetX = map->x - desk->scrollX, offsetY = map->y - desk->scrollY;
    setScrollOrigin(x, y);
    afterScroll(map, offsetX, offsetY);
    return true;
}

win::Reply windowMapHandler(Window* map, const win::Message& message) {
    switch (message.code) {
    case Msg::Paint: paintView(map); return win::Reply::None;
    case Msg::Activate: rebuildMap(map); return win::Reply::None;
    case Msg::Moved:
    case Msg::Resized:
        // Before the repaint: the top back on a text row.
        map->y = onTextRow(map->y);
        return win::Reply::None;
    case Msg::Timer: checkMap(map); return win::Reply::None;
    case Msg::Key: onArrow(map, message); return win::Reply::None;
    case Msg::MoveArea:
    case Msg::SystemMenu: return wm::defaultHandler(map, message);
    case Msg::ResizeTopLeft:
    case Msg::ResizeBottomLeft:
    case Msg::ResizeTopRight:
    case Msg::ResizeBottomRight:
    case Msg::MaximiseButton:
    case Msg::MinimiseButton: {
        if (!pressNeedsFrame(message)) return win::Reply::None;
        const win::Reply reply = wm::defaultHandler(map, message);
        if (windowMapWindow() == map) rebuildMap(map);
        return reply;
    }
    case Msg::Close: closeMap(map); return win::Reply::None;
    case Msg::ColoursChanged:
        map->backColour = map->client->backColour = win::desktop()->backColour;
        return win::Reply::None;
    default: return win::Reply::None;
    }
}

win::Reply miniatureHandler(Window* mini, const win::Message& message) {
    switch (message.code) {
    case Msg::BroughtToFront: core::activation(mini->parent, core::ActivateHow::Window); return win::Reply::None;
    case Msg::Pointer:
        if (message.buttons & mouse::ButtonLeft) pressMiniature(mini, message);
        return win::Reply::None;
    case Msg::Resized:
    case Msg::Paint:
    case Msg::Moved:
    case Msg::OpenAnother:
    case Msg::Activate: return win::Reply::None;
    default: return win::send(mini->parent, message);
    }
}

}  // namespace kob::acc
