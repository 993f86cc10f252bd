// Move and resize: limits and grid, the message before the repaint, the two strips of a move and the
// union of a resize, and a correct screen afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "window/fixture.h"
#include "window/model.h"

namespace kob::win::testing {
namespace {

struct Seen {
    Msg code;
    Rect client;
    size_t paintsBefore;
};

std::vector<Seen>& seen() {
    static std::vector<Seen> v;
    return v;
}

win::Reply noteGeometry(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Moved || m == Msg::Resized) seen().push_back({m, clientRect(*w), paintLog().size()});
    return win::Reply::None;
}

class Move : public WindowSystem {
protected:
    void SetUp() override {
        WindowSystem::SetUp();
        seen().clear();
        setTarget(desktop(), TargetMode::FrameColumns);
        fullRepaint(desktop());
    }
};

TEST_F(Move, ResizeLimits) {
    Window* w = make(100, 100, 200, 100);
    moveResize(w, 100, 100, 10, 10, Msg::Resized);
    EXPECT_EQ(clientRect(*w), Rect::fromSize(100, 100, 32, 32));
    setFlags(w, WindowFlag::Minimised);
    moveResize(w, 100, 100, 10, 10, Msg::Resized);
    EXPECT_EQ(clientRect(*w), Rect::fromSize(100, 100, 10, 10));
    clearFlags(w, WindowFlag::Minimised);
    setScrollAndMaximum(w, -1, -1, 300, 200);
    // Growing to the left past the maximum keeps the right edge.
    moveResize(w, 50, 100, 400, 150, Msg::Resized);
    EXPECT_EQ(clientRect(*w), Rect::fromSize(100 + 10 - 300, 100, 300, 150));
    moveResize(w, 0, 0, 400, 400, Msg::Resized);
    EXPECT_EQ(w->width, 300);
    EXPECT_EQ(w->height, 200);
    EXPECT_EQ(w->y, 100 + 150 - 200);
    // Same x: the left edge stays, the width is cut.
    moveResize(w, w->x, w->y, 500, 100, Msg::Resized);
    EXPECT_EQ(w->width, 300);
    EXPECT_EQ(w->x, 100 + 10 - 300);
    // A maximised window is not held to the maximum.
    setFlags(w, WindowFlag::Maximised);
    moveResize(w, 0, 0, 600, 380, Msg::Resized);
    EXPECT_EQ(clientRect(*w), Rect::fromSize(0, 0, 600, 380));
}

TEST_F(Move, MoveIgnoresLimitsButAppliesTheGrid) {
    Window* w = make(96, 96, 200, 100, 0, -1, 15, GridCells);
    moveResize(w, 13, 21, 20, 20, Msg::Moved);
    EXPECT_EQ(clientRect(*w), Rect::fromSize(8, 16, 24, 32));
    EXPECT_EQ(frameRect(*w), Rect::fromSize(8, 16, 24, 32));
}

TEST_F(Move, HandlerSeesNewGeometryBeforeAnyRepaint) {
    Window* w = make(100, 100, 200, 100, 1, 0, 15);
    setHandler(w, noteGeometry);
    paintLog().clear();
    moveResize(w, 150, 120, 200, 100, Msg::Moved);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, Msg::Moved);
    EXPECT_EQ(seen()[0].client, Rect::fromSize(150, 120, 200, 100));
    EXPECT_EQ(seen()[0].paintsBefore, 0u);
    EXPECT_FALSE(paintLog().empty());
}

TEST_F(Move, HiddenWindowOnlyStoresAndTells) {
    Window* w = make(100, 100, 200, 100, 1, 0, 15, 0, WindowFlag::Hidden);
    setHandler(w, noteGeometry);
    paintLog().clear();
    moveResize(w, 10, 20, 64, 64, Msg::Resized);
    EXPECT_EQ(frameRect(*w), Rect::fromSize(9, 19, 66, 66));
    EXPECT_EQ(seen().size(), 1u);
    EXPECT_TRUE(paintLog().empty());
}

