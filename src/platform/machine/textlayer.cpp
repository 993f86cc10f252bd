// The 80 x 25 text layer and the console operations on it (window, cursor, output, insert and delete line).
#include "platform/machine/textlayer.h"

#include <algorithm>
#include <cstring>

#include "base/sjis.h"
#include "platform/machine/damage.h"

namespace kob::text {

namespace {

constexpr uint8_t Space = 0x20;
constexpr uint8_t White = AttrVisible | AttrBlue | AttrRed | AttrGreen;
constexpr int FunctionKeyRow = Rows - 1;

struct State {
    Cell cells[Rows][Columns];
    int left = 1, top = 1, right = Columns, bottom = Rows;  // 1-based, inclusive
    int cursorX = 1, cursorY = 1;                           // 1-based inside the window
    uint8_t attribute = White;
    CursorShape shape = CursorShape::Hidden;
    bool functionKeys = false;
    uint64_t generation = 0;
};

void blankRow(Cell* row, int from, int to, uint8_t attr) {
    for (int c = from; c <= to; ++c) row[c] = {Space, attr};
}

State makeState() {
    State s;
    for (auto& row : s.cells) blankRow(row, 0, Columns - 1, White);
    return s;
}

State& state() {
    static State s = makeState();
    return s;
}

void changed() { ++state().generation; }

// The function-key line as the console shows it: ten labels in reverse video, in two groups of five.
struct FunctionKeyLine {
    Cell cells[Columns];
    FunctionKeyLine() {
        static const char* const labels[10] = {"C1", "CU", "CA", "S1", "SU", "VOID", "NWL", "INS", "REP", "^Z"};
        constexpr int LabelWidth = 6;
        constexpr uint8_t LabelAttr = White | AttrReverse;
        blankRow(cells, 0, Columns - 1, White);
        for (int i = 0; i < 10; ++i) {
            int start = (i < 5 ? 4 : 43) + (i % 5) * (LabelWidth + 1);
            for (int k = 0; k < LabelWidth; ++k) cells[start + k] = {Space, LabelAttr};
            const char* label = labels[i];
            for (int k = 0; label[k] && k < LabelWidth - 1; ++k)
                cells[start + 1 + k].code = static_cast<uint8_t>(label[k]);
        }
    }
};

const FunctionKeyLine& functionKeyLine() {
    static const FunctionKeyLine line;
    return line;
}

}  // namespace

uint8_t attributeForColour(int colour) {
    uint8_t attr = AttrVisible;
    if (colour & 1) attr |= AttrBlue;
    if (colour & 2) attr |= AttrGreen;
    if (colour & 4) attr |= AttrRed;
    return attr;
}

void reset() {
    State& s = state();
    uint64_t gen = s.generation;
    s = makeState();
    s.generation = gen;
    damage::markTextRows(0, Rows - 1);
    changed();
}

// Values beyond the screen are clamped; a window with its edges reversed is taken as the single row or
// column at its left or top edge, so the console never holds an inverted window.
void setWindow(int left, int top, int right, int bottom) {
    State& s = state();
    const int oldColumn = s.left + s.cursorX, oldRow = s.top + s.cursorY;
    s.left = std::clamp(left, 1, Columns);
    s.right = std::clamp(right, s.left, Columns);
    s.top = std::clamp(top, 1, Rows);
    s.bottom = std::clamp(bottom, s.top, Rows);
    s.cursorX = 1;
    s.cursorY = 1;
    // The window itself is invisible; only a shown cursor that moved changes the picture. Drawing targets
    // are set many times a pass, and a change here would make an idle screen present again and again.
    if (s.shape != CursorShape::Hidden && (s.left + s.cursorX != oldColumn || s.top + s.cursorY != oldRow)) changed();
}

void window(int& left, int& top, int& right, int& bottom) {
    const State& s = state();
    left = s.left;
    top = s.top;
    right = s.right;
    bottom = s.bottom;
}

// A position outside the window is ignored, as the console does.
void gotoXY(int column, int row) {
    State& s = state();
    if (column < 1 || row < 1 || column > s.right - s.left + 1 || row > s.bottom - s.top + 1) return;
    if (s.cursorX == column && s.cursorY == row) return;
    s.cursorX = column;
    s.cursorY = row;
    if (s.shape != CursorShape::Hidden) changed();
}

int cursorX() { return state().cursorX; }
int cursorY() { return state().cursorY; }

void setAttribute(int colour) { state().attribute = attributeForColour(colour); }
uint8_t attribute() { return state().attribute; }
void setHardwareAttribute(uint8_t attr) { state().attribute = attr; }

// The bytes go into the cursor row up to the window's right edge; the rest is dropped. The cursor ends
// after the last byte written, or on the last column when the row was filled. Only the cells that came out
// different are damaged (the clock writes its whole reading every second).
void putString(const char* bytes, int length) {
    if (!bytes || length <= 0) return;
    State& s = state();
    int width = s.right - s.left + 1;
    int room = width - s.cursorX + 1;
    int n = std::min(length, room);
    if (n <= 0) return;
    const int rowIndex = s.top - 1 + s.cursorY - 1;
    Cell* row = s.cells[rowIndex];
    int column = s.left - 1 + s.cursorX - 1;
    int first = Columns, last = -1;
    for (int i = 0; i < n; ++i) {
        const Cell cell{static_cast<uint8_t>(bytes[i]), s.attribute};
        Cell& to = row[column + i];
        if (to.code == cell.code && to.attr == cell.attr) continue;
        to = cell;
        first = std::min(first, column + i);
        last = column + i;
    }
    s.cursorX = std::min(s.cursorX + n, width);
    damage::markTextCells(rowIndex, first, last);
    changed();
}

void clearWindow() {
    State& s = state();
    for (int r = s.top - 1; r < s.bottom; ++r) blankRow(s.cells[r], s.left - 1, s.right - 1, s.attribute);
    s.cursorX = 1;
    s.cursorY = 1;
    damage::markTextRows(s.top - 1, s.bottom - 1);
    changed();
}

void insertLine() {
    State& s = state();
    int first = s.top - 1 + s.cursorY - 1, last = s.bottom - 1;
    int from = s.left - 1, count = s.right - s.left + 1;
    for (int r = last; r > first; --r)
        std::memmove(&s.cells[r][from], &s.cells[r - 1][from], sizeof(Cell) * static_cast<size_t>(count));
    blankRow(s.cells[first], from, s.right - 1, s.attribute);
    damage::markTextRows(first, last);
    changed();
}

void deleteLine() {
    State& s = state();
    int first = s.top - 1 + s.cursorY - 1, last = s.bottom - 1;
    int from = s.left - 1, count = s.right - s.left + 1;
    for (int r = first; r < last; ++r)
        std::memmove(&s.cells[r][from], &s.cells[r + 1][from], sizeof(Cell) * static_cast<size_t>(count));
    blankRow(s.cells[last], from, s.right - 1, s.attribute);
    damage::markTextRows(first, last);
    changed();
}

void setCursorShape(CursorShape shape) {
    State& s = state();
    if (s.shape == shape) return;
    s.shape = shape;
    changed();
}

CursorShape cursorShape() { return state().shape; }

void showFunctionKeyLine(bool shown) {
    State& s = state();
    if (s.functionKeys == shown) return;
    s.functionKeys = shown;
    damage::markTextRows(FunctionKeyRow, FunctionKeyRow);
    changed();
}

bool functionKeyLineShown() { return state().functionKeys; }

const Cell& cell(int column, int row) {
    static const Cell outside{Space, 0};
    if (column < 0 || column >= Columns || row < 0 || row >= Rows) return outside;
    return state().cells[row][column];
}

const Cell& shownCell(int column, int row) {
    if (row == FunctionKeyRow && state().functionKeys && column >= 0 && column < Columns)
        return functionKeyLine().cells[column];
    return cell(column, row);
}

namespace {

bool printableSingle(uint8_t b) { return (b >= 0x20 && b < 0x7F) || (b >= 0xA1 && b <= 0xDF); }

// One character of the row in UTF-8, keeping its column count: an unassigned pair becomes two spaces.
std::string decodeOne(const char* bytes, int length) {
    bool ok = true;
    std::string u = sjis::toUtf8(std::string_view(bytes, static_cast<size_t>(length)), &ok);
    return ok ? u : std::string(static_cast<size_t>(length), ' ');
}

}  // namespace

std::string rowUtf8(int row) {
    if (row < 0 || row >= Rows) return {};
    // Clean the row first: a lead byte without its trail (cut by a window edge or at the end of the row)
    // and every byte without a glyph show as a space.
    char clean[Columns];
    int c = 0;
    while (c < Columns) {
        uint8_t b = shownCell(c, row).code;
        if (sjis::isLead(b) && c + 1 < Columns && sjis::isTrail(shownCell(c + 1, row).code)) {
            clean[c] = static_cast<char>(b);
            clean[c + 1] = static_cast<char>(shownCell(c + 1, row).code);
            c += 2;
            continue;
        }
        clean[c++] = printableSingle(b) ? static_cast<char>(b) : ' ';
    }
    bool ok = true;
    std::string out = sjis::toUtf8(std::string_view(clean, Columns), &ok);
    if (ok) return out;
    out.clear();
    for (c = 0; c < Columns;) {
        int n = sjis::isLead(static_cast<uint8_t>(clean[c])) ? 2 : 1;
        out += decodeOne(clean + c, n);
        c += n;
    }
    return out;
}

uint64_t generation() { return state().generation; }

}  // namespace kob::text
