// The Task List.
#include "accessories/tasklist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/sjis.h"
#include "core/mainloop.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/hittest.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"
#include "wm/defaulthandler.h"
#include "wm/dialog.h"
#include "wm/frame.h"
#include "wm/menu.h"
#include "wm/styles.h"
#include "wm/wait.h"

namespace kob::acc {

using win::Msg;
using win::Window;

namespace {

constexpr int32_t ButtonY = 18, ButtonHeight = 12;
constexpr int32_t ChangeWidth = 64, CloseWidth = 56;
constexpr char ChangeLabel[] = " CHANGE ";
constexpr char CloseLabel[] = " CLOSE ";

TaskListState* stateOf(Window* w) { return win::stateOf<TaskListState>(w); }

int shownRows(const TaskListState& s) { return std::min(s.count, TaskListRows); }

win::Control* itemOnRow(Window* w, int row) {
    return win::findControlByIndex(w, static_cast<uint16_t>(row + 1), 1);
}

void line(const TaskEntry& e, char (&out)[64]) { std::snprintf(out, sizeof out, TaskLineFormat, e.id, e.title); }

void paintRow(Window* w, TaskListState& s, int row, bool selected) {
    win::Control* item = itemOnRow(w, row);
    const int entry = s.top + row;
    if (!item || entry >= s.count) return;
    wm::drawStyle(item, wm::StyleButtonFill,
                  selected ? win::colourRole(win::RoleMenuHighlight) : w->backColour);
    char text[64];
    line(s.entries[entry], text);
    win::setTextColour(selected ? win::colourRole(win::RoleMenuHighlightText) : win::paletteOf(win::Colour::Text));
    win::writeText(0, row, text);
}

void paintList(Window* w) {
    TaskListState* s = stateOf(w);
    if (!s) return;
    for (int row = 0; row < shownRows(*s); ++row) paintRow(w, *s, row, s->top + row + 1 == s->selection);
}

// Draws one entry selected or normal, where the list shows it.
void drawEntry(Window* w, int selection, bool selected) {
    TaskListState* s = stateOf(w);
    if (!s) return;
    const int row = selection - 1 - s->top;
    if (row < 0 || row >= shownRows(*s)) return;
    const win::Paint paint(w);
    paintRow(w, *s, row, selected);
}

void select(Window* w, int selection) {
    TaskListState* s = stateOf(w);
    if (!s || selection < 1 || selection > s->count) return;
    drawEntry(w, s->selection, false);
    s->selection = selection;
    const int index = selection - 1;
    const int rows = shownRows(*s);
    if (index < s->top || index >= s->top + rows) {
        // Scrolled so the selection shows: the whole list is written again.
        s->top = index < s->top ? index : index - rows + 1;
        const win::Paint paint(w, win::TargetMode::FrameColumns);
        win::fullRepaint(w);
        return;
    }
    drawEntry(w, selection, true);
}

void closeTaskList(Window* w) { win::destroyWindow(w); }

Window* bar(Window* w) { return win::frontChild(w); }

void act(Window* w) {
    TaskListState* s = stateOf(w);
    if (!s || s->selection < 1 || s->selection > s->count) return;
    const uint16_t button = s->button;
    const uint16_t id = s->entries[s->selection - 1].id;
    win::Control* item = itemOnRow(w, s->selection - 1 - s->top);
    win::Paint paint(w);
    wm::drawStyle(item, wm::StyleButtonPressed, wm::DefaultColour);
    wm::waitUntilIdle();
    paint.retarget(w);
    wm::drawStyle(item, wm::StyleButtonEraseEdge, wm::DefaultColour);
    closeTaskList(w);
    // Looked up by its id only now: the wait runs the other task, which may have closed it.
    Window* target = win::findChildById(win::desktop(), id, 0);
    if (!target) return;
    if (button == CloseButton) {
        // The window's own Close: it releases what it holds and keeps its own rules.
        paint.retarget(target);
        win::send(target, Msg::Close);
    } else {
        core::activation(target, core::ActivateHow::Window);
    }
}

void onPointer(Window* w, const win::Message& m) {
    if (!(m.buttons & mouse::ButtonLeft)) return;
    TaskListState* s = stateOf(w);
    win::Control* hit = win::controlAtPoint(w, m.x, m.y);
    if (!s || !hit || hit->index == 0) return;
    const int selection = s->top + hit->index;
    if (selection > s->count) return;
    select(w, selection);
    const win::WindowRef list(w);
    if (mouse::doubleClickTest(m.x, m.y, mouse::ButtonLeft) != mouse::ClickAnswer::Double) return;
    if (Window* still = list.get()) act(still);
}

void onKey(Window* w, const win::Message& m) {
    TaskListState* s = stateOf(w);
    if (!s) return;
    switch (scanOf(m.key)) {
    case ScanTab:
        if (Window* b = bar(w)) {
            const win::Paint paint(b);
            win::send(b, m);
        }
        return;
    case ScanReturn: act(w); return;
    case ScanUp: select(w, s->selection > 1 ? s->selection - 1 : s->count); return;
    case ScanDown: select(w, s->selection < s->count ? s->selection + 1 : 1); return;
    default: return;
    }
}

// Placement of a new list (desktop coordinates), kept on the visible screen.
void place(Window* w, int rows) {
    const Window* desk = win::desktop();
    const win::InputState& in = win::input();
    const bool pointer = in.buttons != 0;
    int32_t x = desk->scrollX + (pointer ? in.pointerX : (win::ScreenWidth - TaskListWidth) / 2);
    int32_t y = desk->scrollY + (pointer ? in.pointerY : (win::ScreenHeight - TaskListRowHeight * rows) / 2);
    if (in.pointerY + TaskListRowHeight * rows >= win::ScreenHeight && in.pointerY > win::ScreenHeight / 2)
        y -= TaskListRowHeight * (rows - 1);
    // The whole frame stays on the screen, however long the list.
    const Rect f = wm::frameFor(*w).translated(x - w->x, y - w->y);
    const int32_t right = desk->scrollX + win::ScreenWidth - 1, bottom = desk->scrollY + win::ScreenHeight - 1;
    if (f.right > right) x -= f.right - right;
    if (f.bottom > bottom) y -= f.bottom - bottom;
    const int32_t left = desk->scrollX, topEdge = desk->scrollY;
    const Rect g = wm::frameFor(*w).translated(x - w->x, y - w->y);
    if (g.left < left) x += left - g.left;
    if (g.top < topEdge) y += topEdge - g.top;
    w->x = x;
    w->y = y;
    win::alignToGrid(w->grid, w->x, w->y, w->width, w->height);
    const win::Point o = win::absoluteOrigin(w);
    win::frameOperation(w, win::FrameCompute, o.x, o.y);
}

bool listed(const Window* w) { return w->title && w->title[0]; }

void copyTitle(const char* title, char (&out)[TaskTitleBytes]) { sjis::copyBounded(out, sizeof out, title); }

Window* makeBar(Window* w, int rows) {
    Window* b = win::createWindow(w, {.y = TaskListRowHeight * rows, .width = TaskListWidth,
                                      .height = TaskListBarHeight, .foreColour = win::paletteOf(win::Colour::Face),
                                      .backColour = win::paletteOf(win::Colour::Face), .grid = win::GridCells});
    if (!b) return nullptr;
    const int32_t width = b->width;
    if (!win::createControl(b, width / 4 - 32, ButtonY, ChangeWidth, ButtonHeight) ||
        !win::createControl(b, 3 * width / 4 - 24, ButtonY, CloseWidth, ButtonHeight)) {
        win::destroyWindow(b);
        return nullptr;
    }
    win::setHandler(b, taskBarHandler);
    return b;
}

void paintBar(Window* b) {
    const TaskListState* s = stateOf(b->parent);
    wm::menuBevel(2, 12, b->width - 3, b->height, true, win::paletteOf(win::Colour::Edge));
    win::setTextColour(win::Colour::Text);
    for (uint16_t i = ChangeButton; i <= CloseButton; ++i) {
        win::Control* c = win::findControlByIndex(b, i, 1);
        if (!c) continue;
        win::writeText(win::columnOf(c->x), win::rowOf(c->y), i == ChangeButton ? ChangeLabel : CloseLabel);
        wm::drawStyle(c, wm::StyleButtonRaised, wm::DefaultColour);
        if (s && s->button == i) wm::drawStyle(c, wm::StyleButtonMarkRing, win::paletteOf(win::Colour::Mark));
    }
}

void moveBarFocus(Window* b, bool backwards) {
    TaskListState* s = stateOf(b->parent);
    if (!s) return;
    const win::Paint paint(b);
    wm::drawStyle(win::findControlByIndex(b, s->button, 1), wm::StyleButtonEraseRing, wm::DefaultColour);
    // Two buttons: either direction is the other one.
    (void)backwards;
    s->button = s->button == ChangeButton ? CloseButton : ChangeButton;
    wm::drawStyle(win::findControlByIndex(b, s->button, 1), wm::StyleButtonMarkRing, win::paletteOf(win::Colour::Mark));
}

void pressBarButton(Window* b, const win::Message& m) {
    if (!(m.buttons & mouse::ButtonLeft)) return;
    win::Control* hit = win::controlAtPoint(b, m.x, m.y);
    TaskListState* s = stateOf(b->parent);
    if (!s || !hit || hit->index == 0) return;
    win::Paint paint(b);
    wm::drawStyle(hit, wm::StyleButtonPressed, wm::DefaultColour);
    wm::waitUntilIdle();
    paint.retarget(b);
    wm::drawStyle(hit, wm::StyleButtonRaised, wm::DefaultColour);
    if (s->button != hit->index) moveBarFocus(b, false);
    Window* list = b->parent;
    paint.retarget(list);
    win::send(list, win::Message{.code = Msg::Key, .key = wm::PressedButtonKey});
}

}  // namespace

Window* taskListWindow() {
    return win::desktop() ? win::findChildByType(win::desktop(), win::WindowType::TaskList, 0) : nullptr;
}

TaskListState* taskListState(Window* w) { return stateOf(w); }

int openTaskList() {
    Window* const desk = win::desktop();
    if (!desk) return -1;
    if (Window* existing = taskListWindow()) {
        win::bringToFront(existing);
        const win::InputState& in = win::input();
        int32_t x, y;
        if (in.buttons != 0) {
            x = desk->scrollX + in.pointerX;
            y = desk->scrollY + in.pointerY;
        } else {
            x = desk->scrollX + (win::ScreenWidth - existing->width) / 2;
            y = desk->scrollY + (win::ScreenHeight - existing->height) / 2;
        }
        win::moveResize(existing, x, y, existing->width, existing->height, Msg::Moved);
        return 0;
    }
    int count = 0;
    for (Window* c = win::frontChild(desk); c && !win::isClientRecord(c); c = c->next) count += listed(c);
    const int rows = std::min(count, TaskListRows);

    const size_t bytes = sizeof(TaskListState) + sizeof(TaskEntry) * static_cast<size_t>(std::max(count - 1, 0));
    auto* s = static_cast<TaskListState*>(heap::allocate(bytes));
    if (!s) return -1;
    std::memset(s, 0, bytes);
    s->count = count;
    s->selection = 1;
    s->button = ChangeButton;
    int i = 0;
    for (Window* c = win::frontChild(desk); c && !win::isClientRecord(c) && i < count; c = c->next) {
        if (!listed(c)) continue;
        s->entries[i].id = c->id;
        copyTitle(c->title, s->entries[i].title);
        ++i;
    }

    Window* w = win::createWindow(desk, {.width = TaskListWidth, .height = TaskListRowHeight * rows + TaskListBarHeight,
                                         .foreColour = win::paletteOf(win::Colour::Text),
                                         .backColour = win::paletteOf(win::Colour::Face), .grid = win::GridCells,
                                         .flags = win::WindowFlag::Decorated, .title = TaskListTitle,
                                         .frameStyle = win::FrameStyle::Movable});
    if (!w) {
        heap::release(s);
        return -1;
    }
    w->type = w->client->type = win::WindowType::TaskList;
    win::adoptState(w, s);
    win::setHandler(w, taskListHandler);
    if (wm::createMenuItems(w, TaskListItemWidth, rows) != 0) {
        closeTaskList(w);
        return -1;
    }
    w->height = TaskListRowHeight * rows + TaskListBarHeight;  // the items do not make it shorter
    place(w, rows);
    if (!makeBar(w, rows)) {
        closeTaskList(w);
        return -1;
    }
    const win::Paint paint(win::screenRecord());
    if (w->next && !win::isClientRecord(w->next)) win::frameRepaint(w->next);
    win::fullRepaint(w);
    wm::waitUntilIdle();
    return 0;
}

void openTaskListFromDesktop() { openTaskList(); }

win::Reply taskListHandler(Window* w, const win::Message& message) {
    switch (message.code) {
    case Msg::Paint: paintList(w); return win::Reply::None;
    case Msg::Pointer: onPointer(w, message); return win::Reply::None;
    case Msg::SystemMenu:
        // ESC opens the system menu; a press on the system box does nothing.
        if (scanOf(message.key) == ScanEsc && message.key != NoKey) wm::defaultHandler(w, message);
        return win::Reply::None;
    case Msg::Key: onKey(w, message); return win::Reply::None;
    case Msg::Close: closeTaskList(w); return win::Reply::None;
    default: return win::Reply::None;
    }
}

win::Reply taskBarHandler(Window* b, const win::Message& message) {
    switch (message.code) {
    case Msg::Paint: paintBar(b); return win::Reply::None;
    case Msg::Key:
        if (scanOf(message.key) == ScanTab) moveBarFocus(b, (message.shift & ShiftShift) != 0);
        return win::Reply::None;
    case Msg::Pointer: pressBarButton(b, message); return win::Reply::None;
    default: return win::send(b->parent, message);
    }
}

}  // namespace kob::acc
