// The Window Map: the desktop three screens each way, the scale factors, miniatures in stacking order
// (none for hidden windows and confirmations), the view rectangle, scrolling at the edges with the map
// staying put, a drag that moves a window into another screen, double click to centre, the timer
// check, a second opening, and the 28-byte record with the scroll origin.
#include <gtest/gtest.h>

#include <vector>

#include "accessories/windowmap.h"
#include "core/apps.h"
#include "core/desktopfile.h"
#include "platform/machine/compose.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "settings/palette.h"
#include "window/colours.h"
#include "wm/fixture.h"

namespace kob::acc {
namespace {

using win::Msg;
using win::Window;
using wm::testing::Wm;

class WindowMap : public Wm {
public:
    static Window* map() { return windowMapWindow(); }
    static Window* open() {
        EXPECT_EQ(openWindowMap(nullptr), 0);
        Window* m = map();
        EXPECT_NE(m, nullptr);
        return m;
    }
    static Window* plain(int32_t x, int32_t y, int32_t w, int32_t h, win::WindowType type = win::WindowType::Command) {
        Window* win = decorated(x, y, w, h, win::FrameStyle::Movable, "plain");
        win->type = win->client->type = type;
        return win;
    }
    static std::vector<Window*> miniatures(Window* m) {
        std::vector<Window*> out;  // back to front
        for (Window* c = win::backChild(m); c && !win::isClientRecord(c); c = c->prev) out.push_back(c);
        return out;
    }
    static void arrow(Window* m, uint8_t scan, uint8_t shift = 0) {
        win::input().key = keyWordFor(scan, shift);
        win::input().shift = shift;
        win::setTarget(m, win::TargetMode::Client);
        win::send(m, win::inputMessage(Msg::Key));
    }
    static win::Window* desk() { return win::desktop(); }
};

TEST_F(WindowMap, OpensCentredAndMakesTheDesktopThreeScreensEachWay) {
    Window* m = open();
    EXPECT_EQ(m->type, win::WindowType::WindowMap);
    EXPECT_STREQ(m->title, "Window Map");
    EXPECT_EQ(win::clientRect(*m), Rect::fromSize(240, 128, 160, 120));  // the top on a text row
    EXPECT_EQ(m->frameStyle, win::FrameStyle::Resizable | win::FrameStyle::Movable | win::FrameStyle::MinimiseBox);
    EXPECT_EQ(m->minWidth, 160);
    EXPECT_EQ(m->minHeight, 120);
    EXPECT_EQ(m->timerMode, win::TimerPeriodic);
    EXPECT_EQ(m->timerInterval, 200u);
    EXPECT_EQ(desk()->width, 1920);
    EXPECT_EQ(desk()->height, 1200);
    EXPECT_EQ(m->backColour, desk()->backColour);
}

TEST_F(WindowMap, ScaleFactors) {
    Window* m = open();
    struct Case {
        int32_t width, height, sx, sy;
    } const cases[] = {{160, 120, 12, 10}, {320, 240, 6, 5}, {200, 150, 9, 8}, {640, 400, 3, 3}};
    for (const Case& c : cases) {
        win::moveResize(m, m->x, m->y, c.width, c.height, Msg::Resized);
        const Scale s = mapScale(m);
        EXPECT_EQ(s.x, c.sx) << c.width;
        EXPECT_EQ(s.y, c.sy) << c.height;
    }
}

TEST_F(WindowMap, MiniaturesFollowTheStackingOrderWithoutHiddenWindowsAndConfirmations) {
    Window* a = plain(120, 100, 240, 160);
    Window* b = plain(700, 420, 120, 80);
    Window* hidden = plain(0, 0, 64, 64);
    win::setFlags(hidden, win::WindowFlag::Hidden);
    Window* confirmation = plain(200, 200, 100, 80, win::WindowType::ConfirmDialog);
    Window* m = open();
    std::vector<Window*> minis = miniatures(m);
    ASSERT_EQ(minis.size(), 2u);
    EXPECT_EQ(miniatureWindowId(minis[0]), a->id);
    EXPECT_EQ(miniatureWindowId(minis[1]), b->id);
    // The windows snap to the cells: a at (120, 96), 240 x 160; b at (696, 416), 120 x 80.
    EXPECT_EQ(win::clientRect(*minis[0]), Rect::fromSize(10, 9, 20, 16));
    EXPECT_EQ(win::clientRect(*minis[1]), Rect::fromSize(58, 41, 10, 8));
    EXPECT_EQ(minis[0]->backColour, 15);
    EXPECT_EQ(minis[1]->backColour, 13);  // the front-most mapped window
    EXPECT_EQ(minis[0]->border, 1);
    paintAll();
    // The view rectangle: (0, 0)-(52, 39) in the map's client in the frame shadow colour, and one in.
    EXPECT_EQ(gfx::pixel(240 + 52, 128 + 20), win::colourRole(win::RoleCurrentFrameShadow));
    EXPECT_EQ(gfx::pixel(240 + 51, 128 + 20), win::colourRole(win::RoleCurrentFrameReflection));
    EXPECT_EQ(gfx::pixel(240 + 20, 128 + 39), win::colourRole(win::RoleCurrentFrameShadow));
    EXPECT_EQ(gfx::pixel(240 + 63, 128 + 45), 13);  // inside b's miniature
    EXPECT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/accessories_windowmap"));
    (void)confirmation;
}

TEST_F(WindowMap, ScrollingStopsAtTheEdgesAndTheMapStaysOnTheScreen) {
    Window* m = open();
    const int32_t screenX = m->x - desk()->scrollX, screenY = m->y - desk()->scrollY;
    win::setScrollAndMaximum(desk(), 1920 - 640 - 30, 0, -1, -1);
    m->x = desk()->scrollX + screenX;
    struct Step {
        uint8_t scan, shift;
        int32_t x, y;
    } const steps[] = {
        {ScanRight, 0, 1280, 0},        {ScanRight, 0, 1280, 0},   {ScanLeft, ShiftCtrl, 1264, 0},
        {ScanLeft, ShiftShift, 1008, 0}, {ScanDown, 0, 1008, 64},   {ScanUp, ShiftShift, 1008, 0},
        {ScanUp, 0, 1008, 0},           {ScanDown, ShiftShift, 1008, 256}, {ScanDown, ShiftShift, 1008, 512},
        {ScanDown, ShiftShift, 1008, 768}, {ScanDown, ShiftShift, 1008, 800},
    };
    for (const Step& s : steps) {
        arrow(m, s.scan, s.shift);
        EXPECT_EQ(desk()->scrollX, s.x);
        EXPECT_EQ(desk()->scrollY, s.y);
        EXPECT_EQ(m->x - desk()->scrollX, screenX);
        EXPECT_EQ(m->y - desk()->scrollY, screenY);
    }
    desk()->scrollX = 10;
    arrow(m, ScanLeft);  // less than a step from the edge: to 0
    EXPECT_EQ(desk()->scrollX, 0);
}

TEST_F(WindowMap, DraggingAMiniatureToTheBottomRightCornerMovesItsWindowThere) {
    Window* a = plain(120, 100, 240, 160);
    plain(400, 200, 100, 80);
    Window* m = open();
    Window* mini = miniatures(m)[0];  // a's, behind
    const win::Point o = win::absoluteOrigin(m);
    const int32_t px = o.x + m->x + mini->x + 4, py = o.y + m->y + mini->y + 4;
    // Held still through the double-click test (a long press), then dragged to the corner.
    moveTo(639, 399);
    release();
    pressNow(px, py);
    win::setTarget(mini, win::TargetMode::Client);
    win::send(mini, win::inputMessage(Msg::Pointer));
    EXPECT_GE(a->x, 1280);
    EXPECT_GE(a->y, 800);
    EXPECT_LE(a->x, 1920);
    EXPECT_LE(a->y, 1200);
    EXPECT_EQ(a->width, 240);
    // It came in front of the other windows, and the map in front of it.
    EXPECT_EQ(win::frontChild(desk()), m);
    EXPECT_EQ(m->next, a);
    EXPECT_EQ(miniatureWindowId(win::frontChild(m)), a->id);
    EXPECT_EQ(win::clientRect(*win::frontChild(m)), Rect::fromSize(a->x / 12, a->y / 10, 20, 16));
    EXPECT_TRUE(scriptUsedUp());
}

TEST_F(WindowMap, DoubleClickCentresTheViewOnTheWindow) {
    Window* a = plain(1000, 600, 240, 160);
    Window* m = open();
    const int32_t screenX = m->x - desk()->scrollX, screenY = m->y - desk()->scrollY;
    Window* mini = win::frontChild(m);
    const win::Point o = win::absoluteOrigin(m);
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, false); });
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, true); });
    then([] { mouse::hostButton(mouse::ButtonLeft, false); });
    pressNow(o.x + m->x + mini->x + 3, o.y + m->y + mini->y + 3);
    win::send(mini, win::inputMessage(Msg::Pointer));
    EXPECT_EQ(desk()->scrollX, a->x - (640 - a->width) / 2);
    EXPECT_EQ(desk()->scrollY, (a->y - (400 - a->height) / 2) / 16 * 16);  // on the desktop's cell grid
    EXPECT_EQ(m->x - desk()->scrollX, screenX);
    EXPECT_EQ(m->y - desk()->scrollY, screenY);
    EXPECT_EQ(a->x, 1000);
}

