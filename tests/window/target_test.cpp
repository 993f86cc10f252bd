// The drawing target: the three modes and their rounding, clipping to ancestors, the view and text
// window setters' clamping and suppression, save and restore.
#include <gtest/gtest.h>

#include "window/fixture.h"

namespace kob::win::testing {
namespace {

using Target = WindowSystem;

TEST_F(Target, FrameCellsRoundsToWholeCells) {
    Window* w = make(13, 40, 100, 50);
    setTarget(w, TargetMode::FrameCells);
    EXPECT_EQ(target().view.left, 8);
    EXPECT_EQ(target().view.right, 119);
    EXPECT_EQ(target().view.top, 32);
    EXPECT_EQ(target().view.bottom, 95);
    EXPECT_EQ(target().textWindow.left, 2);
    EXPECT_EQ(target().textWindow.right, 15);
    EXPECT_EQ(target().textWindow.top, 3);
    EXPECT_EQ(target().textWindow.bottom, 6);
    EXPECT_EQ(originX(), 13);
    EXPECT_EQ(originY(), 40);
}

TEST_F(Target, ModesTable) {
    struct Case {
        TargetMode mode;
        Rect view;
        Rect text;
    };
    Window* w = make(21, 37, 50, 30, 2);  // frame 19..72 x 35..68
    // Client keeps exact pixels and only the cells that lie wholly inside: in 21..70 the first
    // full column starts at 24 and the last ends at 63, which gives 4..8. FrameColumns widens
    // 19..72 to 16..79 but leaves the rows at 35..68, where only text row 4 is whole. FrameCells
    // widens both ways, to rows 32..79.
    const Case cases[] = {
        {TargetMode::Client, {21, 37, 70, 66}, {4, 4, 8, 4}},
        {TargetMode::FrameColumns, {16, 35, 79, 68}, {3, 4, 10, 4}},
        {TargetMode::FrameCells, {16, 32, 79, 79}, {3, 3, 10, 5}},
    };
    for (const Case& c : cases) {
        setTarget(w, c.mode);
        EXPECT_EQ(target().view, c.view) << int(c.mode);
        EXPECT_EQ(target().textWindow, c.text) << int(c.mode);
    }
}

TEST_F(Target, OriginSubtractsScroll) {
    Window* w = make(100, 50, 200, 100);
    // The -1 values leave the maximum size alone. The scroll moves the origin to 100 - 30 = 70 and
    // 50 - 10 = 40.
    setScrollAndMaximum(w, 30, 10, -1, -1);
    setTarget(w, TargetMode::Client);
    EXPECT_EQ(originX(), 70);
    EXPECT_EQ(originY(), 40);
    Window* child = make(40, 20, 50, 50, 0, -1, 7, 0, WindowFlag::None, w);
    // Both calls answer for the place the child's own position counts from, not for the child
    // itself. absoluteOrigin includes the parent's scroll and absolutePosition does not.
    EXPECT_EQ(absoluteOrigin(child), (Point{70, 40}));
    EXPECT_EQ(absolutePosition(child), (Point{100, 50}));
    setTarget(child, TargetMode::Client);
    // The child's place is added to the scrolled origin: 70 + 40 = 110 and 40 + 20 = 60.
    EXPECT_EQ(target().view, (Rect{110, 60, 159, 109}));
}

TEST_F(Target, ClippedToAncestors) {
    Window* parent = make(100, 100, 100, 100);
    Window* partly = make(60, 60, 100, 100, 0, -1, 7, 0, WindowFlag::None, parent);
    setTarget(partly, TargetMode::Client);
    // The child would reach 259, but its parent's client ends at 199.
    EXPECT_EQ(target().view, (Rect{160, 160, 199, 199}));
    EXPECT_FALSE(graphicsSuppressed());
    // Starts at x = 300, beyond the parent's client, so nothing is left to draw on.
    Window* outside = make(200, 0, 50, 50, 0, -1, 7, 0, WindowFlag::None, parent);
    setTarget(outside, TargetMode::Client);
    EXPECT_TRUE(graphicsSuppressed());
}

TEST_F(Target, WindowBeyondTheScreenEdgeDrawsNothing) {
    struct Case {
        int32_t x, y;
    };
    // One window beyond each edge of the screen: right, left, bottom and top. The outward rounding
    // of the frame modes must not bring any of them back.
    for (const Case& c : {Case{700, 100}, Case{-200, 100}, Case{100, 450}, Case{100, -120}}) {
        Window* w = make(c.x, c.y, 64, 64);
        for (TargetMode mode : {TargetMode::Client, TargetMode::FrameColumns, TargetMode::FrameCells}) {
            setTarget(w, mode);
            EXPECT_TRUE(graphicsSuppressed()) << c.x << "," << c.y << " mode " << int(mode);
            EXPECT_TRUE(textSuppressed()) << c.x << "," << c.y << " mode " << int(mode);
        }
        destroyWindow(w);
    }
}

// Emptiness has to be decided on exact pixels, before any rounding. The parent's client ends at
// 196, and rounding that to a whole column gives 199, which would let in two columns of the child
// starting at 198. The same happens with the rows, where 196 rounds to 207.
TEST_F(Target, ChildJustBeyondItsParentsClientStaysEmptyInFrameModes) {
    Window* parent = make(100, 100, 97, 97);  // client 100..196 both ways
    Window* right = make(98, 10, 20, 20, 0, -1, 7, 0, WindowFlag::None, parent);   // starts at 198, in 196's column
    Window* below = make(10, 98, 20, 20, 0, -1, 7, 0, WindowFlag::None, parent);   // starts at row 198, in 196's row
    for (Window* w : {right, below}) {
        for (TargetMode mode : {TargetMode::Client, TargetMode::FrameColumns, TargetMode::FrameCells}) {
            setTarget(w, mode);
            EXPECT_TRUE(graphicsSuppressed()) << (w == right ? "right" : "below") << " mode " << int(mode);
        }
    }
}

TEST_F(Target, NarrowClientHasNoWholeCell) {
    // The client spans x 4..11 and touches columns 0..7 and 8..15 without filling either, so text
    // is off while pixels can still be drawn.
    Window* w = make(4, 0, 8, 32);
    setTarget(w, TargetMode::Client);
    EXPECT_TRUE(textSuppressed());
    EXPECT_FALSE(graphicsSuppressed());
}

TEST_F(Target, HiddenScreenSwitchesDrawingOff) {
    Window* w = make(0, 0, 100, 100);
    // The flag on the screen record turns off drawing for the windows below it, not just for the
    // screen itself.
    setFlags(screenRecord(), WindowFlag::Hidden);
    // This counter would change if anything were drawn, so an equal value after the repaint proves
    // that nothing was.
    const uint64_t before = kob::gfx::generation();
    setTarget(w, TargetMode::Client);
    EXPECT_TRUE(graphicsSuppressed());
    EXPECT_TRUE(textSuppressed());
    // Asking for a valid view or text window directly does not get round the hidden screen.
    setGraphicsView(0, 0, 639, 399);
    setTextWindow(1, 1, 80, 25);
    EXPECT_TRUE(graphicsSuppressed());
    EXPECT_TRUE(textSuppressed());
    fullRepaint(desktop());
    EXPECT_EQ(kob::gfx::generation(), before);
    clearFlags(screenRecord(), WindowFlag::Hidden);
    // The target is set again after the flag is cleared, which switches drawing back on.
    setTarget(w, TargetMode::Client);
    EXPECT_FALSE(graphicsSuppressed());
}

TEST_F(Target, GraphicsViewRules) {
    struct Case {
        Rect in;
        Rect out;
        bool suppressed;
    };
    // Even an empty view ends as a valid rectangle at least two pixels wide and high, so the
    // rectangle alone cannot tell that nothing may be drawn. {650, 0, 700, 50} clamps to 639..639
    // and widens to 638..639, which looks like the permitted 99..100, and only the flag differs.
    const Case cases[] = {
        {{0, 0, 0, 10}, {0, 0, 1, 10}, false},          // one column at x = 0 becomes two
        {{100, 5, 100, 50}, {99, 5, 100, 50}, false},   // one column widens to the left
        {{-20, -5, 700, 500}, {0, 0, 639, 399}, false}, // clamped
        {{-20, 0, -1, 50}, {0, 0, 1, 50}, true},        // left of the screen
        {{650, 0, 700, 50}, {638, 0, 639, 50}, true},   // right of it
        {{50, 10, 40, 20}, {39, 19, 40, 20}, true},     // inverted: collapses to the far corner
        {{30, 30, 30, 30}, {29, 29, 30, 30}, true},     // one pixel
        // What is left of the screen for a window beyond one of its edges: empty before the clamp.
        {{700, 0, 639, 50}, {638, 0, 639, 50}, true},
        {{0, 0, -10, 50}, {0, 0, 1, 50}, true},
        {{0, 420, 100, 399}, {0, 398, 100, 399}, true},
        {{0, 0, 100, -3}, {0, 0, 100, 1}, true},
    };
    for (const Case& c : cases) {
        setGraphicsView(c.in);
        EXPECT_EQ(target().view, c.out) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
        EXPECT_EQ(graphicsSuppressed(), c.suppressed) << c.in.left << "," << c.in.top;
        // The graphics layer gets the same rectangle, in the suppressed cases too.
        const kob::gfx::View v = kob::gfx::view();
        EXPECT_EQ((Rect{v.x1, v.y1, v.x2, v.y2}), c.out);
    }
}

TEST_F(Target, TextWindowRules) {
    struct Case {
        Rect in;
        Rect out;
        bool suppressed;
    };
    // Cells count from 1 to 80 and from 1 to 25. Being outside is judged before the clamp: {81, 1,
    // 90, 25} ends as column 80 over 25 rows and is empty, although a real single column such as
    // {3, 4, 3, 9} is not. Inverted edges are kept as they are rather than swapped.
    const Case cases[] = {
        {{1, 1, 80, 25}, {1, 1, 80, 25}, false},
        {{-5, 0, 90, 30}, {1, 1, 80, 25}, false},
        {{3, 4, 3, 9}, {3, 4, 3, 9}, false},     // one column, several rows
        {{3, 4, 4, 4}, {3, 4, 4, 4}, false},     // two cells in one row
        {{3, 4, 3, 4}, {3, 4, 3, 4}, true},      // a single cell counts as empty
        {{5, 4, 4, 9}, {5, 4, 4, 9}, true},      // right of left
        {{1, 1, 0, 25}, {1, 1, 1, 25}, true},    // right <= 0
        {{81, 1, 90, 25}, {80, 1, 80, 25}, true},
        {{1, 26, 80, 30}, {1, 25, 80, 25}, true},
    };
    for (const Case& c : cases) {
        setTextWindow(c.in.left, c.in.top, c.in.right, c.in.bottom);
        EXPECT_EQ(target().textWindow, c.out) << c.in.left << "," << c.in.top << "," << c.in.right;
        EXPECT_EQ(textSuppressed(), c.suppressed) << c.in.left << "," << c.in.top << "," << c.in.right;
    }
}

TEST_F(Target, SaveAndRestore) {
    kob::mouse::hostSetPresent(true);
    kob::mouse::reset();
    kob::mouse::show();
    setOrigin(5, 6);
    setGraphicsView(10, 20, 30, 40);
    DrawingState saved;
    saveDrawingState(saved);
    // Everything is changed after the save, so a value that matches below can only come from the
    // restore.
    setOrigin(0, 0);
    setGraphicsView(0, 0, 639, 399);
    setTextWindow(2, 2, 10, 10);
    kob::mouse::hide();
    restoreDrawingState(saved);
    EXPECT_EQ(originX(), 5);
    EXPECT_EQ(originY(), 6);
    EXPECT_EQ(target().view, (Rect{10, 20, 30, 40}));
    // The pointer's visibility belongs to the saved state, so the hide above is undone.
    EXPECT_EQ(kob::mouse::query(), 1);
    EXPECT_EQ(target().textWindow, (Rect{2, 2, 10, 10}));  // not part of the state
}

TEST_F(Target, RestoringAnEmptyViewKeepsItEmpty) {
    // This view is stored as 638..639 by 0..10, which would be valid on its own. The saved state
    // must therefore carry the suppression as well, or the restore would open a strip two pixels
    // wide at the edge of the screen.
    setGraphicsView(700, 0, 800, 10);
    DrawingState saved;
    saveDrawingState(saved);
    setGraphicsView(0, 0, 639, 399);
    restoreDrawingState(saved);
    EXPECT_TRUE(graphicsSuppressed());
}

}  // namespace
}  // namespace kob::win::testing
