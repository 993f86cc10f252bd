// The accessories through their system menu: ESC opens it, Open makes another, Close closes the window,
// and Close on the last application window asks to quit instead.
#include "accessories/accessorywindow.h"
#include "accessories/clock.h"
#include "accessories/memory.h"
#include "core/apps.h"
#include "core/quitdialog.h"
#include "window/repaint.h"
#include "wm/fixture.h"
#include "wm/install.h"
#include "wm/sysmenu.h"

using namespace kob;
using win::Msg;
using win::Window;
using win::WindowType;

namespace {

class AccessoryMenu : public wm::testing::Wm {
protected:
    void TearDown() override {
        while (Window* c = win::findChildByType(win::desktop(), WindowType::Clock, 0)) win::send(c, Msg::Close);
        wm::installShellServices({});
        Wm::TearDown();
    }
    static int countOf(win::WindowType type) {
        int n = 0;
        for (Window* w = win::frontChild(win::desktop()); w && !win::isClientRecord(w); w = w->next)
            n += w->type == type;
        return n;
    }
    // ESC as the main loop hands it over: the key message for ESC is 29.
    static void escape(Window* w) {
        win::input().key = makeKey(ScanEsc, 0x1B);
        win::setTarget(w, win::TargetMode::Client);
        win::send(w, win::inputMessage(wm::keyMessageFor(w, win::input().key)));
    }
};

TEST_F(AccessoryMenu, OpenAndCloseFromTheSystemMenu) {
    for (const win::WindowType type : {WindowType::Memory, WindowType::Clock}) {
        SCOPED_TRACE(static_cast<int>(type));
        ASSERT_EQ(type == WindowType::Memory ? acc::openMemoryWindow(nullptr) : acc::openClock(nullptr), 0);
        Window* w = win::frontChild(win::desktop());
        paintAll();
        key(ScanO);
        escape(w);
        EXPECT_EQ(countOf(type), 2);
        Window* another = win::frontChild(win::desktop());
        EXPECT_NE(another, w);
        key(ScanC);
        escape(another);
        EXPECT_EQ(countOf(type), 1);
        EXPECT_TRUE(scriptUsedUp());
    }
}

TEST_F(AccessoryMenu, CloseOnTheLastWindowAsksToQuit) {
    wm::installShellServices({.quitDialog = core::quitDialog});
    ASSERT_EQ(acc::openMemoryWindow(nullptr), 0);
    Window* w = win::frontChild(win::desktop());
    paintAll();
    key(ScanC);  // Close in the system menu
    then([] { EXPECT_NE(text::rowUtf8(12).find("Y:end"), std::string::npos); });
    key(ScanC);  // C:cancel in the quit dialog
    escape(w);
    EXPECT_EQ(countOf(WindowType::Memory), 1);
    EXPECT_TRUE(scriptUsedUp());
}

TEST_F(AccessoryMenu, EscapeAsAKeyOpensTheMenuAnyOtherKeyIsIgnored) {
    ASSERT_EQ(acc::openMemoryWindow(nullptr), 0);
    Window* w = win::frontChild(win::desktop());
    win::input().key = makeKey(ScanC, 'c');
    EXPECT_EQ(acc::memoryHandler(w, win::inputMessage(Msg::Key)), win::Reply::None);
    EXPECT_EQ(countOf(WindowType::Memory), 1);

    key(ScanO);
    win::input().key = makeKey(ScanEsc, 0x1B);
    acc::memoryHandler(w, win::inputMessage(Msg::Key));
    EXPECT_EQ(countOf(WindowType::Memory), 2);
    EXPECT_TRUE(scriptUsedUp());
}

}  // namespace
