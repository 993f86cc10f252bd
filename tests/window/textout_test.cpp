// Text output through the drawing target: byte clipping at both edges, rows outside, the cursor,
// scrolling, the hidden screen.
#include <gtest/gtest.h>

#include <string>

#include "window/fixture.h"
#include "window/textout.h"

namespace kob::win::testing {
namespace {

// Reads the bytes of count cells from one row, with row and column counted from 0 on the screen,
// not from the target.
std::string row(int r, int from, int count) {
    std::string s;
    for (int c = from; c < from + count; ++c) s += static_cast<char>(kob::text::cell(c, r).code);
    return s;
}

class TextOut : public WindowSystem {
protected:
    Window* w = nullptr;
    void SetUp() override {
        // The base has to start the window system before a window can be made.
        WindowSystem::SetUp();
        // The 80 by 64 client is 10 columns by 4 rows, so target cell (0, 0) is screen cell (10,
        // 2).
        w = make(80, 32, 80, 64);  // cells 10..19 x rows 2..5
        setTarget(w, TargetMode::Client);
    }
};

TEST_F(TextOut, WritesRelativeToTheTarget) {
    writeText(2, 1, "abc");
    EXPECT_EQ(row(3, 10, 10), "  abc     ");
}

TEST_F(TextOut, ClippedByBytesAtBothEdges) {
    // The first three bytes fall left of the client and "4" lands in column 10. The check starts
    // one column earlier to see that nothing spilled over.
    writeText(-3, 0, "123456");
    EXPECT_EQ(row(2, 9, 6), " 456  ");
    // Only columns 17, 18 and 19 are left for "abc"; the rest is dropped.
    writeText(7, 1, "abcdef");
    EXPECT_EQ(row(3, 16, 6), " abc  ");
    EXPECT_EQ(row(4, 10, 10), std::string(10, ' '));  // never wraps
}

TEST_F(TextOut, DoubleByteCharacterCutAtTheEdge) {
    const char text[] = "\x82\xa0\x82\xa2";  // two double-byte characters
    // Clipping counts bytes, not characters, so half a character can remain at the edge.
    writeText(-1, 0, text);
    EXPECT_EQ(kob::text::cell(10, 2).code, 0xa0);  // the trail byte of the first one
    EXPECT_EQ(kob::text::cell(11, 2).code, 0x82);
}

TEST_F(TextOut, RowOutsideWritesNothing) {
    // The counter stays the same only if no cell is written. The calls miss above, below, left and
    // right: rows run 0..3 and columns 0..9.
    const uint64_t before = kob::text::generation();
    writeText(0, -1, "abc");
    writeText(0, 4, "abc");
    writeText(-10, 0, "abc");
    writeText(10, 0, "abc");
    EXPECT_EQ(kob::text::generation(), before);
}

TEST_F(TextOut, ScrolledTargetUsesTheOrigin) {
    setScrollAndMaximum(w, 16, 16, -1, -1);
    // With the new scroll the origin is 80 - 16 = 64, column 8, and 32 - 16 = 16, row 1. Cell (1,
    // 1) is then screen cell (9, 2), where "a" is cut off and "b" follows in column 10.
    setTarget(w, TargetMode::Client);
    writeText(1, 1, "ab");  // the origin lies two cells left of and one row above the client area
    EXPECT_EQ(row(2, 10, 4), "b   ");
}

TEST_F(TextOut, HiddenScreenWritesNothingButRemembersTheCursor) {
    setFlags(screenRecord(), WindowFlag::Hidden);
    setTarget(w, TargetMode::Client);
    const uint64_t before = kob::text::generation();
    writeText(0, 0, "abc");
    // The call reports failure but still stores the position, which the two getters return.
    EXPECT_EQ(setTextCursor(3, 2), -1);
    EXPECT_EQ(textCursorColumn(), 3);
    EXPECT_EQ(textCursorRow(), 2);
    clearTextWindow();
    scrollTextWindow('%');
    EXPECT_EQ(kob::text::generation(), before);
    clearFlags(screenRecord(), WindowFlag::Hidden);
}

TEST_F(TextOut, CursorInsideTheView) {
    EXPECT_EQ(setTextCursor(3, 2), 0);
    // The hardware side counts from 1 within the text window, so (3, 2) becomes (4, 3).
    EXPECT_EQ(kob::text::cursorX(), 4);
    EXPECT_EQ(kob::text::cursorY(), 3);
    EXPECT_EQ(setTextCursor(10, 0), -1);
    EXPECT_EQ(setTextCursor(0, 4), -1);
    EXPECT_EQ(setTextCursor(-1, 0), -1);
    // A refused position is remembered too, even a negative one.
    EXPECT_EQ(textCursorColumn(), -1);
}

TEST_F(TextOut, ScrollMovesRowsAndKeepsTheCursor) {
    for (int r = 0; r < 4; ++r) writeText(0, r, std::string(1, static_cast<char>('a' + r)).c_str());
    setTextCursor(2, 1);
    // '%' moves the rows up: "a" leaves at the top and the bottom row turns blank.
    scrollTextWindow('%');
    EXPECT_EQ(row(2, 10, 1), "b");
    EXPECT_EQ(row(4, 10, 1), "d");
    EXPECT_EQ(row(5, 10, 1), " ");
    EXPECT_EQ(kob::text::cursorX(), 3);
    EXPECT_EQ(kob::text::cursorY(), 2);
    // This value moves the rows down instead, so "b" goes back to the second row and the first is
    // blank.
    scrollTextWindow('x');
    EXPECT_EQ(row(2, 10, 1), " ");
    EXPECT_EQ(row(3, 10, 1), "b");
}

TEST_F(TextOut, ClearTextWindowStaysInside) {
    // Opens the whole screen and fills it with "x", so that clearing outside the window would
    // show.
    setTextWindow(1, 1, 80, 25);
    setOrigin(0, 0);
    for (int r = 0; r < 25; ++r) writeText(0, r, std::string(80, 'x').c_str());
    setTarget(w, TargetMode::Client);
    clearTextWindow();
    // Columns 9 and 20 lie just outside the window's 10..19 and keep their "x".
    EXPECT_EQ(row(2, 9, 12), "x          x");
    EXPECT_EQ(row(1, 10, 10), std::string(10, 'x'));
}

TEST_F(TextOut, ClearGraphicsScreenIsClippedToTheView) {
    kob::gfx::setView(0, 0, 639, 399);
    kob::gfx::fillBox(0, 0, 639, 399, 0);
    setTarget(w, TargetMode::Client);
    clearGraphicsScreen(6);
    EXPECT_EQ(kob::gfx::pixel(80, 32), 6);
    EXPECT_EQ(kob::gfx::pixel(159, 95), 6);
    EXPECT_EQ(kob::gfx::pixel(79, 32), 0);
    // With the screen record as target the view is the whole screen, so the same call now reaches
    // both corners.
    setTarget(screenRecord(), TargetMode::Client);
    clearGraphicsScreen(3);
    EXPECT_EQ(kob::gfx::pixel(0, 0), 3);
    EXPECT_EQ(kob::gfx::pixel(639, 399), 3);
}

}  // namespace
}  // namespace kob::win::testing
