// The quit dialog: its three items, the exit codes with the desktop file written, going back, and its
// place behind the system menu's Quit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "accessories/clock.h"
#include "accessories/memory.h"
#include "core/apps.h"
#include "core/desktopfile.h"
#include "core/session.h"
#include "support/child.h"
#include "core/quitdialog.h"
#include "window/repaint.h"
#include "wm/fixture.h"
#include "wm/install.h"
#include "wm/sysmenu.h"
#include "platform/machine/farheap.h"
#include "support/golden.h"

using namespace kob;

namespace {

// 300 x 48 centred and snapped to text cells: the client starts at (168, 176); items on row 12.
constexpr int ItemRow = 12;
constexpr int ClientColumn = 21;

class QuitDialog : public wm::testing::Wm {
public:
    // The scripting steps, for the choices in the tables below.
    using Wm::click;
    using Wm::key;
    using Wm::typeText;

protected:
    std::string dir;

    void SetUp() override {
        Wm::SetUp();
        dir = testsupport::makeTempDirectory("quitdialog");
    }

    void expectItemsShown() {
        then([] {
            EXPECT_EQ(cells(ClientColumn + 5, ItemRow, 5), "Y:end");
            EXPECT_EQ(cells(ClientColumn + 12, ItemRow, 8), "Q:change");
            EXPECT_EQ(cells(ClientColumn + 22, ItemRow, 8), "C:cancel");
        });
    }

    // Runs the dialog in a child with the real desktop writer aimed at the temporary directory.
    testsupport::ChildResult runEnding() {
        return testsupport::runInChild(
            [this] {
                setenv("KOBDAT", dir.c_str(), 1);
                core::fillApplicationTable();
                core::setDesktopWriter(core::writeDesktop);
                core::quitDialog();
                return 0;  // went back to the shell
            },
            dir, 30);
    }

    off_t desktopFileSize() const {
        struct stat st {};
        return ::stat((dir + "kob.dat").c_str(), &st) == 0 ? st.st_size : -1;
    }
};

struct EndCase {
    const char* name;
    std::function<void(QuitDialog&)> choose;
    int code;
};

TEST_F(QuitDialog, ChoicesEndTheShellWithTheirCodesAndTheDesktopSaved) {
    const EndCase cases[] = {
        {"Y", [](QuitDialog& t) { t.key(ScanY); }, core::ExitEnd},
        {"q", [](QuitDialog& t) { t.typeText("q"); }, core::ExitChange},
        {"right arrow then RETURN", [](QuitDialog& t) { t.key(ScanRight); t.key(ScanReturn); }, core::ExitChange},
        {"click on Q:change", [](QuitDialog& t) { t.click(168 + 100, 176 + 24); }, core::ExitChange},
        {"RETURN on the first item", [](QuitDialog& t) { t.key(ScanReturn); }, core::ExitEnd},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((dir + "kob.dat").c_str());
        steps.clear();
        expectItemsShown();
        c.choose(*this);
        const testsupport::ChildResult r = runEnding();
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_GE(desktopFileSize(), static_cast<off_t>(core::DesktopHeaderBytes));
    }
}

TEST_F(QuitDialog, CancelAndLeavingTheMenuGoBack) {
    const std::function<void(QuitDialog&)> ways[] = {
        [](QuitDialog& t) { t.key(ScanC); },
        [](QuitDialog& t) { t.key(ScanEsc); },
        [](QuitDialog& t) { t.click(20, 20, mouse::ButtonRight); },
        [](QuitDialog& t) { t.click(20, 20); },  // a left click outside the items
    };
    // A press ends the menu before its release is played; the release then follows here.
    for (const auto& way : ways) {
        const int before = win::topLevelCount();
        expectItemsShown();
        way(*this);
        core::quitDialog();
        EXPECT_EQ(win::topLevelCount(), before);
        EXPECT_EQ(exhausted, 0);
        EXPECT_LE(steps.size(), 1u);
        steps.clear();
        mouse::hostButton(mouse::ButtonLeft, false);
        mouse::hostButton(mouse::ButtonRight, false);
        EXPECT_EQ(cells(ClientColumn + 5, ItemRow, 5), "     ");  // repainted away
    }
}

TEST_F(QuitDialog, QuitInTheSystemMenuOpensIt) {
    wm::installShellServices({.quitDialog = core::quitDialog});
    win::Window* w = decorated(100, 100, 200, 100, win::FrameStyle::Movable);
    paintAll();
    key(ScanQ);  // Quit in the system menu
    expectItemsShown();
    key(ScanC);
    wm::systemMenu(w);
    EXPECT_TRUE(scriptUsedUp());
    wm::installShellServices({});
}

TEST_F(QuitDialog, Snapshot) {
    clock::setTimeOfDay(10, 20, 30);
    ASSERT_EQ(acc::openMemoryWindow(nullptr), 0);
    win::Window* memory = win::frontChild(win::desktop());
    ASSERT_EQ(acc::openClock(nullptr), 0);
    win::Window* dclock = win::frontChild(win::desktop());
    // A round amount free whatever the records weigh: the memory window reads it again at its timer.
    heap::setBudget(heap::usedBytes() + 500000);
    win::send(memory, win::Msg::Timer);
    paintAll();
    then([] { testsupport::expectTextSnapshot("quitdialog"); });
    snap("quitdialog");
    key(ScanC);
    core::quitDialog();
    EXPECT_TRUE(scriptUsedUp());  // the screen was checked
    win::send(dclock, win::Msg::Close);  // its time record is the clock's own
}

}  // namespace