// The parent is repainted only inside the old frame (widened to 8-pixel columns), outside the new one
// the area is refilled, and the screen ends up right.
TEST_F(Move, StripsCoverExactlyTheAreaLeft) {
    struct Case {
        const char* name;
        int32_t dx, dy;
    };
    const Case cases[] = {
        {"up left", -37, -21},  {"up right", 45, -19}, {"down left", -29, 33}, {"down right", 51, 27},
        {"left", -40, 0},       {"right", 24, 0},      {"up", 0, -30},         {"down", 0, 44},
        {"far away", 300, 200}, {"off screen", -250, -190},
    };
    for (const Case& c : cases) {
        Window* other = make(40, 40, 120, 80, 1, 0, 9);
        Window* w = make(250, 180, 160, 96, 2, 5, 15);
        setTarget(desktop(), TargetMode::FrameColumns);
        fullRepaint(desktop());
        const Rect oldFrame = screenFrameOf(w);
        paintLog().clear();
        moveResize(w, w->x + c.dx, w->y + c.dy, w->width, w->height, Msg::Moved);
        const Rect newFrame = screenFrameOf(w);
        const Rect columns{oldFrame.left / 8 * 8, oldFrame.top, (oldFrame.right + 8) / 8 * 8 - 1, oldFrame.bottom};
        std::vector<Rect> desktopFills;
        for (const PaintRecord& r : paintLog()) {
            if (r.window == desktop() && r.event == PaintEvent::Fill) {
                EXPECT_TRUE(columns.contains(r.area)) << c.name;
                EXPECT_FALSE(r.area.intersects(newFrame)) << c.name;
                desktopFills.push_back(r.area);
            }
        }
        // Every pixel of the old frame that the new frame and the other window do not cover was refilled.
        const Rect onScreen = oldFrame.intersected(Rect{0, 0, 639, 399});
        int missed = 0;
        for (int y = onScreen.top; y <= onScreen.bottom; ++y)
            for (int x = onScreen.left; x <= onScreen.right; ++x) {
                if (newFrame.contains(x, y) || screenFrameOf(other).contains(x, y)) continue;
                bool filled = false;
                for (const Rect& f : desktopFills) filled |= f.contains(x, y);
                missed += !filled;
            }
        EXPECT_EQ(missed, 0) << c.name;
        std::string where;
        EXPECT_EQ(screenMismatches(&where), 0) << c.name << ": " << where;
        destroyWindow(w);
        destroyWindow(other);
    }
}

TEST_F(Move, ResizeRepaintsTheUnion) {
    struct Case {
        const char* name;
        Rect to;  // x, y, width, height
    };
    const Case cases[] = {
        {"shrink", {250, 180, 100, 60}},
        {"grow", {250, 180, 260, 150}},
        {"grow up left", {180, 120, 230, 156}},
        {"shrink from the left", {300, 200, 110, 76}},
    };
    for (const Case& c : cases) {
        Window* w = make(250, 180, 160, 96, 2, 5, 15);
        setTarget(desktop(), TargetMode::FrameColumns);
        fullRepaint(desktop());
        const Rect oldFrame = screenFrameOf(w);
        paintLog().clear();
        moveResize(w, c.to.left, c.to.top, c.to.right, c.to.bottom, Msg::Resized);
        const Rect both = oldFrame.united(screenFrameOf(w));
        const Rect view{both.left / 8 * 8, both.top, (both.right + 8) / 8 * 8 - 1, both.bottom + 1};
        for (const PaintRecord& r : paintLog()) EXPECT_TRUE(view.contains(r.area)) << c.name;
        std::string where;
        EXPECT_EQ(screenMismatches(&where), 0) << c.name << ": " << where;
        destroyWindow(w);
    }
}

}  // namespace
}  // namespace kob::win::testing
