// The File menu's commands over a viewer's registered services (a stand-in viewer here): prompts and
// upper-casing, the messages of the failure table, refreshes, Delete of a tree with a read-only file,
// Duplicate, Rename, reV mark, and the pop-up's placement and ways out.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/viewerlink.h"
#include "files/doslayer.h"
#include "fileops/filemenu.h"
#include "platform/dos/attr.h"
#include "support/dostree.h"
#include "wm/fixture.h"

using namespace kob;
using win::Window;

namespace {

// The stand-in viewer: a directory, its list and what was asked of it.
struct Stand {
    std::string path = "A:\\";
    std::vector<core::ListEntry> entries;
    int refreshes = 0;
    int unmarks = 0;
    std::vector<uint32_t> deletedLooks;
};
Stand g_stand;

core::ViewerLink standLink() {
    core::ViewerLink l;
    l.path = [](Window*) { return g_stand.path.c_str(); };
    l.markedCount = [](Window*) {
        uint32_t n = 0;
        for (const auto& e : g_stand.entries) n += e.marked;
        return n;
    };
    l.entryCount = [](Window*) { return static_cast<uint32_t>(g_stand.entries.size()); };
    l.entryAt = [](Window*, uint32_t k, core::ListEntry* e) {
        if (k < 1 || k > g_stand.entries.size()) return false;
        *e = g_stand.entries[k - 1];
        return true;
    };
    l.setEntry = [](Window*, uint32_t k, const core::ListEntry& e) { g_stand.entries[k - 1] = e; };
    l.cursorNumber = [](Window*) { return g_stand.entries.empty() ? 0u : 1u; };
    l.toggleMark = [](Window*, uint32_t k) { g_stand.entries[k - 1].marked = !g_stand.entries[k - 1].marked; };
    l.drawEntry = [](Window*, uint32_t k, core::EntryLook look) {
        if (look == core::EntryLook::Deleted) g_stand.deletedLooks.push_back(k);
    };
    l.unmarkAll = [](Window*) {
        ++g_stand.unmarks;
        for (auto& e : g_stand.entries) e.marked = false;
    };
    l.refreshAll = [] { ++g_stand.refreshes; };
    l.markOnly = [](Window*, uint32_t k) { g_stand.entries[k - 1].marked = true; };
    return l;
}

class FileMenu : public wm::testing::Wm {
protected:
    testsupport::DosTree tree;
    Window* viewer = nullptr;
    Window* bar = nullptr;

    void SetUp() override {
        Wm::SetUp();
        tree.mapDrives("A=a;B=b");
        g_stand = Stand{};
        core::setViewerLink(standLink());
        viewer = decorated(40, 48, 400, 200, win::FrameStyle::Movable, "A:/");
        bar = win::createWindow(viewer, {.x = 0, .y = 0, .width = 400, .height = 16, .backColour = 7});
        ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
    }
    void TearDown() override {
        core::setViewerLink({});
        Wm::TearDown();
    }
    // The list as the viewer would read it from the directory, with the named entries marked.
    void readList(std::vector<std::string> marked = {}) {
        g_stand.entries.clear();
        dos::FindData d;
        for (files::Status r = files::findFirst("*.*", dos::AttrAll, &d); r.ok(); r = files::findNext(&d)) {
            if (d.name[0] == '.' || (d.attribute & dos::AttrVolume)) continue;
            core::ListEntry e;
            e.attributes = d.attribute;
            e.time = d.time;
            e.date = d.date;
            e.size = d.size;
            std::snprintf(e.name, sizeof e.name, "%s", d.name);
            for (const std::string& m : marked) e.marked |= m == d.name;
            g_stand.entries.push_back(e);
        }
    }
    // Types the answer of the prompt; then, when a message is expected, notes the screen while it shows.
    void answer(const char* text, std::string* screen = nullptr) {
        typeText(text);
        key(ScanReturn);
        if (screen) {
            then([this, screen] {
                for (int r = 0; r < 25; ++r) *screen += row(r) + "\n";
            });
            key(ScanReturn);
        }
    }
};

TEST(UpperCase, OnlyTheLettersAToZChange) {
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"readme.txt", "README.TXT"},
        {"\x83\x61x.doc", "\x83\x61X.DOC"},    // a double-byte character whose second byte is "a"
        {"\x88\x9f\x82\x7a", "\x88\x9f\x82\x7a"},  // second bytes in and beside the range stay
        {"a\xe0\x61z", "A\xe0\x61Z"},
    };
    for (const Row& r : rows) {
        char text[32];
        std::snprintf(text, sizeof text, "%s", r.in);
        fileops::upperCaseName(text);
        EXPECT_STREQ(text, r.out) << r.in;
    }
}

