// The decorated frame: geometry of its parts, the hit-test table, painting in active and inactive
// colours, the title row on the text layer.
#include <gtest/gtest.h>

#include "wm/fixture.h"
#include "platform/machine/compose.h"
#include "platform/machine/graphics.h"

namespace kob::wm::testing {
namespace {

constexpr win::FrameStyle AllBoxes = win::FrameStyle::Resizable | win::FrameStyle::Movable
    | win::FrameStyle::MinimiseBox | win::FrameStyle::MaximiseBox;

using Frame = Wm;

TEST_F(Frame, GeometryOfTheParts) {
    Window* w = decorated(40, 48, 160, 96, AllBoxes);
    EXPECT_EQ(win::frameRect(*w), (Rect{37, 28, 202, 147}));
    const FrameParts p = frameParts(*w, 0, 0);
    EXPECT_EQ(p.titleBar, (Rect{40, 32, 199, 47}));
    EXPECT_EQ(p.systemBox, (Rect{40, 32, 54, 47}));
    EXPECT_EQ(p.minimiseButton, (Rect{170, 32, 184, 47}));
    EXPECT_EQ(p.maximiseButton, (Rect{185, 32, 199, 47}));
    EXPECT_EQ(p.titleArea, (Rect{55, 32, 169, 47}));

    Window* thin = decorated(40, 208, 160, 96, win::FrameStyle::ThinFrame | win::FrameStyle::Movable);
    EXPECT_EQ(win::frameRect(*thin), (Rect{37, 204, 202, 307}));
    EXPECT_FALSE(frameParts(*thin, 0, 0).titled);

    Window* onlyMin = decorated(240, 48, 160, 96, win::FrameStyle::Movable | win::FrameStyle::MinimiseBox);
    const FrameParts q = frameParts(*onlyMin, 0, 0);
    EXPECT_TRUE(q.hasMinimise);
    EXPECT_FALSE(q.hasMaximise);
    EXPECT_EQ(q.minimiseButton, (Rect{385, 32, 399, 47}));  // the right-hand slot
}

struct HitCase {
    win::FrameStyle style;
    win::WindowFlag flags;  // Minimised / Maximised
    int x, y;
    win::Hit expected;
};

TEST_F(Frame, HitTestTable) {
    // Client (40, 48) 160 x 96: frame (37, 28)-(202, 147), title bar rows 32..47.
    const HitCase cases[] = {
        {AllBoxes, win::WindowFlag::None, 10, 10, win::Hit::Nothing},
        {AllBoxes, win::WindowFlag::None, 38, 80, win::Hit::Move},
        {AllBoxes, win::WindowFlag::None, 38, 40, win::Hit::ResizeTopLeft},
        {AllBoxes, win::WindowFlag::None, 50, 29, win::Hit::ResizeTopLeft},
        {AllBoxes, win::WindowFlag::None, 38, 130, win::Hit::ResizeBottomLeft},
        {AllBoxes, win::WindowFlag::None, 201, 40, win::Hit::ResizeTopRight},
        {AllBoxes, win::WindowFlag::None, 201, 140, win::Hit::ResizeBottomRight},
        {AllBoxes, win::WindowFlag::None, 100, 29, win::Hit::Move},
        {AllBoxes, win::WindowFlag::None, 100, 146, win::Hit::Move},
        {AllBoxes, win::WindowFlag::None, 100, 100, win::Hit::Client},
        {AllBoxes, win::WindowFlag::None, 45, 40, win::Hit::SystemMenu},
        {AllBoxes, win::WindowFlag::None, 175, 40, win::Hit::Minimise},
        {AllBoxes, win::WindowFlag::None, 190, 40, win::Hit::Maximise},
        {AllBoxes, win::WindowFlag::None, 100, 40, win::Hit::Move},
        {win::FrameStyle::Movable | win::FrameStyle::MinimiseBox, win::WindowFlag::None, 190, 40, win::Hit::Minimise},
        {win::FrameStyle::Movable | win::FrameStyle::MinimiseBox, win::WindowFlag::None, 175, 40, win::Hit::Move},
        {win::FrameStyle::MaximiseBox, win::WindowFlag::None, 175, 40, win::Hit::Nothing},
        {win::FrameStyle::None, win::WindowFlag::None, 100, 40, win::Hit::Nothing},
        {win::FrameStyle::None, win::WindowFlag::None, 38, 40, win::Hit::Nothing},
        {win::FrameStyle::Movable | win::FrameStyle::Resizable, win::WindowFlag::None, 38, 40, win::Hit::ResizeTopLeft},
        {AllBoxes, win::WindowFlag::Maximised, 38, 80, win::Hit::Nothing},
        {AllBoxes, win::WindowFlag::Maximised, 201, 140, win::Hit::Nothing},
        {AllBoxes, win::WindowFlag::Maximised, 100, 40, win::Hit::Nothing},
        {AllBoxes, win::WindowFlag::Maximised, 45, 40, win::Hit::SystemMenu},
        {AllBoxes, win::WindowFlag::Maximised, 190, 40, win::Hit::Maximise},
    };
    for (const HitCase& c : cases) {
        Window* w = decorated(40, 48, 160, 96, c.style);
        win::setFlags(w, c.flags);
        EXPECT_EQ(frameHitTest(w, c.x, c.y), c.expected) << "style " << int(win::bitsOf(c.style)) << " flags "
            << win::bitsOf(c.flags)
                                                           << " at " << c.x << "," << c.y;
        win::destroyWindow(w);
    }
}

TEST_F(Frame, ThinAndMinimisedWindows) {
    Window* thin = decorated(40, 48, 160, 96, win::FrameStyle::ThinFrame | win::FrameStyle::Movable
        | win::FrameStyle::Resizable | win::FrameStyle::MaximiseBox);
    // The row where a title bar would be is client area: no system box or buttons.
    EXPECT_EQ(frameHitTest(thin, 45, 50), win::Hit::Client);
    EXPECT_EQ(frameHitTest(thin, 190, 45), win::Hit::ResizeTopRight);
    EXPECT_EQ(frameHitTest(thin, 100, 45), win::Hit::Move);
    win::destroyWindow(thin);

    Window* w = decorated(8, 32, 32, 32, AllBoxes);
    win::setFlags(w, win::WindowFlag::Minimised);
    EXPECT_EQ(frameHitTest(w, 10, 20), win::Hit::Move);    // its title bar moves it
    EXPECT_EQ(frameHitTest(w, 20, 40), win::Hit::SystemMenu);  // a click on the picture
    EXPECT_EQ(frameHitTest(w, 6, 33), win::Hit::Move);     // no resize corners while minimised
    Window* child = win::createWindow(w, {.x = 0, .y = 0, .width = 16, .height = 16, .backColour = 3});
    EXPECT_EQ(frameHitTest(child, 12, 36), win::Hit::SystemMenu);
}

TEST_F(Frame, DoubleClicks) {
    Window* w = decorated(40, 48, 160, 96, AllBoxes);
    pressNow(100, 40);
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, false); });
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, true); });
    EXPECT_EQ(frameHitTest(w, 100, 40), win::Hit::Maximise);

    mouse::hostButton(mouse::ButtonLeft, false);
    win::setFlags(w, win::WindowFlag::Minimised);
    pressNow(100, 100);
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, false); });
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, true); });
    EXPECT_EQ(frameHitTest(w, 100, 100), win::Hit::Minimise);  // a double click restores a picture
    mouse::hostButton(mouse::ButtonLeft, false);
}

