// The window manager plugged into the real main loop: a press on a title bar moves the window, ESC
// opens the system menu of the front window, a picture swallows keys.
#include <gtest/gtest.h>

#include <functional>

#include "platform/machine/tasks.h"
#include "support/taskdriver.h"
#include "wm/fixture.h"

namespace kob::wm::testing {
namespace {

using testsupport::runMainLoopWith;
using testsupport::yieldTimes;
using testsupport::yieldUntil;

int g_keys = 0;
win::Reply counting(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Key) ++g_keys;
    return defaultHandler(w, message);
}

class Wiring : public Wm {
protected:
    void SetUp() override {
        Wm::SetUp();
        host::install(nullptr);  // the driver task plays the input here
        g_keys = 0;
    }
    void TearDown() override {
        tasks::resetForTests();
        Wm::TearDown();
    }
};

TEST_F(Wiring, TitleBarDragAndSystemMenu) {
    decorated(400, 240, 160, 96, win::FrameStyle::Movable, "Other");
    Window* w = decorated(104, 96, 200, 96, win::FrameStyle::Movable | win::FrameStyle::MaximiseBox
        | win::FrameStyle::MinimiseBox);
    paintAll();
    runMainLoopWith([&] {
        yieldTimes(10);
        mouse::hostMoveTo(200, 84);
        mouse::hostButton(mouse::ButtonLeft, true);
        yieldTimes(20);  // the double-click test sees a long press: a move starts
        mouse::hostMoveTo(260, 116);
        yieldTimes(20);
        mouse::hostButton(mouse::ButtonLeft, false);
        ASSERT_TRUE(yieldUntil([&] { return w->x == 160; }));

        kbd::hostPush(keyWordFor(ScanEsc, 0));
        ASSERT_TRUE(yieldUntil([] { return win::topLevelCount() == 4; }));  // the menu is up
        kbd::hostPush(keyWordFor(ScanX, 0));
        ASSERT_TRUE(yieldUntil([&] { return w->has(win::WindowFlag::Maximised); }));
    });
    EXPECT_EQ(win::topLevelCount(), 3);
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(0, 16, 640, 384));
    EXPECT_EQ(w->restoreX, 160);
    EXPECT_EQ(w->restoreY, 128);
}

TEST_F(Wiring, APictureSwallowsKeys) {
    Window* w = decorated(104, 96, 200, 96, win::FrameStyle::Movable | win::FrameStyle::MinimiseBox);
    win::setHandler(w, counting);
    runMainLoopWith([&] {
        yieldTimes(10);
        kbd::hostPush(keyWordFor(ScanA, 0));
        ASSERT_TRUE(yieldUntil([] { return g_keys == 1; }));
        // Its minimise button: the main loop's hit test gives 32 and the default handler minimises.
        mouse::hostMoveTo(290, 84);
        mouse::hostButton(mouse::ButtonLeft, true);
        ASSERT_TRUE(yieldUntil([&] { return w->has(win::WindowFlag::Minimised); }));
        mouse::hostButton(mouse::ButtonLeft, false);
        mouse::hostMoveTo(630, 390);
        kbd::hostPush(keyWordFor(ScanA, 0));
        ASSERT_TRUE(yieldUntil([] { return kbd::pending() == 0; }));
        yieldTimes(20);
    });
    EXPECT_EQ(g_keys, 1);
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(8, 32, 32, 32));
}

}  // namespace
}  // namespace kob::wm::testing