TEST_F(FileMenu, MakeDirMakesEachNameAndRefreshesOnce) {
    answer("a b c");
    fileops::runFileCommand(viewer, bar, 'K');
    EXPECT_EQ(tree.list("a"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(g_stand.refreshes, 1);
    // Every name exists already: the message, and no refresh.
    std::string screen;
    answer("a b", &screen);
    fileops::runFileCommand(viewer, bar, 'K');
    EXPECT_NE(screen.find("Unable to make directorys."), std::string::npos) << screen;
    EXPECT_EQ(g_stand.refreshes, 1);
    EXPECT_EQ(exhausted, 0);
}

TEST_F(FileMenu, AnEmptyOrCancelledPromptDoesNothing) {
    key(ScanReturn);
    fileops::runFileCommand(viewer, bar, 'K');
    key(ScanEsc);
    fileops::runFileCommand(viewer, bar, 'K');
    EXPECT_TRUE(tree.list("a").empty());
    EXPECT_EQ(g_stand.refreshes, 0);
}

TEST_F(FileMenu, CopyAndMoveReportTheirFailures) {
    tree.write("a/F.TXT", "f");
    readList({"F.TXT"});
    std::string screen;
    answer("A:\\", &screen);  // its own directory
    fileops::runFileCommand(viewer, bar, 'C');
    EXPECT_NE(screen.find("Unable to copy files."), std::string::npos) << screen;
    EXPECT_EQ(g_stand.refreshes, 1);  // the marks are cleared and the viewers refreshed all the same
    readList({"F.TXT"});
    screen.clear();
    answer("A:\\", &screen);
    fileops::runFileCommand(viewer, bar, 'M');
    EXPECT_NE(screen.find("Unable to move files."), std::string::npos) << screen;
    EXPECT_EQ(g_stand.refreshes, 1);  // refused before any work: no refresh
    EXPECT_TRUE(g_stand.entries[0].marked);
    // And one that works.
    answer("B:\\IN");
    fileops::runFileCommand(viewer, bar, 'M');
    EXPECT_EQ(tree.read("b/IN/F.TXT"), "f");
    EXPECT_FALSE(tree.exists("a/F.TXT"));
    EXPECT_EQ(exhausted, 0);
}

TEST_F(FileMenu, DeleteLeavesAReadOnlyFileAndItsDirectory) {
    tree.makeDir("a/T/SUB");
    tree.write("a/T/SUB/RO.TXT", "ro");
    tree.write("a/T/X.TXT", "x");
    tree.write("a/GONE.TXT", "g");
    tree.write("a/KEPT.TXT", "k");
    ::chmod(tree.path("a/T/SUB/RO.TXT").c_str(), 0444);
    readList({"GONE.TXT", "T"});
    key(ScanReturn);  // the confirmation
    fileops::runFileCommand(viewer, bar, 'D');
    EXPECT_EQ(tree.list("a"), (std::vector<std::string>{"KEPT.TXT", "T"}));
    EXPECT_EQ(tree.list("a/T"), std::vector<std::string>{"SUB"});
    EXPECT_EQ(tree.list("a/T/SUB"), std::vector<std::string>{"RO.TXT"});
    EXPECT_EQ(g_stand.deletedLooks, std::vector<uint32_t>{1});  // GONE.TXT only
    EXPECT_EQ(g_stand.refreshes, 1);
    // Cancelled: nothing.
    readList({"KEPT.TXT"});
    key(ScanEsc);  // the system menu, and Close from it
    key(ScanC);
    fileops::runFileCommand(viewer, bar, 'D');
    EXPECT_TRUE(tree.exists("a/KEPT.TXT"));
}

TEST_F(FileMenu, DuplicateTakesTheFirstMarkedEntryOnly) {
    tree.makeDir("a/DIR/IN");
    tree.write("a/DIR/IN/D.TXT", "d");
    tree.write("a/ONE.TXT", "one");
    tree.write("a/TWO.TXT", "two");
    readList({"DIR", "TWO.TXT"});
    answer("copy");
    fileops::runFileCommand(viewer, bar, 'P');
    EXPECT_EQ(tree.read("a/COPY/IN/D.TXT"), "d");
    EXPECT_FALSE(tree.exists("a/copy"));
    for (const auto& e : g_stand.entries) EXPECT_FALSE(e.marked) << e.name;
    // A file onto an existing name replaces it.
    readList({"ONE.TXT"});
    answer("two.txt");
    fileops::runFileCommand(viewer, bar, 'P');
    EXPECT_EQ(tree.read("a/TWO.TXT"), "one");
    EXPECT_EQ(g_stand.refreshes, 2);
}

TEST_F(FileMenu, RenameTakesTheFirstAndReportsARefusal) {
    tree.write("a/OLD.TXT", "o");
    tree.write("a/TAKEN.TXT", "t");
    readList({"OLD.TXT", "TAKEN.TXT"});
    answer("new.txt");
    fileops::runFileCommand(viewer, bar, 'R');
    EXPECT_EQ(tree.list("a"), (std::vector<std::string>{"NEW.TXT", "TAKEN.TXT"}));
    EXPECT_EQ(g_stand.refreshes, 1);
    readList({"NEW.TXT"});
    std::string screen;
    answer("taken.txt", &screen);
    fileops::runFileCommand(viewer, bar, 'R');
    EXPECT_NE(screen.find("Unable to rename file."), std::string::npos) << screen;
    EXPECT_EQ(g_stand.refreshes, 1);
    EXPECT_FALSE(g_stand.entries[0].marked);  // the marks were cleared before the rename
}

TEST_F(FileMenu, ReverseMarkInvertsEveryEntry) {
    for (const char* f : {"a/A", "a/B", "a/C", "a/D", "a/E"}) tree.write(f, "x");
    readList({"B", "D"});
    fileops::runFileCommand(viewer, bar, 'V');
    std::string marked;
    for (const auto& e : g_stand.entries)
        if (e.marked) marked += e.name;
    EXPECT_EQ(marked, "ACE");
}

TEST_F(FileMenu, ThePopUpOpensAboveABarLowOnTheScreen) {
    EXPECT_EQ(fileops::fileMenuPosition(bar, 8).y, win::absoluteOrigin(bar).y + bar->y + bar->height -
                                                       win::desktop()->y);
    win::moveResize(viewer, 40, 320, 400, 60, win::Msg::Moved);
    const int32_t top = win::absoluteOrigin(bar).y + bar->y;
    EXPECT_EQ(fileops::fileMenuPosition(bar, 8).y, top - fileops::FileMenuHeight - win::desktop()->y);
}

TEST_F(FileMenu, ThePopUpEndsByArrowsEscOrALetter) {
    struct Case { uint8_t scan; int result; };
    for (Case c : {Case{ScanLeft, 1}, Case{ScanRight, 2}, Case{ScanEsc, 0}}) {
        key(c.scan);
        EXPECT_EQ(fileops::fileMenu(viewer, bar, 8), c.result) << int(c.scan);
        steps.clear();
    }
    // "V" chooses reV mark.
    tree.write("a/A", "x");
    readList();
    key(ScanV);
    EXPECT_EQ(fileops::fileMenu(viewer, bar, 8), 0);
    EXPECT_TRUE(g_stand.entries[0].marked);
}

TEST_F(FileMenu, ADropAsksAboutTheFileAndTakesEveryMarkedEntry) {
    for (const char* f : {"a/A.TXT", "a/B.TXT", "a/C.TXT", "a/D.TXT"}) tree.write(f, f);
    readList({"B.TXT", "C.TXT", "D.TXT"});
    std::string screen;
    then([&] {
        for (int r = 0; r < 25; ++r) screen += row(r) + "\n";
    });
    key(ScanReturn);
    EXPECT_EQ(fileops::dropEntries(viewer, 1, "B:\\IN", mouse::ButtonLeft), 0);
    EXPECT_NE(screen.find("Copy file  A.TXT  to"), std::string::npos) << screen;
    EXPECT_NE(screen.find("  B:/IN?"), std::string::npos) << screen;
    EXPECT_EQ(tree.list("b/IN"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    // The right button moves the selection; CANCEL does nothing.
    readList({"C.TXT"});
    key(ScanTab);
    key(ScanReturn);
    fileops::dropEntries(viewer, 3, "B:\\OUT", mouse::ButtonRight);
    EXPECT_FALSE(tree.exists("b/OUT"));
    screen.clear();
    then([&] {
        for (int r = 0; r < 25; ++r) screen += row(r) + "\n";
    });
    key(ScanReturn);
    fileops::dropEntries(viewer, 3, "B:\\OUT", mouse::ButtonRight);
    EXPECT_NE(screen.find("Move selected files to"), std::string::npos) << screen;
    EXPECT_EQ(tree.list("b/OUT"), std::vector<std::string>{"C.TXT"});
    EXPECT_FALSE(tree.exists("a/C.TXT"));
    EXPECT_EQ(exhausted, 0);
}

TEST(DropQuestion, WidthsFollowThePathAndTheName) {
    EXPECT_EQ(fileops::dropQuestionWidth("A:/X", nullptr), 8 * 24);
    EXPECT_EQ(fileops::dropQuestionWidth("A:/A_LONGER_DIRECTORY/SUB", nullptr), 8 * (25 + 9));
    EXPECT_EQ(fileops::dropQuestionWidth("A:/X", "NAME.TXT"), 8 * (8 + 17));
    EXPECT_EQ(fileops::dropQuestionWidth("A:/A_LONGER_DIRECTORY/SUB", "N"), 8 * (25 + 9));
}

}  // namespace
