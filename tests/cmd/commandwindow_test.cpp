// The command window on a started window system: opening, history and scrolling, the record, and the
// built-in commands against a directory fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmd/builtins.h"
#include "cmd/commandwindow.h"
#include "cmd/install.h"
#include "core/apps.h"
#include "core/desktopfile.h"
#include "core/runcommand.h"
#include "core/services.h"
#include "files/doslayer.h"
#include "platform/dos/attr.h"
#include "platform/machine/farheap.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/textlayer.h"
#include "support/child.h"
#include "support/desktop.h"
#include "support/dostree.h"
#include "window/colours.h"
#include "window/hooks.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/dialog.h"

using namespace kob;
using namespace kob::cmd;

namespace {

struct Ran {
    core::RunMode mode;
    std::vector<std::string> argv;
};
std::vector<Ran> ran;
int recordRun(core::RunMode mode, const dos::HostRun& run) {
    ran.push_back({mode, run.argv});
    return 0;
}

// Answers the "Hit any key" prompt after a run with SPACE, as a user would.
class AnswersThePrompt : public host::FrontEnd {
public:
    void poll() override {}
    void idle() override {
        kbd::hostSetShift(0);
        kbd::hostPush(keyWordFor(answer, 0));
    }
    void delay(int) override {}
    uint8_t answer = ScanSpace;
};

class CommandWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::startTestDesktop({}));
        // A run writes the desktop file first: into a directory of the test's own.
        setenv("KOBDAT", testsupport::makeTempDirectory("cmd-window").c_str(), 1);
        core::DesktopServices services;
        fillDesktopServices(services);
        core::installDesktopServices(services);
        tree.mapDrives("A=a;B=b");
        tree.makeDir("a/work");
        tree.makeDir("a/work/sub");
        tree.write("a/work/readme.txt", "12345");
        tree.write("a/work/command", "");
        tree.write("a/work/sub/one.com", "1");
        tree.write("a/work/sub/two.txt", "22");
        tree.makeDir("b/data");
        ran.clear();
        core::setProgramRunner(recordRun);
        host::install(&frontEnd);
    }
    void TearDown() override {
        core::setProgramRunner(nullptr);
        host::install(nullptr);
        for (win::Window* w = win::frontChild(win::desktop()); w && !win::isClientRecord(w);) {
            win::Window* next = w->next;
            if (w->type == win::WindowType::Command) win::send(w, win::Msg::Close);
            w = next;
        }
        core::resetApplicationTable();
        testsupport::stopTestDesktop();
        unsetenv("KOBDAT");
    }

    win::Window* openAt(const char* directory) {
        char keyword[] = "cmd";
        std::string dir = directory;
        char* argv[] = {keyword, dir.data(), nullptr};
        if (openCommandWindow(nullptr, 2, argv) != 0) return nullptr;
        return win::findChildByType(win::desktop(), win::WindowType::Command, 0);
    }
    // Types a line as the window's input and executes it, as Return does.
    static void run(win::Window* w, const char* line) {
        CommandState* s = commandState(w);
        std::snprintf(s->input, sizeof s->input, "%s", line);
        prompt(w, true);
        output(w, s->input);
        output(w, "\n");
        execute(w);
        s->input[0] = '\0';
    }
    // The history from the top line to the current line.
    static std::vector<std::string> shownHistory(win::Window* w) {
        std::vector<std::string> out;
        CommandState* s = commandState(w);
        for (HistoryLine* l = s->topLine;; l = l->next) {
            out.push_back(l->text);
            if (l == s->currentLine) break;
        }
        return out;
    }
    static std::vector<std::string> allLines(win::Window* w) {
        std::vector<std::string> out;
        CommandState* s = commandState(w);
        HistoryLine* l = s->currentLine->next;  // the oldest
        for (int i = 0; i < HistoryLines; ++i, l = l->next)
            if (l->text[0]) out.push_back(l->text);
        return out;
    }

    testsupport::DosTree tree;
    AnswersThePrompt frontEnd;
};

