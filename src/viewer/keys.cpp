// Cursor, paging and keyboard commands of the viewer.
#include "viewer/keys.h"

#include <algorithm>

#include "core/apps.h"
#include "viewer/layout.h"
#include "viewer/reading.h"
#include "viewer/viewer.h"
#include "viewer/views.h"
#include "window/colours.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/services.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/wait.h"
#include "wm/styles.h"

namespace kob::viewer {

using win::Msg;
using win::Window;

namespace {

constexpr int RepeatYields = 5;

void press(Window* button) {
    if (!button) return;
    const win::Paint paint(button);
    win::send(button, Msg::Press);
}

// The new cursor outside the visible area along the scrolling axis: " before" or " next" scrolls.
void scrollToCursor(ViewerState& s) {
    const Window* list = s.fileList;
    if (!s.cursor) return;
    const CellPos c = cellOfNumber(s, s.cursor);
    if (scrollsVertically(s)) {
        if (c.y < list->scrollY) press(s.beforeButton);
        else if (c.y + s.cellHeight > list->scrollY + list->height) press(s.nextButton);
    } else {
        if (c.x < list->scrollX) press(s.beforeButton);
        else if (c.x + s.cellWidth > list->scrollX + list->width) press(s.nextButton);
    }
}

// Steps along the list one entry at a time, each step yielding; the number reached.
uint32_t step(uint32_t from, int64_t count, uint32_t total) {
    int64_t n = from;
    const int64_t dir = count < 0 ? -1 : 1;
    for (int64_t i = 0; i != count; i += dir) {
        if (n + dir < 1 || n + dir > total) break;
        n += dir;
        tasks::yield();
    }
    return static_cast<uint32_t>(n);
}

void setCursor(ViewerState& s, uint32_t number) {
    if (!entryAt(s, number) || number == s.cursor) return;
    drawPlainFrame(s, s.cursor);
    s.cursor = number;
}

bool moveOnce(ViewerState& s, Move move) {
    const uint32_t n = s.cursor, total = s.entryCount;
    const int64_t per = s.perLine;
    switch (move) {
    case Move::BackOne:
    case Move::ForwardOne:
        if (move == Move::BackOne ? n <= 1 : n >= total) return false;
        tasks::yield();
        setCursor(s, move == Move::BackOne ? n - 1 : n + 1);
        scrollToCursor(s);
        return false;
    case Move::LineStart:
    case Move::LineEnd: {
        const int64_t r = n % per;
        int64_t delta = 0;
        if (move == Move::LineStart) delta = r == 1 ? 0 : (r == 0 ? -(per - 1) : -(r - 1));
        else delta = r == 0 ? 0 : per - r;
        if (delta != 0) setCursor(s, step(n, delta, total));
        scrollToCursor(s);
        return false;
    }
    case Move::LineBack:
    case Move::LineForward:
    case Move::PageBack:
    case Move::PageForward: {
        const bool back = move == Move::LineBack || move == Move::PageBack;
        const bool page = move == Move::PageBack || move == Move::PageForward;
        const int64_t count = page ? per * s.lines : per;
        const int64_t possible = back ? std::min<int64_t>(count, n - 1) : std::min<int64_t>(count, total - n);
        if (possible < per) return false;
        setCursor(s, step(n, back ? -count : count, total));
        if (page) press(back ? s.bPageButton : s.nPageButton);
        else scrollToCursor(s);
        return true;
    }
    case Move::FirstVisibleLine:
    case Move::LastVisibleLine: {
        const Window* list = s.fileList;
        const bool vertical = scrollsVertically(s);
        const int32_t cell = vertical ? s.cellHeight : s.cellWidth;
        const int32_t offset = vertical ? list->scrollY : list->scrollX;
        uint32_t k = n;
        auto at = [&](uint32_t number) {
            const CellPos p = cellOfNumber(s, number);
            return vertical ? p.y : p.x;
        };
        if (move == Move::FirstVisibleLine) {
            const int32_t slack = vertical ? 0 : 8;
            while (k > 1 && k > static_cast<uint32_t>(per) && at(k) - cell + slack > offset) k -= static_cast<uint32_t>(per);
        } else {
            while (k < total && offset + s.lines * cell > at(k) + cell && int64_t(total) - per >= int64_t(k))
                k += static_cast<uint32_t>(per);
        }
        setCursor(s, k);
        return false;
    }
    }
    return false;
}

}  // namespace

void moveCursor(ViewerState& s, Move move) {
    if (!s.cursor || !s.fileList) return;
    const win::HiddenPointer hidden;
    const win::WindowRef ref(s.viewer);
    bool repeat = moveOnce(s, move);
    while (repeat) {
        for (int i = 0; i < RepeatYields; ++i) tasks::yield();
        if (!viewerAlive(ref) || kbd::readKey(kbd::ReadMode::Peek) == NoKey) break;
        kbd::readKey(kbd::ReadMode::Word);
        repeat = moveOnce(s, move);
    }
    drawCursorFrame(s, s.cursor);
}

namespace {

// Scroll step and direction of a page button.
int32_t buttonStep(const ViewerState& s, const Window* button, bool& forward) {
    const int32_t cell = scrollsVertically(s) ? s.cellHeight : s.cellWidth;
    forward = button == s.nextButton || button == s.nPageButton;
    const bool page = button == s.nPageButton || button == s.bPageButton;
    return page ? cell * s.lines : cell;
}

void drawButton(Window* button, bool pressed) {
    const win::Paint paint(button);
    if (win::graphicsSuppressed()) return;
    wm::menuBevel(0, 0, button->width - 1, button->height - 1, pressed, 0);
}

const char* buttonLabel(const ViewerState& s, const Window* b) {
    if (b == s.beforeButton) return " before";
    if (b == s.bPageButton) return " b-page";
    if (b == s.nextButton) return " next";
    return " n-page";
}

}  // namespace

void scrollByButton(ViewerState& s, Window* button) {
    Window* list = s.fileList;
    if (!list || !button) return;
    bool forward = false;
    const int32_t stepSize = buttonStep(s, button, forward);
    const bool vertical = scrollsVertically(s);
    int32_t& offset = vertical ? list->scrollY : list->scrollX;
    const int32_t limit = vertical ? list->maxHeight - list->height : list->maxWidth - list->width;
    if (forward ? offset >= limit : offset <= 0) return;
    win::Paint paint(nullptr);
    {
        const win::HiddenPointer hidden;
        drawButton(button, true);
        drawPlainFrame(s, s.cursor);
        offset = forward ? offset + stepSize : std::max<int32_t>(offset - stepSize, 0);
        bindPage(s);
        paint.retarget(list);
        win::fullRepaint(list);
        if (win::readPointer().buttons != 0) {
            clock::delay(mouse::doubleClickTime() / 3);
            tasks::yield();
        }
        drawCursorFrame(s, s.cursor);
    }
    drawButton(button, false);
}

win::Reply pageButtonHandler(Window* button, const win::Message& message) {
    ViewerState* s = stateOf(button);
    if (!s) return win::Reply::None;
    switch (message.code) {
    case Msg::Paint:
        if (!win::graphicsSuppressed()) wm::menuBevel(0, 0, button->width - 1, button->height - 1, false, 0);
        win::setTextColour(win::colourRole(win::RoleMenuText));
        win::writeText(0, 0, buttonLabel(*s, button));
        return win::Reply::None;
    case Msg::Press: scrollByButton(*s, button); return win::Reply::None;
    case Msg::Key:
        if (message.key != NoKey) scrollByButton(*s, button);
        return win::Reply::None;
    case Msg::Pointer:
        if (message.buttons) scrollByButton(*s, button);
        return win::Reply::None;
    case Msg::Resized:
    case Msg::Moved: return win::Reply::None;
    default: return s->viewer ? win::send(s->viewer, message) : win::Reply::None;
    }
}

win::Reply cornerBoxHandler(Window* corner, const win::Message& message) {
    ViewerState* s = stateOf(corner);
    if (!s || !s->viewer) return win::Reply::None;
    switch (message.code) {
    case Msg::Resized:
    case Msg::Moved: return win::Reply::None;
    case Msg::Pointer:
    case Msg::FramePress:
        if (!message.buttons) return win::Reply::None;
        break;
    case Msg::Key:
    case Msg::Idle:
        if (message.key == NoKey) return win::Reply::None;
        break;
    default: break;
    }
    return win::send(s->viewer, message);
}

namespace {

// Passes the key message on to a child as the key given, with the message's shift state.
void sendKeyTo(Window* w, const win::Message& m, KeyWord key) {
    if (!w) return;
    win::Message passed = m.as(Msg::Key);
    passed.key = key;
    const win::Paint paint(w);
    win::send(w, passed);
}

void reinitialiseGraphics() {
    win::reinitialiseScreen();
    const win::Paint paint(win::screenRecord());
    win::fullRepaint(win::desktop());
    win::displayOn();
}

void refresh(Window* v, ViewerState& s) {
    removeViewerPaths(s);
    readAfresh();
    if (rereadOrClose(v) != 0) return;
    reinitialiseGraphics();
}

// The movement of an arrow key in the current view.
Move arrowMove(const ViewerState& s, uint8_t scan, bool ctrl, bool shift) {
    const bool rows = scrollsVertically(s);
    // Along the line: Left/Right in rows, Up/Down in columns.
    const bool alongBack = rows ? scan == ScanLeft : scan == ScanUp;
    const bool alongForward = rows ? scan == ScanRight : scan == ScanDown;
    if (alongBack) return (ctrl || shift) ? Move::LineStart : Move::BackOne;
    if (alongForward) return (ctrl || shift) ? Move::LineEnd : Move::ForwardOne;
    const bool acrossBack = rows ? scan == ScanUp : scan == ScanLeft;
    if (acrossBack) return ctrl ? Move::FirstVisibleLine : shift ? Move::PageBack : Move::LineBack;
    return ctrl ? Move::LastVisibleLine : shift ? Move::PageForward : Move::LineForward;
}

// The corner box is 14 pixels high until the first resize and then holds no whole text row of its own;
// the mark takes the text row it stands on.
void writePrefixMark(Window* corner, const char* mark) {
    if (!corner) return;
    const win::Paint paint(corner, win::TargetMode::FrameCells);
    win::setTextColour(win::Colour::Mark);
    win::writeText(0, 0, mark);
}

void quickPrefix(ViewerState& s) {
    writePrefixMark(s.cornerBox, "^Q");
    const win::WindowRef ref(s.viewer);
    while (kbd::readKey(kbd::ReadMode::Peek) == NoKey) wm::idlePass();
    const uint8_t second = scanOf(kbd::readKey(kbd::ReadMode::Word));
    if (!viewerAlive(ref)) return;
    writePrefixMark(s.cornerBox, "  ");
    if (!s.cursor) return;
    Window* list = s.fileList;
    const bool vertical = scrollsVertically(s);
    switch (second) {
    case ScanR:
    case ScanC: {
        const bool top = second == ScanR;
        int32_t& offset = vertical ? list->scrollY : list->scrollX;
        const int32_t before = offset;
        int32_t target = 0;
        if (!top) {
            target = vertical ? list->maxHeight - FreeTopLine - s.lines * s.cellHeight
                              : list->maxWidth - s.lines * s.cellWidth;
            target = std::max<int32_t>(target, 0);
        }
        const win::HiddenPointer hidden;
        drawPlainFrame(s, s.cursor);
        s.cursor = top ? 1 : s.entryCount;
        if (top) list->scrollX = list->scrollY = 0;
        else offset = target;
        bindPage(s);
        if ((top ? (list->scrollX != 0 || list->scrollY != 0 || before != 0) : before != target)) {
            const win::Paint paint(list);
            win::fullRepaint(list);
        } else {
            drawCursorFrame(s, s.cursor);
        }
        return;
    }
    case ScanS:
    case ScanA: moveCursor(s, vertical ? Move::LineStart : Move::FirstVisibleLine); return;
    case ScanD:
    case ScanF: moveCursor(s, vertical ? Move::LineEnd : Move::LastVisibleLine); return;
    default: return;
    }
}

}  // namespace

void viewerKey(Window* v, const win::Message& m) {
    ViewerState* s = stateOf(v);
    if (!s) return;
    const KeyWord key = m.key;
    if (key == NoKey) return;
    const uint8_t scan = scanOf(key);
    if (scan > ScanHomeClr) return;
    const bool ctrl = (m.shift & ShiftCtrl) != 0, shift = (m.shift & ShiftShift) != 0;
    const win::WindowRef ref(v);
    auto twice = [&](Move m) {
        moveCursor(*s, m);
        if (viewerAlive(ref)) moveCursor(*s, m);
    };
    auto plainArrow = [&](uint8_t arrow) { moveCursor(*s, arrowMove(*s, arrow, false, false)); };
    switch (scan) {
    case ScanEsc: win::send(v, m.as(Msg::SystemMenu)); return;
    case ScanHomeClr: refresh(v, *s); return;
    case ScanUp:
    case ScanDown:
    case ScanLeft:
    case ScanRight: moveCursor(*s, arrowMove(*s, scan, ctrl, shift)); return;
    case ScanRollUp: moveCursor(*s, Move::PageForward); return;
    case ScanRollDown: moveCursor(*s, Move::PageBack); return;
    case ScanTab: twice((shift || ctrl) ? Move::BackOne : Move::ForwardOne); return;
    case ScanSpace:
        sendKeyTo(s->fileList, m, key);
        if (viewerAlive(ref)) moveCursor(*s, Move::ForwardOne);
        return;
    case ScanIns:
    case ScanDel:
    case ScanReturn: sendKeyTo(s->fileList, m, key); return;
    case ScanBackspace:
        moveCursor(*s, Move::BackOne);
        if (viewerAlive(ref)) sendKeyTo(s->fileList, m, key);
        return;
    case ScanP: sendKeyTo(s->menuBar, m, key); return;
    default: break;
    }
    if (!ctrl) {
        switch (scan) {
        case ScanF:
        case ScanD:
        case ScanM:
        case ScanS:
        case ScanR:
        case ScanV: sendKeyTo(s->menuBar, m, key); return;
        default: return;
        }
    }
    switch (scan) {
    case ScanE: plainArrow(ScanUp); return;
    case ScanX: plainArrow(ScanDown); return;
    case ScanS: plainArrow(ScanLeft); return;
    case ScanD: plainArrow(ScanRight); return;
    case ScanA: twice(arrowMove(*s, ScanLeft, false, false)); return;
    case ScanF: twice(arrowMove(*s, ScanRight, false, false)); return;
    case ScanR: moveCursor(*s, Move::PageBack); return;
    case ScanC: moveCursor(*s, Move::PageForward); return;
    case ScanW:
    case ScanZ: {
        const bool back = scan == ScanW;
        sendKeyTo(back ? s->beforeButton : s->nextButton, m, key);
        for (int32_t i = 0; i < s->perLine && viewerAlive(ref); ++i) moveCursor(*s, back ? Move::BackOne : Move::ForwardOne);
        return;
    }
    case ScanH:
        moveCursor(*s, Move::BackOne);
        if (viewerAlive(ref)) sendKeyTo(s->fileList, m, makeKey(ScanBackspace, 0x08));
        return;
    case ScanM: sendKeyTo(s->fileList, m, makeKey(ScanReturn, 0x0D)); return;
    case ScanG: sendKeyTo(s->fileList, m, makeKey(ScanDel, 0)); return;
    case ScanV: sendKeyTo(s->fileList, m, makeKey(ScanIns, 0)); return;
    case ScanQ: quickPrefix(*s); return;
    default: return;
    }
}

}  // namespace kob::viewer
