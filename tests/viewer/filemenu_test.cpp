// The File menu's commands on a real viewer of drive A: prompts and upper-casing, the messages of the
// failure table, refreshes, Delete of a tree with a read-only file, Duplicate, Rename, reV mark, and the
// pop-up's placement and ways out.
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/apps.h"
#include "core/desktopwin.h"
#include "core/session.h"
#include "files/doslayer.h"
#include "platform/dos/attr.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "support/dostree.h"
#include "viewer/filemenu.h"
#include "viewer/install.h"
#include "viewer/marked.h"
#include "viewer/reading.h"
#include "viewer/viewer.h"
#include "viewer/views.h"
#include "wm/fixture.h"

using namespace kob;
using win::Window;

namespace {

class FileMenu : public wm::testing::Wm {
protected:
    testsupport::DosTree tree;
    Window* viewer = nullptr;
    Window* bar = nullptr;
    // Run whenever a command polls the keyboard (between its entries).
    std::function<void()> onPoll;

    void poll() override {
        if (onPoll) onPoll();
    }

    void SetUp() override {
        Wm::SetUp();
        heap::setBudget(256ull * 1024 * 1024);
        ASSERT_TRUE(core::allocateSessionBuffers());
        tree.mapDrives("A=a;B=b");
        ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
        core::setStartDirectory("A:\\");
        core::DesktopServices services;
        viewer::fillDesktopServices(services);
        core::installDesktopServices(services);
        char keyword[] = "fw";
        char arg[] = "A:\\";
        char* argv[] = {keyword, arg, nullptr};
        viewer = viewer::openViewerWindow(nullptr, 2, argv, nullptr);
        ASSERT_NE(viewer, nullptr);
        bar = state().menuBar;
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        onPoll = nullptr;
        if (win::desktop()) {
            win::setFlags(win::screenRecord(), win::WindowFlag::Hidden);
            while (Window* v = win::findChildByType(win::desktop(), win::WindowType::Viewer, 0))
                viewer::destroyViewer(v);
        }
        viewer::clearMarked();
        core::resetApplicationTable();
        core::installDesktopServices({});
        Wm::TearDown();
    }

    viewer::ViewerState& state() { return *viewer::stateOf(viewer); }
    // The list as the viewer reads it from the directory, with the named entries marked.
    void readList(std::vector<std::string> marked = {}) {
        ASSERT_EQ(viewer::rereadOrClose(viewer), 0);
        viewer::ViewerState& s = state();
        for (uint32_t k = 1; k <= s.entryCount; ++k) {
            for (const std::string& m : marked)
                if (m == viewer::entryAt(s, k)->name) viewer::markEntry(s, k);
        }
    }
    // The files and directories the viewer lists (not the volume label), in list order: a command that
    // refreshes the viewers shows what it did.
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (uint32_t k = 1; k <= state().entryCount; ++k)
            if (const viewer::FileEntry* e = viewer::entryAt(state(), k);
                !(e->attributes & viewer::AttrLabel))
                names.emplace_back(e->name);
        return names;
    }
    // The number of the named entry in the viewer's list, 0 when it lists none of that name.
    uint32_t numberOf(const std::string& name) {
        for (uint32_t k = 1; k <= state().entryCount; ++k)
            if (name == viewer::entryAt(state(), k)->name) return k;
        return 0;
    }
    const viewer::FileEntry* named(const std::string& name) {
        for (uint32_t k = 1; k <= state().entryCount; ++k)
            if (const viewer::FileEntry* e = viewer::entryAt(state(), k); name == e->name) return e;
        return nullptr;
    }
    bool isMarked(const std::string& name) {
        return viewer::entryMarked(state(), numberOf(name));
    }
    // A file put in the directory behind the viewer's back: the list shows it only once it is read again.
    void writeUnlisted(const char* name = "UNLISTED") { tree.write(std::string("a/") + name, "u"); }
    // How many pixels of the entry's box on the screen have the colour.
    int pixelsInColour(const win::Control& placed, int colour) {
        const win::Control* item = &placed;
        const Window* list = state().fileList;
        const win::Point o = win::absoluteOrigin(list);
        const int32_t left = o.x + list->x - list->scrollX + item->x, top = o.y + list->y - list->scrollY + item->y;
        int n = 0;
        for (int32_t y = top; y < top + item->height; ++y)
            for (int32_t x = left; x < left + item->width; ++x) n += gfx::pixel(x, y) == colour;
        return n;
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
        viewer::upperCaseName(text);
        EXPECT_STREQ(text, r.out) << r.in;
    }
}

