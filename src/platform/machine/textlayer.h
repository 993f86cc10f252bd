// The 80 x 25 text layer shown over the graphics, and the console operations on it: text window,
// cursor position, string output without automatic scrolling, attribute, clear, insert and delete line,
// cursor shape and the function-key line.
#pragma once
#include <concepts>
#include <cstdint>
#include <string>

namespace kob::text {

constexpr int Columns = 80;
constexpr int Rows = 25;

// One text cell covers 8 x 16 pixels of the graphics. Pixel-to-cell conversions truncate toward zero,
// as every division of the window system does.
constexpr int CellWidth = 8;
constexpr int CellHeight = 16;
template <std::integral T>
constexpr T columnOf(T x) { return x / T(CellWidth); }
template <std::integral T>
constexpr T rowOf(T y) { return y / T(CellHeight); }
template <std::integral T>
constexpr T columnX(T column) { return column * T(CellWidth); }
template <std::integral T>
constexpr T rowY(T row) { return row * T(CellHeight); }

// Hardware attribute bits of a cell.
enum AttrBits : uint8_t {
    AttrVisible = 0x01,
    AttrReverse = 0x04,  // glyph and background swapped (the function-key labels)
    AttrBlue = 0x20,
    AttrRed = 0x40,
    AttrGreen = 0x80,
};

// Colour numbers the shell passes: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow, 7 white.
// Only the low three bits count.
uint8_t attributeForColour(int colour);

// One cell holds one byte of Shift-JIS text: a double-byte character occupies two neighbouring cells,
// lead byte first, so a window edge can cut it in half exactly as the byte clipping says.
struct Cell {
    uint8_t code;
    uint8_t attr;
};

enum class CursorShape { Hidden, Block, Line };

void reset();                                        // all spaces, white, full window, cursor hidden at (1,1)
void setWindow(int left, int top, int right, int bottom);  // 1-based, inclusive
void window(int& left, int& top, int& right, int& bottom);
void gotoXY(int column, int row);                    // 1-based inside the window
int cursorX();                                       // 1-based inside the window
int cursorY();
void setAttribute(int colour);                       // colour number, see attributeForColour
uint8_t attribute();                                 // the current hardware attribute
void setHardwareAttribute(uint8_t attr);             // AttrBits as they are, e.g. without AttrVisible
void putString(const char* bytes, int length);       // at the cursor, no wrap past the window, no scrolling
void clearWindow();
void insertLine();                                   // at the cursor row: rows below move down inside the window
void deleteLine();                                   // at the cursor row: rows below move up inside the window
void setCursorShape(CursorShape shape);
CursorShape cursorShape();
void showFunctionKeyLine(bool shown);
bool functionKeyLineShown();

const Cell& cell(int column, int row);               // 0-based screen cell
const Cell& shownCell(int column, int row);          // as displayed: the function-key line over row 25
std::string rowUtf8(int row);                        // one displayed row decoded from Shift-JIS (trailing spaces kept)
uint64_t generation();                               // bumped by every visible change

}  // namespace kob::text
