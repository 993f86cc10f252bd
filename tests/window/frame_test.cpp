// The frame operation: plain borders, codes that only compute, the frame hook, and the text cells
// cleared under borders of two pixels or more.
#include <gtest/gtest.h>

#include <string>

#include "window/fixture.h"
#include "window/frame.h"
#include "window/hooks.h"
#include "window/textout.h"

namespace kob::win::testing {
namespace {

void fillText(char c) {
    setTextWindow(1, 1, 80, 25);
    setOrigin(0, 0);
    const std::string row(80, c);
    for (int r = 0; r < 25; ++r) writeText(0, r, row.c_str());
}

int blanks() {
    int n = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) n += kob::text::cell(c, r).code == ' ';
    return n;
}

class Frame : public WindowSystem {
protected:
    void paintFrame(Window* w) {
        setTarget(w, TargetMode::FrameColumns);
        const Point o = absoluteOrigin(w);
        frameOperation(w, FramePaint, o.x, o.y);
    }
};

TEST_F(Frame, PlainBorderIsNestedRectangles) {
    kob::gfx::fillBox(0, 0, 639, 399, 0);
    Window* w = make(101, 83, 50, 30, 3, 5, 15);
    paintFrame(w);
    // Three one-pixel rectangles just outside the client area: x 98..153, y 80..115.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kob::gfx::pixel(98 + i, 90), 5);
        EXPECT_EQ(kob::gfx::pixel(153 - i, 90), 5);
        EXPECT_EQ(kob::gfx::pixel(120, 80 + i), 5);
        EXPECT_EQ(kob::gfx::pixel(120, 115 - i), 5);
    }
    EXPECT_EQ(kob::gfx::pixel(97, 90), 0);
    EXPECT_EQ(kob::gfx::pixel(101, 90), 0);  // the client area is not touched
    EXPECT_EQ(kob::gfx::pixel(154, 90), 0);
}

TEST_F(Frame, NoColourNoRectangleButCellsCleared) {
    kob::gfx::fillBox(0, 0, 639, 399, 0);
    Window* w = make(104, 96, 48, 32, 3, -1, 15);
    fillText('x');
    const uint64_t before = kob::gfx::generation();
    paintFrame(w);
    EXPECT_EQ(kob::gfx::generation(), before);
    EXPECT_GT(blanks(), 0);
}

TEST_F(Frame, BorderOfOneLeavesTheTextAlone) {
    Window* w = make(104, 96, 48, 32, 1, 5, 15);
    fillText('x');
    paintFrame(w);
    EXPECT_EQ(blanks(), 0);
}

TEST_F(Frame, ComputeCodesNeverDraw) {
    Window* w = make(104, 96, 48, 32, 3, 5, 15);
    fillText('x');
    const uint64_t before = kob::gfx::generation();
    setTarget(w, TargetMode::FrameColumns);
    setTextWindow(3, 3, 9, 9);
    for (uint16_t code : {FrameCompute, FrameGeometry}) frameOperation(w, code, 0, 0);
    EXPECT_EQ(kob::gfx::generation(), before);
    EXPECT_EQ(target().textWindow, (Rect{3, 3, 9, 9}));
    EXPECT_EQ(blanks(), 0);
}

// The cells under the band: frame x 100..171 (cells 12..21), y 90..141 (rows 5..8); the client
// starts at x 104, y 94, so the band is one cell wide and one row high.
TEST_F(Frame, CellsUnderTheBand) {
    Window* w = make(104, 94, 64, 44, 4, 5, 15);
    fillText('x');
    paintFrame(w);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            const bool band = c >= 12 && c <= 21 && r >= 5 && r <= 8 && (r == 5 || r == 8 || c == 12 || c == 21);
            EXPECT_EQ(kob::text::cell(c, r).code, band ? ' ' : 'x') << c << "," << r;
        }
}

