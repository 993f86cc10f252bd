// Outline moves and resizes from the keyboard (steps 1, 16, 32; ESC and RETURN) and with the pointer,
// the default handler's conditions and the key-message rule.
#include <gtest/gtest.h>

#include "wm/fixture.h"
#include "wm/minmax.h"
#include "wm/moveresize.h"

namespace kob::wm::testing {
namespace {

constexpr win::FrameStyle Boxes = win::FrameStyle::Resizable | win::FrameStyle::Movable | win::FrameStyle::MinimiseBox
    | win::FrameStyle::MaximiseBox;

using MoveResize = Wm;

TEST_F(MoveResize, KeyboardMoveStepsAndEndKeys) {
    Window* w = decorated(100, 100, 200, 100, Boxes, "Move", 0);
    key(ScanRight);
    key(ScanRight, ShiftCtrl);
    key(ScanDown, ShiftShift);
    key(ScanUp, ShiftShift | ShiftCtrl);  // CTRL wins
    key(ScanA);                           // ignored
    key(ScanEsc);                         // ends and keeps the new place: there is no cancel
    moveResizeOutline(w, win::inputMessage(Msg::MoveArea));
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(117, 131, 200, 100));
    EXPECT_TRUE(scriptUsedUp());
}

TEST_F(MoveResize, KeyboardResizeFromEachCorner) {
    struct Case {
        Msg corner;
        Rect expected;
    };
    const Case cases[] = {
        {Msg::ResizeBottomRight, Rect::fromSize(100, 100, 216, 84)},
        {Msg::ResizeTopLeft, Rect::fromSize(116, 84, 184, 116)},
        {Msg::ResizeBottomLeft, Rect::fromSize(116, 100, 184, 84)},
        {Msg::ResizeTopRight, Rect::fromSize(100, 84, 216, 116)},
    };
    for (const Case& c : cases) {
        Window* w = decorated(100, 100, 200, 100, Boxes, "Size", 0);
        key(ScanRight);
        key(ScanUp);
        key(ScanReturn);
        moveResizeOutline(w, win::inputMessage(c.corner));
        EXPECT_EQ(win::clientRect(*w), c.expected) << int(c.corner);
        win::destroyWindow(w);
    }
}

TEST_F(MoveResize, ResizeKeepsTheMinimumAndAlwaysApplies) {
    Window* w = decorated(100, 100, 200, 100, Boxes, "Size", 0);
    w->minWidth = w->minHeight = 40;
    for (int i = 0; i < 20; ++i) key(ScanLeft);
    key(ScanReturn);
    moveResizeOutline(w, win::inputMessage(Msg::ResizeBottomRight));
    // The outline stops at right - left = 40; the window system applies the minimum again.
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(100, 100, 40, 100));

    // Nothing moved: the window is still resized, to the size it had.
    static int resized;
    resized = 0;
    w->handler = [](Window*, const win::Message& message) -> win::Reply {
        const win::Msg m = message.code;
        resized += m == Msg::Resized;
        return win::Reply::None;
    };
    key(ScanReturn);
    moveResizeOutline(w, win::inputMessage(Msg::ResizeBottomRight));
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(100, 100, 40, 100));
    EXPECT_EQ(resized, 1);
}

TEST_F(MoveResize, PointerMoveFollowsUntilRelease) {
    Window* w = decorated(100, 100, 200, 100, Boxes, "Move", 0);
    pressNow(150, 90);
    moveTo(170, 95);
    moveTo(250, 190);
    release();
    moveTo(300, 300);  // after the release: not followed
    EXPECT_EQ(defaultHandler(w, win::inputMessage(Msg::MoveArea)), win::Reply::Default);
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(200, 200, 200, 100));
}

TEST_F(MoveResize, FrameMessagesNeedAPressOrAKey) {
    Window* w = decorated(104, 96, 200, 96, Boxes);
    EXPECT_EQ(defaultHandler(w, win::inputMessage(Msg::MaximiseButton)), win::Reply::Default);
    EXPECT_FALSE(w->has(win::WindowFlag::Maximised));
    pressNow(290, 84);
    release();
    EXPECT_EQ(defaultHandler(w, win::inputMessage(Msg::MaximiseButton)), win::Reply::Default);
    EXPECT_TRUE(w->has(win::WindowFlag::Maximised));
    EXPECT_EQ(defaultHandler(w, win::inputMessage(Msg::Timer)), win::Reply::Default);  // other codes come back unchanged

    // A press on the frame is hit-tested again: here the minimise button of the maximised window.
    mouse::hostButton(mouse::ButtonLeft, false);
    pressNow(615, 8);
    release();
    EXPECT_EQ(defaultHandler(w, win::inputMessage(Msg::FramePress)), win::Reply::Default);
    EXPECT_TRUE(w->has(win::WindowFlag::Minimised));
}

TEST_F(MoveResize, KeyMessages) {
    Window* w = decorated(104, 96, 200, 96, Boxes);
    Window* child = win::createWindow(w, {.x = 0, .y = 0, .width = 50, .height = 50, .backColour = 15});
    const KeyWord a = keyWordFor(ScanA, 0), esc = keyWordFor(ScanEsc, 0);
    EXPECT_EQ(keyMessageFor(w, NoKey), Msg::Idle);
    EXPECT_EQ(keyMessageFor(w, esc), Msg::SystemMenu);
    EXPECT_EQ(keyMessageFor(w, a), Msg::Key);
    EXPECT_EQ(keyMessageFor(child, a), Msg::Key);
    win::setFlags(w, win::WindowFlag::Minimised);
    EXPECT_EQ(keyMessageFor(w, a), Msg::Idle);
    EXPECT_EQ(keyMessageFor(child, a), Msg::Idle);
    EXPECT_EQ(keyMessageFor(child, esc), Msg::SystemMenu);
}

}  // namespace
}  // namespace kob::wm::testing