dos::FindData entry(const char* name, uint8_t attribute, uint32_t size, int year, int month, int day, int hour,
                    int minute, int second) {
    dos::FindData e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.attribute = attribute;
    e.size = size;
    e.date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    e.time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    return e;
}

}  // namespace

TEST(Listing, LinesAsTheDirCommandShowsThem) {
    const struct {
        dos::FindData e;
        const char* line;
    } cases[] = {
        {entry("README.TXT", 0x20, 1234, 1991, 7, 4, 13, 5, 6), "README  .TXT      1234 91-07-04  13:05:06\n"},
        {entry("AUTOEXEC.BAT", 0x20, 7, 1990, 1, 2, 3, 4, 5), "AUTOEXEC.BAT         7 90-01-02  03:04:04\n"},
        {entry("COMMAND", 0x20, 0, 1985, 12, 31, 23, 59, 58), "COMMAND              0 85-12-31  23:59:58\n"},
        {entry("..", dos::AttrDirectory, 0, 1995, 3, 3, 0, 0, 0), "..           <DIR>     95-03-03  00:00:00\n"},
        {entry("WORK", dos::AttrDirectory, 0, 2026, 12, 20, 10, 0, 0), "WORK         <DIR>     126-12-20  10:00:00\n"},
        {entry("HOME", dos::AttrVolume, 0, 1999, 1, 1, 0, 0, 0), "HOME         <LABEL>   99-01-01  00:00:00\n"},
        {entry("A.C", 0x20, 123456789, 2000, 1, 1, 0, 0, 0), "A       .C   123456789 100-01-01  00:00:00\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.e.name);
        EXPECT_EQ(listingLine(c.e), c.line);
    }
    EXPECT_EQ(listingLine(cases[0].e).size(), 42u);  // 41 and the newline
    EXPECT_EQ(listingLine(cases[4].e).size(), 43u);  // 42 after 1999
}

TEST_F(CommandWindow, OpensInItsDirectoryWithThePrompt) {
    win::Window* w = openAt("A:\\WORK");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->title, "cmd");
    EXPECT_EQ(w->width, DefaultWidth);
    EXPECT_EQ(rowsOf(w), 18);  // 300 / 16
    CommandState* s = commandState(w);
    EXPECT_STREQ(s->directory, "A:\\WORK");
    EXPECT_EQ(s->textColour, 15);
    EXPECT_EQ(s->windowColour, 8);
    win::setTarget(w, win::TargetMode::Client);
    prompt(w, false);
    EXPECT_EQ(s->column, 8);  // "A:/WORK>"
}

TEST_F(CommandWindow, HistoryScrollsAfterTwentyLinesInEighteenRows) {
    win::Window* w = openAt("A:\\WORK");
    ASSERT_NE(w, nullptr);
    for (int i = 1; i <= 20; ++i) output(w, ("line " + std::to_string(i) + "\n").c_str());
    CommandState* s = commandState(w);
    EXPECT_EQ(s->shownLines, 18);
    EXPECT_EQ(s->row, 17);
    std::vector<std::string> shown = shownHistory(w);
    ASSERT_EQ(shown.size(), 19u);  // 18 rows of history ... the top line is line 3
    EXPECT_EQ(shown.front(), "line 3");
    EXPECT_EQ(shown[17], "line 20");
    EXPECT_EQ(shown.back(), "");  // the current line, on the last row
    // A taller window shows earlier lines again after the top line is adjusted... the ring keeps 101.
    for (int i = 21; i <= 150; ++i) output(w, ("line " + std::to_string(i) + "\n").c_str());
    std::vector<std::string> all = allLines(w);
    ASSERT_EQ(all.size(), 100u);  // 100 full lines and the empty current one
    EXPECT_EQ(all.front(), "line 51");
    EXPECT_EQ(all.back(), "line 150");
}

TEST_F(CommandWindow, ALineKeepsAtMost128Characters) {
    win::Window* w = openAt("A:\\WORK");
    ASSERT_NE(w, nullptr);
    prompt(w, true);
    output(w, std::string(128, 'x').c_str());
    output(w, "\n");
    std::vector<std::string> all = allLines(w);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].size(), 128u);
    EXPECT_EQ(all[0].substr(0, 8), "A:/WORK>");
}