TEST_F(FileMenu, MakeDirMakesEachNameAndRefreshesOnce) {
    answer("a b c");
    viewer::runFileCommand(viewer, bar, 'K');
    EXPECT_EQ(tree.list("a"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(listed(), (std::vector<std::string>{"A", "B", "C"}));
    // Every name exists already: the message, and no refresh.
    writeUnlisted();
    std::string screen;
    answer("a b", &screen);
    viewer::runFileCommand(viewer, bar, 'K');
    EXPECT_NE(screen.find("Unable to make directorys."), std::string::npos) << screen;
    EXPECT_EQ(listed(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(exhausted, 0);
}

TEST_F(FileMenu, AnEmptyOrCancelledPromptDoesNothing) {
    writeUnlisted();
    key(ScanReturn);
    viewer::runFileCommand(viewer, bar, 'K');
    key(ScanEsc);
    viewer::runFileCommand(viewer, bar, 'K');
    EXPECT_EQ(tree.list("a"), std::vector<std::string>{"UNLISTED"});
    EXPECT_TRUE(listed().empty());
}

TEST_F(FileMenu, CopyAndMoveReportTheirFailures) {
    tree.write("a/F.TXT", "f");
    readList({"F.TXT"});
    writeUnlisted();
    std::string screen;
    answer("A:\\", &screen);  // its own directory
    viewer::runFileCommand(viewer, bar, 'C');
    EXPECT_NE(screen.find("Unable to copy files."), std::string::npos) << screen;
    // The marks are cleared and the viewers refreshed all the same.
    EXPECT_FALSE(isMarked("F.TXT"));
    EXPECT_NE(named("UNLISTED"), nullptr);
    readList({"F.TXT"});
    writeUnlisted("UNLISTED.TWO");
    screen.clear();
    answer("A:\\", &screen);
    viewer::runFileCommand(viewer, bar, 'M');
    EXPECT_NE(screen.find("Unable to move files."), std::string::npos) << screen;
    EXPECT_EQ(named("UNLISTED.TWO"), nullptr);  // refused before any work: no refresh
    EXPECT_TRUE(isMarked("F.TXT"));
    // And one that works.
    answer("B:\\IN");
    viewer::runFileCommand(viewer, bar, 'M');
    EXPECT_EQ(tree.read("b/IN/F.TXT"), "f");
    EXPECT_FALSE(tree.exists("a/F.TXT"));
    EXPECT_EQ(exhausted, 0);
}

// Attrib writes what it set into the entry's record, and so into every viewer of the directory that
// shares it: they show the same file.
TEST_F(FileMenu, AttribWritesTheDateBackForEveryViewerOfTheDirectory) {
    tree.write("a/DATA.TXT", "d");
    readList();
    char keyword[] = "fw";
    char arg[] = "A:\\";
    char* argv[] = {keyword, arg, nullptr};
    Window* other = viewer::openViewerWindow(nullptr, 2, argv, nullptr);
    ASSERT_NE(other, nullptr);
    const viewer::ViewerState& t = *viewer::stateOf(other);
    state().cursor = numberOf("DATA.TXT");
    for (int i = 0; i < 4; ++i) key(ScanTab);  // the date field
    key(ScanY, ShiftCtrl);                     // emptied
    typeText("126-12-31");
    key(ScanReturn);
    viewer::runFileCommand(viewer, bar, 'A');
    constexpr uint16_t Date = ((2026 - 1980) << 9) | (12 << 5) | 31;
    EXPECT_EQ(named("DATA.TXT")->date, Date);
    const viewer::FileEntry* shown = nullptr;
    for (uint32_t k = 1; k <= t.entryCount; ++k)
        if (std::string(viewer::entryAt(t, k)->name) == "DATA.TXT") shown = viewer::entryAt(t, k);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->date, Date);
}

TEST_F(FileMenu, DeleteLeavesAReadOnlyFileAndItsDirectory) {
    tree.makeDir("a/T/SUB");
    tree.write("a/T/SUB/RO.TXT", "ro");
    tree.write("a/T/X.TXT", "x");
    tree.write("a/GONE.TXT", "g");
    tree.write("a/KEPT.TXT", "k");
    ::chmod(tree.path("a/T/SUB/RO.TXT").c_str(), 0444);
    readList({"GONE.TXT", "T"});
    // The entries shown in the deleted look (colour 12 over the box) while the command goes through the list.
    constexpr int DeletedColour = 12;
    std::vector<int> before;
    for (uint32_t k = 1; k <= state().entryCount; ++k)
        before.push_back(pixelsInColour(viewer::placedItem(state(), k), DeletedColour));
    std::set<std::string> deletedLooks;
    onPoll = [&] {
        for (uint32_t k = 1; k <= state().entryCount && k <= before.size(); ++k)
            if (pixelsInColour(viewer::placedItem(state(), k), DeletedColour) > before[k - 1])
                deletedLooks.insert(viewer::entryAt(state(), k)->name);
    };
    key(ScanReturn);  // the confirmation
    viewer::runFileCommand(viewer, bar, 'D');
    onPoll = nullptr;
    EXPECT_EQ(tree.list("a"), (std::vector<std::string>{"KEPT.TXT", "T"}));
    EXPECT_EQ(tree.list("a/T"), std::vector<std::string>{"SUB"});
    EXPECT_EQ(tree.list("a/T/SUB"), std::vector<std::string>{"RO.TXT"});
    EXPECT_EQ(deletedLooks, std::set<std::string>{"GONE.TXT"});
    EXPECT_EQ(listed(), (std::vector<std::string>{"T", "KEPT.TXT"}));
    // Cancelled: nothing.
    readList({"KEPT.TXT"});
    key(ScanEsc);  // the system menu, and Close from it
    key(ScanC);
    viewer::runFileCommand(viewer, bar, 'D');
    EXPECT_TRUE(tree.exists("a/KEPT.TXT"));
}

TEST_F(FileMenu, DuplicateTakesTheFirstMarkedEntryOnly) {
    tree.makeDir("a/DIR/IN");
    tree.write("a/DIR/IN/D.TXT", "d");
    tree.write("a/ONE.TXT", "one");
    tree.write("a/TWO.TXT", "two");
    readList({"DIR", "TWO.TXT"});
    answer("copy");
    viewer::runFileCommand(viewer, bar, 'P');
    EXPECT_EQ(tree.read("a/COPY/IN/D.TXT"), "d");
    EXPECT_FALSE(tree.exists("a/copy"));
    for (const std::string& name : listed()) EXPECT_FALSE(isMarked(name)) << name;
    EXPECT_NE(named("COPY"), nullptr);
    // A file onto an existing name replaces it.
    readList({"ONE.TXT"});
    writeUnlisted();
    answer("two.txt");
    viewer::runFileCommand(viewer, bar, 'P');
    EXPECT_EQ(tree.read("a/TWO.TXT"), "one");
    EXPECT_NE(named("UNLISTED"), nullptr);
}

TEST_F(FileMenu, RenameTakesTheFirstAndReportsARefusal) {
    tree.write("a/OLD.TXT", "o");
    tree.write("a/TAKEN.TXT", "t");
    readList({"OLD.TXT", "TAKEN.TXT"});
    answer("new.txt");
    viewer::runFileCommand(viewer, bar, 'R');
    EXPECT_EQ(tree.list("a"), (std::vector<std::string>{"NEW.TXT", "TAKEN.TXT"}));
    EXPECT_EQ(listed(), (std::vector<std::string>{"NEW.TXT", "TAKEN.TXT"}));
    readList({"NEW.TXT"});
    writeUnlisted();
    std::string screen;
    answer("taken.txt", &screen);
    viewer::runFileCommand(viewer, bar, 'R');
    EXPECT_NE(screen.find("Unable to rename file."), std::string::npos) << screen;
    EXPECT_EQ(named("UNLISTED"), nullptr);
    EXPECT_FALSE(isMarked("NEW.TXT"));  // the marks were cleared before the rename
}

TEST_F(FileMenu, ReverseMarkInvertsEveryEntry) {
    for (const char* f : {"a/A", "a/B", "a/C", "a/D", "a/E"}) tree.write(f, "x");
    readList({"B", "D"});
    viewer::runFileCommand(viewer, bar, 'V');
    std::string marked;
    for (const std::string& name : listed())
        if (isMarked(name)) marked += name;
    EXPECT_EQ(marked, "ACE");
}

TEST_F(FileMenu, ThePopUpOpensAboveABarLowOnTheScreen) {
    EXPECT_EQ(viewer::fileMenuPosition(bar, 8).y, win::absoluteOrigin(bar).y + bar->y + bar->height -
                                                       win::desktop()->y);
    win::moveResize(viewer, 40, 320, 400, 60, win::Msg::Moved);
    const int32_t top = win::absoluteOrigin(bar).y + bar->y;
    EXPECT_EQ(viewer::fileMenuPosition(bar, 8).y, top - viewer::FileMenuHeight - win::desktop()->y);
}

TEST_F(FileMenu, ThePopUpEndsByArrowsEscOrALetter) {
    struct Case { uint8_t scan; int result; };
    for (Case c : {Case{ScanLeft, 1}, Case{ScanRight, 2}, Case{ScanEsc, 0}}) {
        key(c.scan);
        EXPECT_EQ(viewer::fileMenu(viewer, bar, 8), c.result) << int(c.scan);
        steps.clear();
    }
    // "V" chooses reV mark.
    tree.write("a/A", "x");
    readList();
    key(ScanV);
    EXPECT_EQ(viewer::fileMenu(viewer, bar, 8), 0);
    EXPECT_TRUE(isMarked("A"));
}

TEST_F(FileMenu, ADropAsksAboutTheFileAndTakesEveryMarkedEntry) {
    for (const char* f : {"a/A.TXT", "a/B.TXT", "a/C.TXT", "a/D.TXT"}) tree.write(f, f);
    readList({"B.TXT", "C.TXT", "D.TXT"});
    std::string screen;
    then([&] {
        for (int r = 0; r < 25; ++r) screen += row(r) + "\n";
    });
    key(ScanReturn);
    EXPECT_EQ(viewer::dropEntries(viewer, numberOf("A.TXT"), "B:\\IN", mouse::ButtonLeft), 0);
    EXPECT_NE(screen.find("Copy file  A.TXT  to"), std::string::npos) << screen;
    EXPECT_NE(screen.find("  B:/IN?"), std::string::npos) << screen;
    EXPECT_EQ(tree.list("b/IN"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    // The right button moves the selection; CANCEL does nothing.
    readList({"C.TXT"});
    key(ScanTab);
    key(ScanReturn);
    viewer::dropEntries(viewer, numberOf("C.TXT"), "B:\\OUT", mouse::ButtonRight);
    EXPECT_FALSE(tree.exists("b/OUT"));
    screen.clear();
    then([&] {
        for (int r = 0; r < 25; ++r) screen += row(r) + "\n";
    });
    key(ScanReturn);
    viewer::dropEntries(viewer, numberOf("C.TXT"), "B:\\OUT", mouse::ButtonRight);
    EXPECT_NE(screen.find("Move selected files to"), std::string::npos) << screen;
    EXPECT_EQ(tree.list("b/OUT"), std::vector<std::string>{"C.TXT"});
    EXPECT_FALSE(tree.exists("a/C.TXT"));
    EXPECT_EQ(exhausted, 0);
}

TEST(DropQuestion, WidthsFollowThePathAndTheName) {
    EXPECT_EQ(viewer::dropQuestionWidth("A:/X", nullptr), 8 * 24);
    EXPECT_EQ(viewer::dropQuestionWidth("A:/A_LONGER_DIRECTORY/SUB", nullptr), 8 * (25 + 9));
    EXPECT_EQ(viewer::dropQuestionWidth("A:/X", "NAME.TXT"), 8 * (8 + 17));
    EXPECT_EQ(viewer::dropQuestionWidth("A:/A_LONGER_DIRECTORY/SUB", "N"), 8 * (25 + 9));
}

}  // namespace
