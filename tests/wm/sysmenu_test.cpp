// The system menu: which items it offers, where it opens, the double-click shortcut and its actions.
#include <gtest/gtest.h>

#include <string>

#include "wm/fixture.h"
#include "wm/install.h"
#include "wm/minmax.h"
#include "wm/sysmenu.h"
#include "platform/machine/graphics.h"
#include "support/golden.h"

namespace kob::wm::testing {
namespace {

constexpr win::FrameStyle Everything = win::FrameStyle::Resizable | win::FrameStyle::Movable
    | win::FrameStyle::MinimiseBox | win::FrameStyle::MaximiseBox |
                               win::FrameStyle::OpenItem | win::FrameStyle::AboutItem;

int g_quitDialogs = 0;
std::string g_received;

win::Reply appHandler(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Close) {
        g_received += "close;";
        win::destroyWindow(w);
        return win::Reply::None;
    }
    if (m == Msg::About) g_received += "about;";
    if (m == Msg::OpenAnother) g_received += "open;";
    return defaultHandler(w, message);
}

class SysMenu : public Wm {
protected:
    void SetUp() override {
        Wm::SetUp();
        g_quitDialogs = 0;
        g_received.clear();
        installShellServices({.quitDialog = [] { ++g_quitDialogs; }});
    }
    void TearDown() override {
        installShellServices({});
        Wm::TearDown();
    }
    static Window* app(int32_t x, int32_t y, int32_t w, int32_t h, win::FrameStyle style) {
        Window* win = decorated(x, y, w, h, style);
        win::setHandler(win, appHandler);
        return win;
    }
    static void escapeWaiting() { win::input().key = makeKey(ScanEsc, 0x1B); }
};

std::string letters(const Window* w) {
    SystemItem items[SystemItemCount];
    const int n = systemMenuItems(w, items);
    std::string s;
    for (int i = 0; i < n; ++i) s += systemItemLetter(items[i]);
    return s;
}

TEST_F(SysMenu, ItemsLeftOut) {
    struct Case {
        win::FrameStyle style;
        win::WindowFlag flags;
        const char* expected;
    };
    const Case cases[] = {
        {Everything, win::WindowFlag::None, "MSNXOCAQ"},
        {Everything, win::WindowFlag::Minimised, "RMXOCAQ"},
        {Everything, win::WindowFlag::Maximised, "RNCAQ"},
        {Everything, win::WindowFlag::Minimised | win::WindowFlag::Maximised, "RMOCAQ"},
        {win::FrameStyle::Movable | win::FrameStyle::MaximiseBox | win::FrameStyle::AboutItem,
            win::WindowFlag::Maximised, "RCAQ"},
        {win::FrameStyle::Movable, win::WindowFlag::Minimised, "MCQ"},
        {win::FrameStyle::None, win::WindowFlag::None, "CQ"},
    };
    for (const Case& c : cases) {
        Window* w = decorated(104, 96, 200, 96, c.style);
        win::setFlags(w, c.flags);
        EXPECT_EQ(letters(w), c.expected) << "style " << int(win::bitsOf(c.style)) << " flags " << win::bitsOf(c.flags);
        win::destroyWindow(w);
    }
    EXPECT_STREQ(systemItemLabel(SystemItem::Minimise), " miNimize");
    EXPECT_STREQ(systemItemLabel(SystemItem::Maximise), " maXimize");
}

TEST_F(SysMenu, OpensBelowTheSystemBoxAndShowsItsItems) {
    Window* w = app(104, 96, 280, 160, Everything);
    decorated(400, 256, 200, 96, win::FrameStyle::Movable, "Other");
    win::bringToFront(w);
    paintAll();
    then([&] {
        Window* menu = win::frontChild(win::desktop());
        EXPECT_EQ(win::clientRect(*menu), Rect::fromSize(104, 96, 80, 128));
        testsupport::expectTextSnapshot("wm_sysmenu");  // its items under the system box
        EXPECT_EQ(gfx::pixel(150, 104), 5);   // the first item highlighted
        EXPECT_EQ(gfx::pixel(150, 120), 13);  // the others on the menu face
    });
    snap("wm_sysmenu");
    key(ScanEsc);
    escapeWaiting();
    EXPECT_EQ(defaultHandler(w, win::inputMessage(Msg::SystemMenu)), win::Reply::Default);
    EXPECT_EQ(win::topLevelCount(), 3);
    EXPECT_EQ(cells(13, 6, 8), "        ");
    EXPECT_TRUE(scriptUsedUp());
}

TEST_F(SysMenu, OpensUpwardsNearTheBottom) {
    Window* w = app(104, 352, 200, 32, Everything);
    then([&] { EXPECT_EQ(win::frontChild(win::desktop())->y, 352 - 16 * 9); });
    key(ScanEsc);
    escapeWaiting();
    systemMenu(w);
    EXPECT_TRUE(scriptUsedUp());
}

TEST_F(SysMenu, CloseChosenByLetter) {
    Window* w = app(104, 96, 200, 96, Everything);
    app(304, 196, 200, 96, Everything);
    const uint16_t id = w->id;
    key(ScanC);
    escapeWaiting();
    EXPECT_EQ(systemMenu(w), SystemMenuEnd::WindowGone);
    EXPECT_EQ(g_received, "close;");
    EXPECT_EQ(win::findChildById(win::desktop(), id, 0), nullptr);
    EXPECT_EQ(g_quitDialogs, 0);
}

TEST_F(SysMenu, CloseOnTheLastWindowAsksToQuit) {
    // A quit dialog answered "cancel" leaves the drawing target elsewhere; the menu sets it back.
    installShellServices({.quitDialog = [] {
        ++g_quitDialogs;
        win::setTarget(win::screenRecord(), win::TargetMode::Client);
    }});
    Window* w = app(104, 96, 200, 96, Everything);
    key(ScanC);
    escapeWaiting();
    EXPECT_EQ(systemMenu(w), SystemMenuEnd::Nothing);
    EXPECT_EQ(g_quitDialogs, 1);
    EXPECT_EQ(g_received, "");
    EXPECT_EQ(win::target().view, win::clientRect(*w));
    key(ScanQ);
    escapeWaiting();
    systemMenu(w);
    EXPECT_EQ(g_quitDialogs, 2);
    EXPECT_EQ(win::target().view, win::clientRect(*w));
}

TEST_F(SysMenu, DoubleClickOnTheSystemBox) {
    Window* w = app(104, 96, 200, 96, Everything);
    app(304, 196, 200, 96, Everything);
    pressNow(108, 84);
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, false); });
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, true); });
    EXPECT_EQ(defaultHandler(w, win::inputMessage(Msg::SystemMenu)), win::Reply::Default);
    mouse::hostButton(mouse::ButtonLeft, false);
    EXPECT_EQ(g_received, "close;");

    Window* m = app(104, 96, 200, 96, Everything);
    toggleMinimise(m);
    pressNow(m->x + 4, m->y + 4);
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, false); });
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, true); });
    systemMenu(m);
    mouse::hostButton(mouse::ButtonLeft, false);
    EXPECT_FALSE(m->has(win::WindowFlag::Minimised));  // Restore for a picture
    EXPECT_EQ(win::clientRect(*m), Rect::fromSize(104, 96, 200, 96));
}

