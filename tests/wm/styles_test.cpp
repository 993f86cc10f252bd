// Drawing styles: colour rules, shapes, labels by cell, and drawing under overlapping windows.
#include <gtest/gtest.h>

#include "window/textout.h"
#include "wm/fixture.h"
#include "wm/styles.h"
#include "platform/machine/graphics.h"

namespace kob::wm::testing {
namespace {

class Styles : public Wm {
protected:
    Window* owner_ = nullptr;
    win::Control* control_ = nullptr;
    void SetUp() override {
        Wm::SetUp();
        // Client at (200, 96); the control at (40, 20) 24 x 12: its edge is (39, 19)-(64, 32).
        owner_ = win::createWindow(win::desktop(), {.x = 200, .y = 96, .width = 160, .height = 96, .backColour = 3,
                                                    .grid = win::GridCells});
        control_ = win::createControl(owner_, 40, 20, 24, 12);
        paintAll();
        win::setTarget(owner_, win::TargetMode::Client);
    }
    static int at(int x, int y) { return gfx::pixel(200 + x, 96 + y); }
};

TEST_F(Styles, EdgeColours) {
    struct Case {
        int style, colour, topLeft, bottomRight;
    };
    const Case cases[] = {
        {StyleButtonRaised, 12, 15, 7}, {StyleButtonPressed, 12, 7, 15}, {StyleButtonEdge, 12, 12, 12},
        {StyleButtonEdge, -1, 7, 7},    {StyleMenuRaised, -1, 15, 5},    {StyleMenuPressed, 12, 5, 15},
        {StyleMenuEdge, -1, 5, 5},      {StyleButtonEraseEdge, 12, 3, 3},
    };
    for (const Case& c : cases) {
        drawStyle(control_, c.style, c.colour);
        EXPECT_EQ(at(39, 25), c.topLeft) << c.style;
        EXPECT_EQ(at(50, 19), c.topLeft) << c.style;
        EXPECT_EQ(at(64, 25), c.bottomRight) << c.style;
        EXPECT_EQ(at(50, 32), c.bottomRight) << c.style;
    }
}

TEST_F(Styles, FillsRingsAndMarks) {
    drawStyle(control_, StyleButtonHighlightFill, 12);  // always the button highlight
    EXPECT_EQ(at(39, 19), 9);
    EXPECT_EQ(at(64, 32), 9);
    drawStyle(control_, StyleMenuHighlightFill, 12);   // the given colour
    EXPECT_EQ(at(50, 25), 12);
    drawStyle(control_, StyleButtonFill, -1);
    EXPECT_EQ(at(50, 25), 15);
    drawStyle(control_, StyleButtonRing, -1);
    EXPECT_EQ(at(38, 25), 9);
    EXPECT_EQ(at(65, 33), 9);
    drawStyle(control_, StyleButtonEraseRing, -1);
    EXPECT_EQ(at(38, 25), 3);
    drawStyle(control_, StyleMenuBullet, -1);
    EXPECT_EQ(at(42, 26), 0);
    EXPECT_EQ(at(46, 30), 0);
    drawStyle(control_, StyleMenuEraseBullet, 12);
    EXPECT_EQ(at(42, 26), 3);
    drawStyle(control_, StyleButtonSmallCheck, -1);
    EXPECT_EQ(at(43, 27), 11);
    drawStyle(control_, 33, 12);  // above 32: nothing
    EXPECT_EQ(at(43, 27), 11);
}

TEST_F(Styles, LabelsByCellEvenWhenGraphicsAreOff) {
    control_->x = 44;
    control_->label = "Label";
    control_->textColumn = 1;
    win::setGraphicsView(-20, -20, -10, -10);
    ASSERT_TRUE(win::graphicsSuppressed());
    drawStyle(control_, StyleMenuLabel, -1);
    EXPECT_EQ(cells(25 + 6, 6 + 1, 5), "Label");  // column 44 / 8 + 1, row 20 / 16 of the target
}

TEST_F(Styles, MenuBevelAndFocusRing) {
    menuBevel(10, 10, 30, 30, false, 0);
    EXPECT_EQ(at(10, 20), 15);
    EXPECT_EQ(at(30, 20), 5);
    menuBevel(10, 10, 30, 30, true, 7);
    EXPECT_EQ(at(10, 20), 7);
    EXPECT_EQ(at(30, 20), 15);

    Window* child = win::createWindow(owner_, {.x = 80, .y = 48, .width = 32, .height = 16, .backColour = 15});
    focusRing(child, 9);
    EXPECT_EQ(at(78, 46), 9);
    EXPECT_EQ(at(113, 65), 9);
}

TEST_F(Styles, OverlappingWindowsStayIntact) {
    // A window in front covers the right half of the owner, and with it part of the control.
    Window* cover = win::createWindow(win::desktop(), {.x = 256, .y = 64, .width = 160, .height = 160, .backColour = 14,
                                                       .grid = win::GridCells});
    paintAll();
    control_->label = "Covered";
    drawStyleOverlapped(control_, StyleButtonEdge, 12);
    drawStyleOverlapped(control_, StyleButtonLabel, 0);
    EXPECT_EQ(at(39, 25), 12);   // left of the cover: drawn
    EXPECT_EQ(at(64, 25), 14);   // x 264, under the cover: left alone
    EXPECT_EQ(cells(30, 7, 7), "Co     ");  // column 32 on lies under the cover
    (void)cover;
}

TEST_F(Styles, ChildrenOfTheOwnerStayIntact) {
    // A child of the owner lies over the control's left end: (32, 16)-(47, 31) in the owner's client.
    Window* child = win::createWindow(owner_, {.x = 32, .y = 16, .width = 16, .height = 16, .backColour = 14,
                                               .grid = win::GridCells});
    paintAll();
    drawStyleOverlapped(control_, StyleButtonFill, 12);
    EXPECT_EQ(at(40, 25), 14);  // under the child: left alone
    EXPECT_EQ(at(56, 25), 12);  // beside it: drawn
    (void)child;
}

}  // namespace
}  // namespace kob::wm::testing