TEST_F(CommandWindow, ClsClearsAndTheNextOutputStartsAtTheTop) {
    win::Window* w = openAt("A:\\WORK");
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 5; ++i) output(w, "x\n");
    run(w, "cls");
    CommandState* s = commandState(w);
    EXPECT_EQ(s->row, 0);
    EXPECT_EQ(s->shownLines, 0);
    EXPECT_EQ(s->topLine, s->currentLine);
}

TEST_F(CommandWindow, DirListsTheDirectoryAndItsClosingLine) {
    win::Window* w = openAt("A:\\WORK\\SUB");
    ASSERT_NE(w, nullptr);
    run(w, "dir");
    std::vector<std::string> all = allLines(w);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[1].substr(0, 14), ".            <");
    EXPECT_EQ(all[2].substr(0, 14), "..           <");
    EXPECT_EQ(all[3].substr(0, 22), "ONE     .COM         1");
    EXPECT_EQ(all[4].substr(0, 22), "TWO     .TXT         2");
    EXPECT_EQ(all[5], "    4 file(s) exist.");
}

TEST_F(CommandWindow, DirPatternsAndTheWildcardWhoseFirstMatchIsADirectory) {
    win::Window* w = openAt("A:\\WORK\\SUB");
    ASSERT_NE(w, nullptr);
    run(w, "dir *.com");
    std::vector<std::string> all = allLines(w);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].substr(0, 12), "ONE     .COM");
    EXPECT_EQ(all[2], "    1 file(s) exist.");
    run(w, "cls");
    // "*.*" finds "." first: listed, not taken as a directory name.
    run(w, "dir *.*");
    all = allLines(w);
    EXPECT_EQ(all.back(), "    4 file(s) exist.");
    run(w, "dir *.xyz");
    EXPECT_EQ(allLines(w).back(), "Dir/file(s) not found.");
    // A directory argument lists its contents.
    run(w, "dir a:\\work");
    all = allLines(w);
    EXPECT_EQ(all.back(), "    5 file(s) exist.");
}

TEST_F(CommandWindow, CdAndDriveChanges) {
    win::Window* w = openAt("A:\\WORK");
    ASSERT_NE(w, nullptr);
    CommandState* s = commandState(w);
    run(w, "cd sub");
    EXPECT_STREQ(s->directory, "A:\\WORK\\SUB");
    run(w, "cd nowhere");
    EXPECT_STREQ(s->directory, "A:\\WORK\\SUB");
    run(w, "cd \\");
    EXPECT_STREQ(s->directory, "A:\\");
    run(w, "cd");
    EXPECT_EQ(allLines(w).back(), "A:/");
    run(w, "b:");
    EXPECT_STREQ(s->directory, "B:\\");
    EXPECT_TRUE(ran.empty());
    // Not built in: capitals, and a drive with more after the colon.
    run(w, "DIR");
    run(w, "b:data");
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].argv.back(), "DIR");
    EXPECT_EQ(ran[1].argv.back(), "b:data");
}

TEST_F(CommandWindow, TheRecordHoldsColoursAndDirectoryAndOpenPlacesAnotherToTheRight) {
    win::Window* w = openAt("A:\\WORK");
    ASSERT_NE(w, nullptr);
    uint8_t record[RecordBytes] = {};
    commandRecord(w, record, core::RecordSave);
    EXPECT_EQ(core::getSigned(record + core::RecordType), 12);
    EXPECT_EQ(core::getSigned(record + RecordTextColour), 15);
    EXPECT_EQ(core::getSigned(record + RecordWindowColour), 8);
    EXPECT_STREQ(reinterpret_cast<const char*>(record + RecordDirectory), "A:\\WORK");
    ASSERT_EQ(openCommandWindow(nullptr, 0, nullptr), 0);
    win::Window* another = win::frontChild(win::desktop());
    ASSERT_NE(another, w);
    EXPECT_EQ(another->x, w->x + AnotherOffsetX);
    EXPECT_EQ(another->width, w->width);
    EXPECT_STREQ(commandState(another)->directory, "A:\\WORK");
    // Far off to the right: the default place instead.
    win::moveResize(w, 616, w->y, w->width, w->height, win::Msg::Moved);
    win::send(another, win::Msg::Close);
    ASSERT_EQ(openCommandWindow(nullptr, 0, nullptr), 0);
    another = win::frontChild(win::desktop());
    EXPECT_EQ(another->x, DefaultX);
}

