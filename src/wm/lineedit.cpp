// The line editor: one field on the text layer, every key of its table, insert and overwrite with their
// cursor shapes, and how a pointer press ends it; and the line input box with its prompt bar.
#include "wm/lineedit.h"

#include <algorithm>
#include <cstring>

#include "window/input.h"
#include "platform/machine/graphics.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/colours.h"
#include "window/hittest.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/styles.h"
#include "wm/wait.h"

namespace kob::wm {

namespace {

int g_shape = CursorHidden;

constexpr int BoxBorderColour = 9;
constexpr int BoxBackground = 15;
constexpr int BevelDarkColour = 7;
constexpr int FieldTextColour = 0;
constexpr int32_t BoxHeight = 32;
constexpr int32_t PromptBarBottom = 15;

struct Field {
    char* buffer;
    int n;
    int32_t column, row;  // where the field starts
    int cursor = 0;
    int length = 0;
    bool insert = false;

    int last() const { return n - 2; }  // the highest index a character may take
    void rewriteFrom(int from) const {
        if (from < n - 1) win::writeText(column + from, row, buffer + from, n - 1 - from);
    }
    void placeCursor() const { win::setTextCursor(column + cursor, row); }
};

void backspace(Field& f) {
    if (f.cursor <= 0) return;
    if (f.cursor >= f.n - 1) f.buffer[f.cursor] = ' ';
    std::memmove(f.buffer + f.cursor - 1, f.buffer + f.cursor, static_cast<size_t>(f.n - 1 - f.cursor));
    f.buffer[f.n - 2] = ' ';  // the field stays padded; the NUL stays at n - 1
    --f.cursor;
    --f.length;
    f.rewriteFrom(f.cursor);
}

void deleteAt(Field& f) {
    if (f.cursor >= f.n - 1 || f.cursor >= f.length) return;
    if (f.cursor >= f.n - 2) {
        f.buffer[f.cursor] = ' ';
    } else {
        std::memmove(f.buffer + f.cursor, f.buffer + f.cursor + 1, static_cast<size_t>(f.n - 2 - f.cursor));
        f.buffer[f.n - 2] = ' ';
    }
    --f.length;
    f.rewriteFrom(f.cursor);
}

void type(Field& f, char c) {
    if (f.cursor >= f.last()) return;
    if (f.insert)  // the last byte of the field falls off
        std::memmove(f.buffer + f.cursor + 1, f.buffer + f.cursor, static_cast<size_t>(f.n - 3 - f.cursor));
    const bool atEnd = f.cursor >= f.length;
    f.buffer[f.cursor] = c;
    f.rewriteFrom(f.cursor);
    ++f.cursor;
    if (f.insert || atEnd) f.length = std::min(f.length + 1, f.last());
}

enum class Outcome { Continue, End };

Outcome key(Field& f, KeyWord key, uint8_t shift, int& result) {
    const bool ctrl = (shift & ShiftCtrl) != 0, sh = (shift & ShiftShift) != 0;
    const uint8_t scan = scanOf(key);
    auto ctrlKey = [&](Scan s) { return ctrl && scan == s; };
    if (scan == ScanEsc) {
        result = ctrl ? LineCtrlEscape : sh ? LineShiftEscape : LineEscape;
        return Outcome::End;
    }
    if (scan == ScanTab) {
        result = sh ? LinePrevious : LineNext;
        return Outcome::End;
    }
    if (scan == ScanReturn || ctrlKey(ScanM)) {
        result = LineAccepted;
        return Outcome::End;
    }
    if (scan == ScanLeft || ctrlKey(ScanS) || ctrlKey(ScanA)) {
        if (f.length == 0) {
            result = LinePrevious;
            return Outcome::End;
        }
        if (f.cursor > 0) f.cursor = (sh || ctrlKey(ScanA) || ctrlKey(ScanLeft)) ? 0 : f.cursor - 1;
    } else if (scan == ScanRight || ctrlKey(ScanD) || ctrlKey(ScanF)) {
        if (f.length == 0) {
            result = LineNext;
            return Outcome::End;
        }
        if (f.cursor < f.n - 2 && f.cursor < f.length)
            f.cursor = (sh || ctrlKey(ScanF) || ctrlKey(ScanRight)) ? f.length : f.cursor + 1;
    } else if (scan == ScanBackspace || ctrlKey(ScanH)) {
        backspace(f);
    } else if (scan == ScanDel || ctrlKey(ScanG)) {
        deleteAt(f);
    } else if (scan == ScanIns || ctrlKey(ScanV)) {
        f.insert = !f.insert;
        setTextCursorShape(f.insert ? CursorBlock : CursorLine);
    } else if (ctrlKey(ScanY)) {
        std::memset(f.buffer, ' ', static_cast<size_t>(f.n - 1));
        f.cursor = f.length = 0;
        f.rewriteFrom(0);
    } else if (scan == ScanUp || scan == ScanDown) {
        // ignored
    } else if (charOf(key) != 0) {
        // Keys without a character (function keys) would put a NUL into the text; they are ignored.
        type(f, static_cast<char>(charOf(key)));
    }
    f.placeCursor();
    return Outcome::Continue;
}

}  // namespace

int setTextCursorShape(int shape) {
    if (shape == CursorAsk) return g_shape;
    if (shape < CursorHidden || shape > CursorLine) return g_shape;
    g_shape = shape;
    text::setCursorShape(shape == CursorBlock ? text::CursorShape::Block
                         : shape == CursorLine ? text::CursorShape::Line
                                               : text::CursorShape::Hidden);
    return g_shape;
}

int editLine(char* buffer, int n, bool insert, int& cursor) {
    if (!buffer || n < 2) return LineEscape;
    win::InputState& in = win::input();
    Field f{buffer, n, win::textCursorColumn(), win::textCursorRow()};
    f.insert = insert;
    f.length = static_cast<int>(strnlen(buffer, static_cast<size_t>(n)));
    if (f.length >= n - 1) f.length = 0;
    for (int i = f.length; i < n - 1; ++i) buffer[i] = ' ';
    buffer[n - 1] = '\0';
    f.rewriteFrom(0);
    f.cursor = std::clamp(cursor, 0, f.length);
    f.placeCursor();

    waitForRelease();
    setTextCursorShape(insert ? CursorBlock : CursorLine);
    int result = LineEscape;
    for (;;) {
        in.key = kbd::readKey(kbd::ReadMode::Word);
        if (in.key != NoKey) {
            in.shift = kbd::shiftState();
            if (key(f, in.key, in.shift, result) == Outcome::End) break;
        }
        const mouse::State st = win::readPointer();
        if (st.buttons == 0) continue;
        if (st.buttons & mouse::ButtonLeft) {
            switch (win::plainHitTest(win::frontChild(win::desktop()), st.x, st.y)) {
            case win::Hit::Client: result = LineEscape; break;
            case win::Hit::Frame: result = LineFrame; break;
            default: result = LineOutside; break;
            }
        }
        break;
    }
    buffer[f.length] = '\0';
    buffer[n - 1] = '\0';
    setTextCursorShape(CursorHidden);
    cursor = f.cursor;
    return result;
}

int lineInputBox(int32_t x, int32_t y, char* buffer, int width, const char* prompt, bool insert, bool keep) {
    if (!buffer || width < 2) return -1;
    const uint8_t savedAttribute = text::attribute();
    win::Window* w = win::createWindow(win::desktop(), {.x = x, .y = y, .width = text::columnX(width + 1),
                                                        .height = BoxHeight, .border = 1, .foreColour = BoxBorderColour,
                                                        .backColour = BoxBackground, .grid = win::GridCells,
                                                        .frameStyle = win::FrameStyle::None});
    if (!w) return -1;
    win::setTarget(w, win::TargetMode::FrameColumns);
    win::fullRepaint(w);

    const int32_t cw = w->width, ch = w->height;
    win::setTarget(w, win::TargetMode::FrameColumns);
    menuBevel(0, 0, cw + 1, ch + 1, false, BevelDarkColour);
    menuBevel(1, 1, cw, ch, true, BevelDarkColour);

    win::setTarget(w, win::TargetMode::Client);
    if (!win::graphicsSuppressed())
        gfx::fillBox(win::originX() + 1, win::originY() + 1, win::originX() + cw - 2, win::originY() + PromptBarBottom,
                     win::colourRole(win::RoleMenuHighlight));
    menuBevel(1, PromptBarBottom + 1, cw - 2, ch - 2, true, BevelDarkColour);
    text::setAttribute(win::colourRole(win::RoleMenuHighlightText));
    if (prompt) win::writeText(1, 0, prompt);

    win::setTextCursor(1, 1);
    int cursor = keep ? static_cast<int>(strnlen(buffer, static_cast<size_t>(width))) : 1;
    text::setAttribute(FieldTextColour);
    const int result = editLine(buffer, width, insert, cursor);
    win::destroyWindow(w);
    text::setHardwareAttribute(savedAttribute);
    return result;
}

}  // namespace kob::wm