TEST_F(SysMenu, RestoreOfAMaximisedPictureMaximisesAgain) {
    Window* w = app(104, 96, 200, 96, Everything);
    toggleMaximise(w);
    toggleMinimise(w);
    EXPECT_EQ(letters(w), "RMOCAQ");
    key(ScanR);
    escapeWaiting();
    systemMenu(w);
    EXPECT_FALSE(w->has(win::WindowFlag::Minimised));
    EXPECT_TRUE(w->has(win::WindowFlag::Maximised));
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(0, 16, 640, 384));
}

TEST_F(SysMenu, MoveAndSizeFromTheKeyboard) {
    Window* w = app(104, 96, 200, 96, Everything);
    key(ScanM);
    key(ScanLeft);
    key(ScanDown, ShiftShift);
    key(ScanReturn);
    escapeWaiting();
    EXPECT_EQ(systemMenu(w), SystemMenuEnd::Moved);
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(88, 128, 200, 96));

    key(ScanS);
    key(ScanRight);
    key(ScanDown);
    key(ScanReturn);
    escapeWaiting();
    EXPECT_EQ(systemMenu(w), SystemMenuEnd::Sized);
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(88, 128, 216, 112));
    EXPECT_TRUE(scriptUsedUp());
}

TEST_F(SysMenu, SizeWithThePointerStartsAtTheFrameCorner) {
    Window* w = app(104, 96, 200, 96, Everything);
    // Items: Move, Size, ...; the second item lies at y 96 + 17 .. 96 + 32.
    moveTo(120, 120);
    press();
    then([&] {
        const mouse::State st = mouse::read();
        EXPECT_EQ(st.x, 104 + 200 + 3);  // one pixel beyond the frame's bottom-right corner
        EXPECT_EQ(st.y, 96 + 96 + 4);
        mouse::hostMoveTo(st.x + 39, st.y + 31);
    });
    release();
    escapeWaiting();
    EXPECT_EQ(systemMenu(w), SystemMenuEnd::Sized);
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(104, 96, 240, 128));
}

TEST_F(SysMenu, AboutAndOpenGoToTheWindow) {
    Window* w = app(104, 96, 200, 96, Everything);
    key(ScanA);
    escapeWaiting();
    systemMenu(w);
    key(ScanO);
    escapeWaiting();
    systemMenu(w);
    EXPECT_EQ(g_received, "about;open;");
}

}  // namespace
}  // namespace kob::wm::testing