TEST_F(CommandWindow, ResynchronisingAfterTheDirectoryWentTakesTheCurrentOne) {
    win::Window* w = openAt("A:\\WORK\\SUB");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(files::changeDirectory("A:\\WORK"), nullptr);
    tree.write("a/work/sub/one.com", "");
    ASSERT_EQ(std::remove(tree.path("a/work/sub/one.com").c_str()), 0);
    ASSERT_EQ(std::remove(tree.path("a/work/sub/two.txt").c_str()), 0);
    ASSERT_EQ(std::remove(tree.path("a/work/sub").c_str()), 0);
    resynchronise(w);
    EXPECT_STREQ(commandState(w)->directory, "A:\\WORK");
    // The marker keeps a nested resynchronisation from running.
    std::snprintf(commandState(w)->directory, DirectoryBytes, "%s", ChangeLock);
    resynchronise(w);
    EXPECT_STREQ(commandState(w)->directory, ChangeLock);
}

TEST_F(CommandWindow, CtrlCStopsAListingAndStaysWaiting) {
    win::Window* w = openAt("A:\\WORK\\SUB");
    ASSERT_NE(w, nullptr);
    kbd::reset();
    kbd::hostSetShift(ShiftCtrl);
    kbd::hostPush(keyWordFor(ScanC, ShiftCtrl));
    run(w, "dir");
    kbd::hostSetShift(0);
    EXPECT_EQ(allLines(w).size(), 1u);  // the command line only: no entry, no closing line
    EXPECT_EQ(scanOf(kbd::readKey(kbd::ReadMode::Peek)), ScanC);
    kbd::reset();
}

TEST_F(CommandWindow, CtrlSPausesUntilAKeyAndCEndsThePause) {
    win::Window* w = openAt("A:\\WORK\\SUB");
    ASSERT_NE(w, nullptr);
    for (uint8_t answer : {ScanSpace, ScanC}) {
        SCOPED_TRACE(answer);
        run(w, "cls");
        kbd::reset();
        kbd::hostSetShift(ShiftCtrl);
        kbd::hostPush(keyWordFor(ScanS, ShiftCtrl));
        kbd::hostPush(keyWordFor(ScanX, 0));  // thrown away by the pause
        frontEnd.answer = answer;
        run(w, "dir");
        std::vector<std::string> shown = shownHistory(w);  // since the cls, the current line last
        ASSERT_GE(shown.size(), 2u);
        if (answer == ScanSpace) EXPECT_EQ(shown[shown.size() - 2], "    4 file(s) exist.");
        else EXPECT_EQ(shown.size(), 2u);  // the command line only
        EXPECT_EQ(kbd::pending(), 0);
    }
    frontEnd.answer = ScanSpace;
}

TEST_F(CommandWindow, ItsBottomEdgeStaysWithinTheVisibleArea) {
    win::Window* w = openAt("A:\\WORK");
    ASSERT_NE(w, nullptr);
    win::moveResize(w, w->x, 200, w->width, w->height, win::Msg::Moved);
    EXPECT_EQ(w->frameY + w->frameHeight, 400);
    EXPECT_EQ(w->height, DefaultHeight);  // moved up, not cut
    win::moveResize(w, w->x, 100, w->width, 380, win::Msg::Resized);
    EXPECT_EQ(w->y, 100);
    EXPECT_EQ(w->frameY + w->frameHeight, 400);  // cut, not moved
}