TEST_F(Frame, WideBandClearsSeveralCells) {
    Window* w = make(120, 128, 64, 64, 20, 5, 15);  // frame 100..203 x 108..211
    fillText('x');
    paintFrame(w);
    // Cells 12..25 x rows 6..13; nc = 119 / 8 - 100 / 8 + 1 = 3 columns, nr = 127 / 16 - 108 / 16 + 1 = 2 rows.
    struct Case {
        int column, row;
        char code;
    };
    const Case cases[] = {
        {15, 6, ' '}, {20, 7, ' '}, {18, 12, ' '}, {18, 13, ' '}, {18, 5, 'x'}, {18, 14, 'x'}, {14, 8, ' '},
        {15, 8, 'x'}, {22, 8, 'x'}, {23, 8, ' '}, {25, 10, ' '}, {26, 10, 'x'}, {11, 10, 'x'}, {18, 10, 'x'},
    };
    for (const Case& c : cases) EXPECT_EQ(kob::text::cell(c.column, c.row).code, c.code) << c.column << "," << c.row;
}

TEST_F(Frame, FramePartlyLeftOfTheScreen) {
    Window* w = make(-20, 40, 100, 40, 4, 5, 15);  // frame -24..83
    fillText('x');
    paintFrame(w);
    EXPECT_EQ(kob::text::cell(0, 2).code, ' ');
    EXPECT_EQ(kob::text::cell(10, 2).code, ' ');
    EXPECT_EQ(kob::text::cell(0, 3).code, 'x');  // the left band lies off the screen
    EXPECT_EQ(kob::text::cell(10, 3).code, ' ');
}

std::vector<uint16_t>& hookCalls() {
    static std::vector<uint16_t> v;
    return v;
}

int testHook(Window* w, uint16_t code, int32_t, int32_t) {
    hookCalls().push_back(code);
    w->frameX = w->x - 3;
    w->frameY = w->y - 20;
    w->frameWidth = w->width + 6;
    w->frameHeight = w->height + 24;
    return 0;
}

TEST_F(Frame, DecoratedFramesGoThroughTheHook) {
    installWindowSystemServices({.frame = testHook});
    hookCalls().clear();
    Window* w = createWindow(desktop(), {.x = 100, .y = 100, .width = 200, .height = 100, .foreColour = 0,
                                         .backColour = 15, .flags = WindowFlag::Decorated, .title = "T",
                                         .frameStyle = FrameStyle::Movable});
    EXPECT_EQ(frameRect(*w), Rect::fromSize(97, 80, 206, 124));
    const uint64_t before = kob::gfx::generation();
    paintFrame(w);
    EXPECT_EQ(kob::gfx::generation(), before);  // no plain border for a decorated window
    EXPECT_EQ(hookCalls(), (std::vector<uint16_t>{FrameCompute, FramePaint}));
    installWindowSystemServices({});
}

TEST_F(Frame, FrameOperationKeepsTheOrigin) {
    Window* w = make(104, 94, 64, 44, 4, 5, 15);
    setTarget(w, TargetMode::FrameColumns);
    setOrigin(33, 44);
    frameOperation(w, FramePaint, 0, 0);
    EXPECT_EQ(originX(), 33);
    EXPECT_EQ(originY(), 44);
}

TEST(ColourRoles, NamesAndDefaults) {
    resetColourRoles();
    EXPECT_STREQ(colourRoleName(RoleCurrentTitleBar), "current title bar");
    EXPECT_STREQ(colourRoleName(RoleRootWindow), "root window");
    EXPECT_STREQ(colourRoleName(RoleButtonMark), "button mark");
    EXPECT_EQ(colourRole(RoleCurrentTitleBar), 13);
    EXPECT_EQ(colourRole(RoleBackgroundFrameShadow), 8);
    EXPECT_EQ(colourRole(RoleButtonHighlight), 9);
    EXPECT_EQ(colourRole(RoleRootWindow), 4);
    EXPECT_EQ(colourRole(24), -1);
    setColourRole(RoleRootWindow, 1);
    EXPECT_EQ(colourRoleTable()[RoleRootWindow], 1);
    resetColourRoles();
    EXPECT_EQ(colourRole(RoleRootWindow), 4);
}

}  // namespace
}  // namespace kob::win::testing