TEST_F(WindowMap, TheTimerRebuildsWhenTheFrontWindowChangesOrMoves) {
    Window* a = plain(120, 100, 240, 160);
    Window* m = open();
    win::send(m, Msg::Timer);
    EXPECT_EQ(mapFrontId(m), m->id);
    Window* b = plain(500, 300, 100, 80);
    ASSERT_EQ(miniatures(m).size(), 1u);
    win::send(m, Msg::Timer);  // b is in front now
    EXPECT_EQ(mapFrontId(m), b->id);
    ASSERT_EQ(miniatures(m).size(), 2u);
    b->x = 900;  // moved behind the map's back
    win::send(m, Msg::Timer);
    EXPECT_EQ(win::frontChild(m)->x, 75);
    win::send(b, Msg::Close);
    win::destroyWindow(b);
    win::send(m, Msg::Timer);
    ASSERT_EQ(miniatures(m).size(), 1u);
    EXPECT_EQ(miniatureWindowId(win::frontChild(m)), a->id);
    // Nothing while a drag runs.
    plain(10, 10, 64, 64);
    win::input().dragging = true;
    win::send(m, Msg::Timer);
    EXPECT_EQ(miniatures(m).size(), 1u);
    win::input().dragging = false;
}

TEST_F(WindowMap, ASecondOpeningBringsTheFirstForwardAndMovesIt) {
    Window* m = open();
    win::moveResize(m, 16, 32, m->width, m->height, Msg::Moved);
    Window* other = plain(100, 100, 200, 100);
    ASSERT_EQ(win::frontChild(desk()), other);
    EXPECT_EQ(openWindowMap(nullptr), -1);
    EXPECT_EQ(map(), m);
    EXPECT_EQ(win::frontChild(desk()), m);
    EXPECT_EQ(win::clientRect(*m), Rect::fromSize(240, 128, 160, 120));  // the top on a text row
}

