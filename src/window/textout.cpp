// Text output relative to the drawing target: byte clipping to the text window, cursor, clear, scroll.
#include <algorithm>
#include <cstring>

#include "platform/machine/graphics.h"
#include "platform/machine/textlayer.h"
#include "window/target.h"
#include "window/textout.h"

namespace kob::win {

namespace {
int32_t g_cursorColumn = 0, g_cursorRow = 0;
}

void setTextColour(int colour) { kob::text::setAttribute(colour); }
uint8_t textAttribute() { return kob::text::attribute(); }
void restoreTextAttribute(uint8_t attribute) { kob::text::setHardwareAttribute(attribute); }

void writeText(int32_t column, int32_t row, const char* text) {
    if (text) writeText(column, row, text, static_cast<int32_t>(std::strlen(text)));
}

void writeText(int32_t column, int32_t row, const char* text, int32_t length) {
    if (textSuppressed() || !text || length <= 0) return;
    const Rect& tw = target().textWindow;
    const int64_t span = tw.right - tw.left;  // last usable window-relative column
    int64_t k = int64_t(column) + text::columnOf(originX()) - (tw.left - 1);
    const int64_t r = int64_t(row) + text::rowOf(originY()) - (tw.top - 1);
    int64_t start = 0, n = length;
    const int64_t e = k + n - 1;
    if (k > 79 || k > span || r < 0 || r > 24 || r > tw.bottom - tw.top || e < 0) return;
    if (k < 0) {
        start = -k;
        n += k;
        k = 0;
    }
    if (k + n - 1 > span) n = span - k + 1;
    n = std::min<int64_t>(n, kob::text::Columns - k);
    if (n <= 0) return;
    kob::text::gotoXY(static_cast<int>(k + 1), static_cast<int>(r + 1));
    kob::text::putString(text + start, static_cast<int>(n));
}

int setTextCursor(int32_t column, int32_t row) {
    g_cursorColumn = column;
    g_cursorRow = row;
    if (textSuppressed()) return -1;
    const Rect& v = target().view;
    const int64_t k = int64_t(column) - text::columnOf(int64_t(v.left) - originX());
    const int64_t r = int64_t(row) - text::rowOf(int64_t(v.top) - originY());
    if (k < 0 || k >= text::Columns || k > text::columnOf(v.right) - text::columnOf(v.left)) return -1;
    if (r < 0 || r >= text::Rows || r > text::rowOf(v.bottom) - text::rowOf(v.top)) return -1;
    kob::text::gotoXY(static_cast<int>(k + 1), static_cast<int>(r + 1));
    return 0;
}

int32_t textCursorColumn() { return g_cursorColumn; }
int32_t textCursorRow() { return g_cursorRow; }

void clearTextWindow() {
    if (!textSuppressed()) kob::text::clearWindow();
}

void scrollTextWindow(char direction) {
    if (textSuppressed()) return;
    kob::text::gotoXY(1, 1);
    if (direction == '%') kob::text::deleteLine();
    else kob::text::insertLine();
    setTextCursor(g_cursorColumn, g_cursorRow);
}

void clearGraphicsScreen(int colour) {
    if (graphicsSuppressed()) return;
    const bool shown = hidePointer();
    kob::gfx::fillBox(0, 0, kob::gfx::ScreenWidth - 1, kob::gfx::ScreenHeight - 1, colour);
    showPointerIf(shown);
}

}  // namespace kob::win