void fillText(char c) {
    text::setWindow(1, 1, text::Columns, text::Rows);
    const std::string line(80, c);
    for (int r = 1; r <= text::Rows; ++r) {
        text::gotoXY(1, r);
        text::putString(line.c_str(), 80);
    }
}

TEST_F(Frame, TitleRowIsCutAndTheBandCellsCleared) {
    Window* w = decorated(40, 48, 160, 96, win::FrameStyle::Movable | win::FrameStyle::MinimiseBox,
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    fillText('x');
    win::setTarget(win::desktop(), win::TargetMode::FrameColumns);
    win::frameRepaint(w);
    // Frame (37, 28)-(202, 147): cell columns 4..25, rows 1..9; the title row is row 2.
    EXPECT_EQ(cells(3, 1, 24), "x                      x");
    EXPECT_EQ(cells(3, 2, 24), "x    ABCDEFGHIJKLMN    x");  // (160 - 30) / 8 - 2 = 14 characters
    EXPECT_EQ(cells(3, 5, 24), "x xxxxxxxxxxxxxxxxxxxx x");
    EXPECT_EQ(cells(3, 9, 24), "x                      x");
}

TEST_F(Frame, PaintsActiveAndInactiveColours) {
    Window* back = decorated(40, 48, 240, 128, AllBoxes, "Inactive window");
    Window* front = decorated(200, 144, 280, 160, AllBoxes | win::FrameStyle::OpenItem, "Active window");
    paintAll();
    EXPECT_TRUE(isActive(front));
    EXPECT_FALSE(isActive(back));
    Window* inner = win::createWindow(back, {.x = 8, .y = 24, .width = 64, .height = 32, .foreColour = 0,
                                             .backColour = 15, .grid = win::GridCells,
                                             .flags = win::WindowFlag::Decorated,
                                             .frameStyle = win::FrameStyle::Movable});
    EXPECT_EQ(win::frontChild(back), inner);
    EXPECT_FALSE(isActive(inner));  // the front child of a background window is still inactive
    win::destroyWindow(inner);
    // front: client (200, 144), frame (197, 124)-(482, 307)
    EXPECT_EQ(gfx::pixel(300, 132), 13);  // title bar, current title bar colour
    EXPECT_EQ(gfx::pixel(198, 200), 13);  // left band face
    EXPECT_EQ(gfx::pixel(197, 200), 15);  // outer reflection
    EXPECT_EQ(gfx::pixel(199, 200), 5);   // inner sunken edge in shadow
    EXPECT_EQ(gfx::pixel(300, 143), 5);   // the line under the title bar
    EXPECT_EQ(gfx::pixel(198, 144), 5);   // resize mark, shadow pass
    EXPECT_EQ(gfx::pixel(198, 145), 15);  // resize mark, reflection pass
    EXPECT_EQ(gfx::pixel(300, 200), 15);  // client background
    // back: client (40, 48), the title bar seen left of the front window
    EXPECT_EQ(gfx::pixel(100, 40), 7);
    EXPECT_EQ(gfx::pixel(38, 100), 7);
    EXPECT_EQ(gfx::pixel(37, 100), 15);
    EXPECT_EQ(gfx::pixel(39, 100), 8);
    EXPECT_EQ(cells(28, 8, 13), "Active window");
    ASSERT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/wm_frames"));
}

TEST_F(Frame, NoForegroundColourMeansTextOnly) {
    Window* w = win::createWindow(win::desktop(), {.x = 40, .y = 48, .width = 160, .height = 96, .backColour = 15,
                                                   .grid = win::GridCells, .flags = win::WindowFlag::Decorated,
                                                   .title = "Plain", .frameStyle = win::FrameStyle::Movable});
    paintAll();
    EXPECT_EQ(gfx::pixel(100, 40), 4);  // the desktop shows where the title bar would be
    EXPECT_EQ(gfx::pixel(38, 100), 4);
    EXPECT_EQ(cells(8, 2, 5), "Plain");
    EXPECT_EQ(gfx::pixel(100, 100), 15);
    (void)w;
}

}  // namespace
}  // namespace kob::wm::testing
