// Text-layer output relative to the drawing target, clipped to its text window by bytes.
// Cell coordinates are 0-based; a target's cell (0, 0) holds its drawing origin.
#pragma once
#include <cstdint>

#include "platform/machine/textlayer.h"
#include "window/colours.h"

namespace kob::win {

// The text grid: 80 x 25 cells of 8 x 16 pixels, and the conversions between pixels and cells.
using kob::text::CellHeight;
using kob::text::CellWidth;
using kob::text::columnOf;
using kob::text::Columns;
using kob::text::columnX;
using kob::text::rowOf;
using kob::text::Rows;
using kob::text::rowY;

// The colour of the text written next: a palette number (from a window record or a colour role),
// of which the text layer shows the low three bits.
void setTextColour(int colour);
inline void setTextColour(Colour colour) { setTextColour(paletteOf(colour)); }
// The text layer's attribute as it is, for putting it back after a stretch of own colours.
uint8_t textAttribute();
void restoreTextAttribute(uint8_t attribute);

// NUL-terminated Shift-JIS text; a double-byte character cut by the window's edge loses a byte.
void writeText(int32_t column, int32_t row, const char* text);
// The same with an explicit length (no NUL needed).
void writeText(int32_t column, int32_t row, const char* text, int32_t length);
// 0, or -1 when outside the current view or text output is suppressed; remembered either way.
int setTextCursor(int32_t column, int32_t row);
int32_t textCursorColumn();
int32_t textCursorRow();
void clearTextWindow();
// '%' deletes the first line (rows move up); anything else inserts an empty first line.
void scrollTextWindow(char direction);
// Fills the screen with the colour, clipped to the current view, pointer hidden meanwhile.
void clearGraphicsScreen(int colour);

}  // namespace kob::win
