// The line editor on the text layer and the line input box around it. The editor says how editing
// ended with a result code, so callers can treat TAB and SHIFT+TAB as moves between fields.
#pragma once
#include <cstdint>

namespace kob::wm {

enum LineResult : int {
    LineEscape = 0,         // ESC, a press in the front window's client area, another button
    LineAccepted = 1,       // RETURN or CTRL+M
    LinePrevious = 2,       // SHIFT+TAB, or a left move on an empty text
    LineNext = 3,           // TAB, or a right move on an empty text
    LineShiftEscape = 4,
    LineOutside = 5,        // a left press outside the front-most top-level window
    LineFrame = 6,          // a left press on its frame
    LineCtrlEscape = 7,
};

enum EditCursor : int { CursorHidden = 0, CursorBlock = 1, CursorLine = 2, CursorAsk = -1 };

// Sets the text cursor's shape (0 hidden, 1 block for insert, 2 line for overwrite); with -1 only
// returns the shape set last.
int setTextCursorShape(int shape);

// Edits the NUL-terminated buffer of n bytes (at most n - 2 characters) at the current text cursor.
// The cursor index is limited to the text and written back at the end.
int editLine(char* buffer, int n, bool insert, int& cursor);

// A small box at (x, y) on the desktop with a prompt bar over the field; width is the buffer size and
// the field's width in characters. keep: start with the cursor at the end of the current text.
// The editor's result, or -1 when the box cannot be made.
int lineInputBox(int32_t x, int32_t y, char* buffer, int width, const char* prompt, bool insert, bool keep);

}  // namespace kob::wm
