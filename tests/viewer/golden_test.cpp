// Text snapshots of a viewer on a fixture tree in its three views, with the menu bar's free space pinned
// through the host's free-space call and the dates in UTC; each also leaves a PNG in the build directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/sjis.h"
#include "platform/dos/hostio.h"
#include "platform/machine/compose.h"
#include "support/golden.h"
#include "viewer/layout.h"
#include "viewer/views.h"
#include "window_fixture.h"

namespace kob::viewer::testing {
namespace {

using win::Window;

// 1994-05-06 07:08 and 2003-02-01 10:20 UTC.
constexpr long Time1994 = 768208080;
constexpr long Time2003 = 1044094800;
// 30,000 blocks of 4 KB: the menu bar shows 122880000.
constexpr unsigned long PinnedBlocks = 30000;

class ViewerGolden : public ViewerWindow {
protected:
    std::string savedTz;
    bool hadTz = false;

    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            hadTz = true;
            savedTz = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
        ViewerWindow::SetUp();
        dos::HostIo io = dos::realHostIo();
        io.statvfs = [](const char*, struct statvfs* out) {
            *out = {};
            out->f_frsize = out->f_bsize = 4096;
            out->f_bavail = PinnedBlocks;
            return 0;
        };
        dos::setHostIo(io);  // the tree puts the real calls back
        tree.makeDir("a/docs");
        tree.makeDir("a/src");
        const struct {
            const char* name;
            size_t size;
            long time;
        } files[] = {
            {"readme.txt", 1234, Time1994}, {"a.c", 6, Time2003},          {"b.h", 17, Time1994},
            {"prog.exe", 40000, Time2003},  {"locked.txt", 0, Time1994},   {"a long host name.text", 0, Time1994},
            {"日本語.txt", 0, Time1994},
        };
        for (const auto& f : files) {
            tree.write(std::string("a/") + f.name, std::string(f.size, 'x'));
            tree.setTime(std::string("a/") + f.name, f.time);
        }
        ::chmod(tree.path("a/locked.txt").c_str(), 0444);
        for (const char* d : {"a/docs", "a/src", "a"}) tree.setTime(d, Time1994);  // "a": the label's time
    }
    void TearDown() override {
        ViewerWindow::TearDown();
        if (hadTz) setenv("TZ", savedTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    void expectScreen(const std::string& name) {
        paintAll();
        testsupport::expectTextSnapshot(name);
        EXPECT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/" + name));
    }
};

TEST_F(ViewerGolden, TheThreeViewsAndTheMenuBar) {
    Window* v = open();
    ASSERT_NE(v, nullptr);
    ViewerState* s = stateOf(v);
    ASSERT_EQ(s->entryCount, 10u);
    expectScreen("viewer_horiz");

    // The View menu through its accelerator, as a user picks it.
    kbd::hostPush(keyWordFor(ScanV, 0));
    key(v, ScanV);
    ASSERT_EQ(s->viewStyle, ViewStyle::VertSimple);
    expectScreen("viewer_vert");

    kbd::hostPush(keyWordFor(ScanS, 0));
    key(v, ScanV);
    ASSERT_EQ(s->viewStyle, ViewStyle::Standard);
    expectScreen("viewer_standard");

    // Marks show in the status line; the cursor moved on by Space.
    key(v, ScanSpace);  // DOCS: a directory is marked like a file
    key(v, ScanDown);
    key(v, ScanSpace);  // A.C
    key(v, ScanSpace);  // ALONGH~1.TEX
    ASSERT_EQ(s->markedCount, 3u);
    expectScreen("viewer_standard_marked");
}

// A Standard line with a year past 1999 is 39 characters wide: the blanks that clear the column after the
// last entry must not take the last digit of the lines of the column before it.
TEST_F(ViewerGolden, ClearingAfterTheLastEntryLeavesTheColumnBeforeWhole) {
    for (const char* name : {"x1.c", "x2.c", "x3.c", "x4.c"}) {
        tree.write(std::string("a/") + name, "");
        tree.setTime(std::string("a/") + name, Time2003);
    }
    tree.setTime("a", Time1994);
    Window* v = open();
    ViewerState* s = stateOf(v);
    s->viewStyle = ViewStyle::Standard;
    layoutCells(*s);
    ASSERT_EQ(s->perLine, 12);
    ASSERT_EQ(s->entryCount, 14u);  // twelve in the first column, two in the second
    paintAll();
    const win::Point o = win::absoluteOrigin(s->fileList);
    const int firstRow = (o.y + s->fileList->y) / 16, firstColumn = (o.x + s->fileList->x) / 8;
    for (uint32_t k = 1; k <= 12; ++k) {
        char line[64];
        standardLine(*entryAt(*s, k), line, sizeof line);
        const std::string shown = text::rowUtf8(firstRow + static_cast<int>(placedItem(*s, k).y / 16));
        const std::string expected = sjis::toUtf8(line);
        EXPECT_EQ(shown.substr(static_cast<size_t>(firstColumn + 1), expected.size()), expected) << "entry " << k;
    }
    expectScreen("viewer_standard_two_columns");
}

}  // namespace
}  // namespace kob::viewer::testing
