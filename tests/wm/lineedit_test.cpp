// The line editor's key table with its result codes and buffer rules, the pointer endings, the cursor
// shapes, and the line input box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "window/textout.h"
#include "wm/fixture.h"
#include "wm/lineedit.h"
#include "platform/machine/graphics.h"

namespace kob::wm::testing {
namespace {

// Drives the line editor and the line input box with scripted input and checks what they leave
// behind. Each test queues keys, clicks or checks first and then makes one blocking call, editLine
// or lineInputBox, which works through the queue until something ends the input. After that the
// test looks at the result code, the buffer, the cursor and the screen. The queue outlives a call,
// so tests that loop over cases clear it at the end of each round.
struct K {
    uint8_t scan, shift;
};

// Turns text into the key presses that would type it, shift state included. A character for which
// keyForCharacter finds no key is skipped, so the result can be shorter than the text.
std::vector<K> typed(const char* text) {
    std::vector<K> keys;
    for (const char* p = text; *p; ++p)
        if (const auto t = keyForCharacter(static_cast<uint8_t>(*p))) keys.push_back({t->scan, t->shift});
    return keys;
}

// Takes the left side by value and appends to that copy, so shared sequences such as Left and
// Return stay unchanged when cases chain them.
std::vector<K> operator+(std::vector<K> a, const std::vector<K>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<K> Return{{ScanReturn, 0}};
const std::vector<K> Left{{ScanLeft, 0}};
const std::vector<K> Right{{ScanRight, 0}};

struct EditCase {
    const char* name;
    const char* initial;
    // Buffer size passed to editLine. The text holds at most n - 2 characters: with n = 10 typing
    // stops after 8, and an initial text of 9 is emptied.
    int n;
    bool insert;
    // Cursor position handed in. The editor writes the final one back through the same variable,
    // which cursorAfter checks.
    int cursor;
    std::vector<K> keys;
    const char* text;
    // Plain numbers for the result code: 1 for RETURN, 0 for ESC, 4 with SHIFT, 7 with CTRL.
    // Leaving backwards gives 2 and forwards 3, by TAB or by an arrow on an empty field.
    int result;
    int cursorAfter;
};

using LineEdit = Wm;

TEST_F(LineEdit, KeyTable) {
    const EditCase cases[] = {
        {"typing stops at n - 2", "", 10, true, 0, typed("abcdefghij") + Return, "abcdefgh", 1, 8},
        {"insert pushes the last out", "abcdefgh", 10, true, 0, typed("x") + Return, "xabcdefg", 1, 1},
        {"overwrite", "abc", 10, false, 0, typed("xy") + Return, "xyc", 1, 2},
        {"overwrite at the end grows", "abc", 10, false, 3, typed("d") + Return, "abcd", 1, 4},
        {"left on empty", "", 10, true, 0, Left, "", 2, 0},
        {"right on empty", "", 10, true, 0, Right, "", 3, 0},
        {"CTRL+S on empty", "", 10, true, 0, {{ScanS, ShiftCtrl}}, "", 2, 0},
        {"CTRL+D on empty", "", 10, true, 0, {{ScanD, ShiftCtrl}}, "", 3, 0},
        {"left at 0 does nothing", "abc", 10, true, 0, Left + typed("x") + Return, "xabc", 1, 1},
        {"cursor written back", "abc", 10, true, 3, Left + Left + Return, "abc", 1, 1},
        {"SHIFT+left to 0", "abc", 10, true, 3, std::vector<K>{{ScanLeft, ShiftShift}} + typed("x") + Return, "xabc", 1, 1},
        {"CTRL+A to 0", "abc", 10, true, 2, std::vector<K>{{ScanA, ShiftCtrl}} + Return, "abc", 1, 0},
        {"CTRL+F to the end", "abc", 10, true, 0, std::vector<K>{{ScanF, ShiftCtrl}} + Return, "abc", 1, 3},
        {"right stops at the end", "abc", 10, true, 2, Right + Right + Right + Return, "abc", 1, 3},
        {"BS", "abc", 10, true, 3, std::vector<K>{{ScanBackspace, 0}} + Return, "ab", 1, 2},
        {"BS in the middle", "abc", 10, true, 1, std::vector<K>{{ScanH, ShiftCtrl}} + Return, "bc", 1, 0},
        {"BS at 0", "abc", 10, true, 0, std::vector<K>{{ScanBackspace, 0}} + Return, "abc", 1, 0},
        {"DEL", "abc", 10, true, 0, std::vector<K>{{ScanDel, 0}} + Return, "bc", 1, 0},
        {"DEL at the end", "abc", 10, true, 3, std::vector<K>{{ScanDel, 0}} + Return, "abc", 1, 3},
        {"CTRL+G on the last cell", "abcdefgh", 10, true, 8, std::vector<K>{{ScanG, ShiftCtrl}} + Return, "abcdefgh", 1, 8},
        {"INS toggles", "abc", 10, true, 0, std::vector<K>{{ScanIns, 0}} + typed("x") + Return, "xbc", 1, 1},
        {"CTRL+V toggles", "abc", 10, false, 0, std::vector<K>{{ScanV, ShiftCtrl}} + typed("x") + Return, "xabc", 1, 1},
        {"CTRL+Y clears", "abc", 10, true, 2, std::vector<K>{{ScanY, ShiftCtrl}} + Return, "", 1, 0},
        {"up and down ignored", "abc", 10, true, 1, std::vector<K>{{ScanUp, 0}, {ScanDown, 0}} + Return, "abc", 1, 1},
        {"CTRL letters without CTRL type", "", 10, true, 0, typed("say") + Return, "say", 1, 3},
        {"too long is emptied", "123456789", 10, true, 5, Return, "", 1, 0},
        {"ESC", "abc", 10, true, 1, {{ScanEsc, 0}}, "abc", 0, 1},
        {"SHIFT+ESC", "abc", 10, true, 1, {{ScanEsc, ShiftShift}}, "abc", 4, 1},
        {"CTRL+ESC", "abc", 10, true, 1, {{ScanEsc, ShiftCtrl}}, "abc", 7, 1},
        {"CTRL wins", "abc", 10, true, 1, {{ScanEsc, ShiftCtrl | ShiftShift}}, "abc", 7, 1},
        {"TAB", "abc", 10, true, 1, {{ScanTab, 0}}, "abc", 3, 1},
        {"SHIFT+TAB", "abc", 10, true, 1, {{ScanTab, ShiftShift}}, "abc", 2, 1},
        {"CTRL+M", "abc", 10, true, 1, {{ScanM, ShiftCtrl}}, "abc", 1, 1},
        {"function keys are not typed", "ab", 10, true, 2, std::vector<K>{{ScanF1, 0}} + Return, "ab", 1, 2},
    };
    for (const EditCase& c : cases) {
        char buffer[32];
        // The filler makes stray writes visible. The array is larger than any n in the table, so
        // the byte at index n can be read and must still be '#'.
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.initial);
        win::setTarget(win::desktop(), win::TargetMode::Client);
        win::setTextCursor(4, 3);
        // The whole script is queued before the call, because editLine does not return until a key
        // ends it.
        for (const K& k : c.keys) key(k.scan, k.shift);
        int cursor = c.cursor;
        EXPECT_EQ(editLine(buffer, c.n, c.insert, cursor), c.result) << c.name;
        EXPECT_STREQ(buffer, c.text) << c.name;
        EXPECT_EQ(cursor, c.cursorAfter) << c.name;
        // For short initial texts this byte still held '#', so the editor itself must have put the
        // terminator there.
        EXPECT_EQ(buffer[c.n - 1], '\0') << c.name;
        EXPECT_EQ(buffer[c.n], '#') << c.name;  // nothing beyond the buffer is touched
        EXPECT_TRUE(scriptUsedUp()) << c.name;
        // Keys left over from a failed case would otherwise be read by the next one.
        steps.clear();
    }
}

TEST_F(LineEdit, FieldOnTheTextLayerAndCursorShapes) {
    char buffer[12] = "dir";
    win::setTarget(win::desktop(), win::TargetMode::Client);
    win::setTextCursor(4, 3);
    // This check runs inside editLine, before the first key is read, while the field is drawn and
    // the cursor is still showing.
    then([] {
        EXPECT_EQ(cells(4, 3, 11), "dir        ");  // padded to n - 1 cells
        EXPECT_EQ(text::cursorShape(), text::CursorShape::Block);
        EXPECT_EQ(setTextCursorShape(CursorAsk), CursorBlock);
    });
    key(ScanIns);
    // INS has switched from insert to overwrite, which changes the block to a line. The "/w" typed
    // next still lengthens the text, since the cursor is at its end.
    then([] { EXPECT_EQ(text::cursorShape(), text::CursorShape::Line); });
    for (const K& k : typed("/w")) key(k.scan, k.shift);
    key(ScanReturn);
    int cursor = 3;
    EXPECT_EQ(editLine(buffer, 12, true, cursor), LineAccepted);
    EXPECT_STREQ(buffer, "dir/w");
    // The field stays on screen after the call: 5 characters and 6 blanks fill the 11 cells.
    EXPECT_EQ(cells(4, 3, 11), "dir/w      ");
    EXPECT_EQ(setTextCursorShape(CursorAsk), CursorHidden);
}

TEST_F(LineEdit, PointerEndings) {
    Window* front = decorated(104, 96, 200, 96, win::FrameStyle::Movable);
    decorated(320, 240, 200, 96, win::FrameStyle::Movable);
    // The first window is raised so that it counts as the front one; the cases tell a press on it
    // from a press on the other window.
    win::bringToFront(front);
    struct Case {
        int x, y, button, result;
    };
    const Case cases[] = {
        {150, 150, mouse::ButtonLeft, LineEscape},    // the front window's client area
        {150, 84, mouse::ButtonLeft, LineFrame},      // its title bar
        {400, 300, mouse::ButtonLeft, LineOutside},   // another window
        {150, 150, mouse::ButtonRight, LineEscape},   // any other button
    };
    for (const Case& c : cases) {
        char buffer[10] = "abc";
        win::setTarget(win::desktop(), win::TargetMode::Client);
        win::setTextCursor(0, 0);
        click(c.x, c.y, c.button);
        int cursor = 3;
        EXPECT_EQ(editLine(buffer, 10, true, cursor), c.result) << c.x << "," << c.y;
        EXPECT_STREQ(buffer, "abc");
        // Puts the button up by hand and drops any steps left, so the next round starts with no
        // button held.
        mouse::hostButton(c.button, false);
        steps.clear();
    }
}

TEST_F(LineEdit, InputBox) {
    char buffer[16] = "*.TXT";
    then([] {
        // The box is at pixel (160, 96), which is cell (20, 6) with cells of 8 by 16, so cell (1,
        // 0) of the box is (21, 6) on the screen.
        EXPECT_EQ(cells(21, 6, 5), "Mask:");         // the prompt bar at cell (1, 0)
        EXPECT_EQ(cells(21, 7, 15), "*.TXT          ");
        EXPECT_EQ(gfx::pixel(170, 100), 5);           // prompt bar in menu highlight
    });
    // Removes the final T, which shows that editing starts at the end of the text: "*.TXT" becomes
    // "*.TX", and typing DOC gives "*.TXDOC".
    key(ScanBackspace);
    for (const K& k : typed("DOC")) key(k.scan, k.shift);
    key(ScanReturn);
    const int before = win::topLevelCount();
    EXPECT_EQ(lineInputBox(160, 96, buffer, 16, "Mask:", true, true), LineAccepted);
    EXPECT_STREQ(buffer, "*.TXDOC");
    // The box must have removed its own window by the time it returns.
    EXPECT_EQ(win::topLevelCount(), before);
}

}  // namespace
}  // namespace kob::wm::testing