TEST_F(WindowMap, TheRecordCarriesTheScrollOrigin) {
    Window* m = open();
    win::moveResize(m, 1320, 832, 320, 240, Msg::Resized);
    win::setScrollAndMaximum(desk(), 1280, 800, -1, -1);
    uint8_t record[WindowMapRecordBytes] = {};
    windowMapRecord(m, record, core::RecordSave);
    EXPECT_EQ(core::getSigned(record + core::RecordType), static_cast<int16_t>(win::WindowType::WindowMap));
    EXPECT_EQ(core::getSigned(record + core::RecordX), 1320);
    EXPECT_EQ(core::getSigned(record + core::RecordWidth), 320);
    EXPECT_EQ(core::getSigned(record + RecordScrollX), 1280);
    EXPECT_EQ(core::getSigned(record + RecordScrollY), 800);

    win::send(m, Msg::Close);
    win::setScrollAndMaximum(desk(), 0, 0, -1, -1);
    ASSERT_EQ(openWindowMap(record), 0);
    Window* again = map();
    EXPECT_EQ(win::clientRect(*again), Rect::fromSize(1320, 832, 320, 240));
    EXPECT_EQ(desk()->scrollX, 1280);
    EXPECT_EQ(desk()->scrollY, 800);
    // A damaged origin stays inside the desktop.
    core::putWord(record + RecordScrollX, 30000);
    win::send(again, Msg::Close);
    ASSERT_EQ(openWindowMap(record), 0);
    EXPECT_EQ(desk()->scrollX, 1280);
}

}  // namespace
}  // namespace kob::acc
