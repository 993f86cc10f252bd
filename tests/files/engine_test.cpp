// The copy, move and delete engine on real host trees: several destinations, the inside test, the own
// directory, trees with read-only files, ESC during a file copy, any key in a tree, and the faults a
// Linux host adds: the same file under another name, links, other mounts.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/engine.h"
#include "files/doslayer.h"
#include "platform/dos/attr.h"
#include "platform/dos/hostio.h"
#include "platform/machine/keyboard.h"
#include "support/dostree.h"
#include "window/input.h"

using namespace kob;

namespace {

constexpr KeyWord EscKey = 0x001B;
constexpr KeyWord LetterKey = 0x1E61;  // "a"

// What the engine showed: the progress texts and the calls at the end.
struct Shown {
    std::vector<std::string> rows;
    int finished = 0;
    int menuBarRepaints = 0;
    std::vector<std::string> alerts;
};

files::EngineView viewOf(Shown* shown) {
    files::EngineView view;
    view.context = shown;
    view.clearRow = [](void*) {};
    view.writeRow = [](void* c, int column, const char* text, bool) {
        static_cast<Shown*>(c)->rows.push_back(std::to_string(column) + ":" + text);
    };
    view.repaintMenuBar = [](void* c) { ++static_cast<Shown*>(c)->menuBarRepaints; };
    view.finish = [](void* c) { ++static_cast<Shown*>(c)->finished; };
    view.alert = [](void* c, const char* text) { static_cast<Shown*>(c)->alerts.push_back(text); };
    return view;
}

// A key arrives while the host is read: after this many reads (-1: never).
int g_readsBeforeKey = -1;
KeyWord g_keyToPush = NoKey;
ssize_t keyAfterReads(int fd, void* buffer, size_t count) {
    if (g_readsBeforeKey >= 0 && g_readsBeforeKey-- == 0) kbd::hostPush(g_keyToPush);
    return ::read(fd, buffer, count);
}
// A key arrives once this many host files were closed (-1: never): between two file copies.
int g_closesBeforeKey = -1;
int keyAfterCloses(int fd) {
    int r = ::close(fd);
    if (g_closesBeforeKey > 0 && --g_closesBeforeKey == 0) kbd::hostPush(g_keyToPush);
    return r;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mapDrives("A=a;B=b;C=c");
        kbd::reset();
        win::input().key = NoKey;
        g_readsBeforeKey = -1;
        g_closesBeforeKey = -1;
    }
    void TearDown() override {
        dos::resetHostIo();
        kbd::reset();
    }
    // The marked entries of the source directory, as the viewer hands them over.
    files::Selection select(const char* directory, std::vector<std::string> names) {
        paths = std::move(names);
        pointers.clear();
        for (const std::string& p : paths) pointers.push_back(p.c_str());
        files::Selection s;
        s.directory = directory;
        s.paths = pointers.data();
        s.count = pointers.size();
        return s;
    }
    void keyDuringReads(int reads, KeyWord key) {
        g_readsBeforeKey = reads;
        g_keyToPush = key;
        dos::HostIo io = dos::realHostIo();
        io.read = &keyAfterReads;
        io.copyRange = nullptr;  // the data passes through reads
        dos::setHostIo(io);
    }
    void keyAfterClosing(int closes, KeyWord key) {
        g_closesBeforeKey = closes;
        g_keyToPush = key;
        dos::HostIo io = dos::realHostIo();
        io.close = &keyAfterCloses;
        dos::setHostIo(io);
    }
    void expectNoTemporary(const std::string& dir) {
        for (const std::string& name : tree.list(dir))
            EXPECT_FALSE(name.rfind("TMP", 0) == 0 && name.find(".$$$") != std::string::npos) << dir << "/" << name;
    }
    testsupport::DosTree tree;
    Shown shown;
    std::vector<std::string> paths;
    std::vector<const char*> pointers;
};

TEST_F(Engine, CopiesEveryMarkedEntryToEachDestinationInTurn) {
    tree.makeDir("a/src/sub/deep");
    tree.write("a/src/ONE.TXT", "one");
    tree.write("a/src/sub/TWO.TXT", "two");
    tree.write("a/src/sub/deep/THREE.TXT", "three");
    tree.setTime("a/src/ONE.TXT", 700000000);
    auto s = select("A:\\SRC", {"A:\\SRC\\ONE.TXT", "A:\\SRC\\SUB"});
    ASSERT_EQ(files::copyMarkedEntries(s, "B:\\X C:\\Y", viewOf(&shown)), files::EngineResult::Done);
    for (const char* d : {"b/X", "c/Y"}) {
        std::string dir = d;
        EXPECT_EQ(tree.read(dir + "/ONE.TXT"), "one");
        EXPECT_EQ(tree.time(dir + "/ONE.TXT"), 700000000);
        // Directories keep their host names too.
        EXPECT_EQ(tree.read(dir + "/sub/TWO.TXT"), "two");
        EXPECT_EQ(tree.read(dir + "/sub/deep/THREE.TXT"), "three");
        expectNoTemporary(dir);
    }
    EXPECT_EQ(tree.read("a/src/ONE.TXT"), "one");  // a copy keeps its sources
    EXPECT_EQ(shown.finished, 1);
    std::vector<std::string> rows = {"19:  to  B:/X", "0:  Copy  ONE.TXT      ", "0:  Copy  SUB          ",
                                     "19:  to  C:/Y", "0:  Copy  ONE.TXT      ", "0:  Copy  SUB          "};
    EXPECT_EQ(shown.rows, rows);
    char cwd[files::DirectoryBytes];
    std::snprintf(cwd, sizeof cwd, "%s", files::currentDirectory());
    EXPECT_STREQ(cwd, "A:\\SRC");
}

TEST_F(Engine, SkipsADirectoryWhoseDestinationLiesInsideIt) {
    tree.makeDir("a/src/sub/deep");
    tree.write("a/src/sub/IN.TXT", "in");
    tree.write("a/src/F.TXT", "f");
    auto s = select("A:\\SRC", {"A:\\SRC\\F.TXT", "A:\\SRC\\SUB"});
    // The other entries are copied; the one left out makes the copy report that it did not finish.
    EXPECT_EQ(files::copyMarkedEntries(s, "A:\\SRC\\SUB\\DEEP", viewOf(&shown)), files::EngineResult::Failed);
    EXPECT_EQ(tree.read("a/src/sub/deep/F.TXT"), "f");
    EXPECT_FALSE(tree.exists("a/src/sub/deep/sub"));
}

TEST_F(Engine, TheOwnDirectoryIsRefusedBeforeAnythingIsCopied) {
    tree.makeDir("a/src");
    tree.write("a/src/F.TXT", "f");
    auto s = select("A:\\SRC", {"A:\\SRC\\F.TXT"});
    // Copy: refused, the marks are cleared and the viewers refreshed.
    EXPECT_EQ(files::copyMarkedEntries(s, "A:\\SRC", viewOf(&shown)), files::EngineResult::Failed);
    EXPECT_EQ(shown.finished, 1);
    // Move: refused, the marks stay.
    Shown moved;
    EXPECT_EQ(files::moveMarkedEntries(s, "a:\\src", viewOf(&moved)), files::EngineResult::Failed);
    EXPECT_EQ(moved.finished, 0);
    EXPECT_EQ(tree.list("a/src"), std::vector<std::string>{"F.TXT"});
}

TEST_F(Engine, MoveOfATreeAcrossDrivesLeavesItsReadOnlyFileBehind) {
    tree.makeDir("a/src/tree/keep");
    tree.makeDir("a/src/tree/gone");
    tree.write("a/src/tree/TOP.TXT", "top");
    tree.write("a/src/tree/gone/G.TXT", "g");
    tree.write("a/src/tree/keep/RO.TXT", "ro");
    ::chmod(tree.path("a/src/tree/keep/RO.TXT").c_str(), 0444);
    auto s = select("A:\\SRC", {"A:\\SRC\\TREE"});
    // Everything is copied, all but the read-only file moved; that one left behind is reported.
    EXPECT_EQ(files::moveMarkedEntries(s, "B:\\DST", viewOf(&shown)), files::EngineResult::Failed);
    EXPECT_EQ(tree.read("b/DST/tree/TOP.TXT"), "top");
    EXPECT_EQ(tree.read("b/DST/tree/gone/G.TXT"), "g");
    EXPECT_EQ(tree.read("b/DST/tree/keep/RO.TXT"), "ro");
    EXPECT_EQ(tree.list("a/src/tree"), std::vector<std::string>{"keep"});
    EXPECT_EQ(tree.list("a/src/tree/keep"), std::vector<std::string>{"RO.TXT"});
    EXPECT_EQ(shown.finished, 1);
}

TEST_F(Engine, EscapeDuringAFileCopyLeavesTheSourceAndNoDestination) {
    tree.makeDir("a/src");
    tree.write("a/src/BIG.BIN", std::string(50000, 'x'));
    tree.write("a/src/NEXT.TXT", "next");
    keyDuringReads(0, EscKey);  // during the one read of BIG.BIN
    auto s = select("A:\\SRC", {"A:\\SRC\\BIG.BIN", "A:\\SRC\\NEXT.TXT"});
    EXPECT_EQ(files::moveMarkedEntries(s, "B:\\", viewOf(&shown)), files::EngineResult::Done);
    EXPECT_EQ(tree.read("a/src/BIG.BIN"), std::string(50000, 'x'));
    EXPECT_FALSE(tree.exists("b/BIG.BIN"));
    expectNoTemporary("b");
    // The ESC was taken by the file copy; the walk goes on with the next entry.
    EXPECT_EQ(tree.read("b/NEXT.TXT"), "next");
    EXPECT_FALSE(tree.exists("a/src/NEXT.TXT"));
}

TEST_F(Engine, EscapeBetweenEntriesEndsTheWholeCopy) {
    tree.makeDir("a/src");
    tree.write("a/src/A.TXT", "a");
    tree.write("a/src/B.TXT", "b");
    kbd::hostPush(EscKey);
    auto s = select("A:\\SRC", {"A:\\SRC\\A.TXT", "A:\\SRC\\B.TXT"});
    EXPECT_EQ(files::copyMarkedEntries(s, "B:\\ONE C:\\TWO", viewOf(&shown)), files::EngineResult::Done);
    EXPECT_TRUE(tree.list("b/ONE").empty());
    EXPECT_FALSE(tree.exists("c/TWO"));
    EXPECT_EQ(shown.finished, 1);
}

TEST_F(Engine, AnyKeyStopsATreePartWayAndTheMoveKeepsItsSource) {
    tree.makeDir("a/src/tree");
    for (const char* f : {"tree/F1.TXT", "tree/F2.TXT", "tree/F3.TXT", "LAST.TXT"})
        tree.write(std::string("a/src/") + f, f);
    keyAfterClosing(2, LetterKey);  // the first file of the tree copied, its two files closed
    auto s = select("A:\\SRC", {"A:\\SRC\\TREE", "A:\\SRC\\LAST.TXT"});
    EXPECT_EQ(files::moveMarkedEntries(s, "B:\\", viewOf(&shown)), files::EngineResult::Done);
    EXPECT_EQ(tree.list("a/src/tree"), (std::vector<std::string>{"F1.TXT", "F2.TXT", "F3.TXT"}));
    std::vector<std::string> part = tree.list("b/tree");
    EXPECT_FALSE(part.empty());
    EXPECT_LT(part.size(), 3u);
    // The next marked entry, a file, is still moved.
    EXPECT_EQ(tree.read("b/LAST.TXT"), "LAST.TXT");
    EXPECT_FALSE(tree.exists("a/src/LAST.TXT"));
    expectNoTemporary("b/tree");
}

TEST_F(Engine, DeleteTreeKeepsAReadOnlyFileAndItsDirectories) {
    tree.makeDir("a/t/x/y");
    tree.write("a/t/A.TXT", "a");
    tree.write("a/t/x/y/RO.TXT", "ro");
    tree.write("a/t/x/B.TXT", "b");
    ::chmod(tree.path("a/t/x/y/RO.TXT").c_str(), 0444);
    ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
    EXPECT_EQ(files::deleteEntry("A:\\", "T", 0x10), files::EngineResult::Failed);
    EXPECT_EQ(tree.list("a/t"), std::vector<std::string>{"x"});
    EXPECT_EQ(tree.list("a/t/x"), std::vector<std::string>{"y"});
    EXPECT_EQ(tree.list("a/t/x/y"), std::vector<std::string>{"RO.TXT"});
}

TEST_F(Engine, AKeyAbandonsADeleteTree) {
    tree.makeDir("a/t");
    tree.write("a/t/A.TXT", "a");
    ASSERT_NE(files::changeDirectory("A:\\T"), nullptr);
    kbd::hostPush(LetterKey);
    EXPECT_EQ(files::deleteTree(), files::EngineResult::Failed);
    EXPECT_TRUE(tree.exists("a/t/A.TXT"));
}

TEST_F(Engine, CopyTreeKeepsItsDestinationPathsWithinTheLimit) {
    const std::string deep = "DIRONE/DIRTWO/DIRTHREE/DIRFOUR/DIRFIVE/DIRSIX/DIRSEVEN/DIREIGHT/DIRN";
    const char* dos = "B:\\DIRONE\\DIRTWO\\DIRTHREE\\DIRFOUR\\DIRFIVE\\DIRSIX\\DIRSEVEN\\DIREIGHT\\DIRN";
    ASSERT_EQ(std::strlen(dos), 71u);
    char buffer[files::CopyBufferBytes];
    // 71 characters, a separator and a name of 7 make 79; a name of 8 one too many.
    struct Row { const char* name; files::EngineResult result; };
    for (Row r : {Row{"SEVEN.D", files::EngineResult::Done}, Row{"EIGHT.DI", files::EngineResult::Failed}}) {
        testsupport::DosTree t;
        t.mapDrives("A=a;B=b");
        t.makeDir(std::string("a/s/") + r.name);
        t.makeDir("b/" + deep);
        ASSERT_NE(files::changeDirectory("A:\\S"), nullptr);
        EXPECT_EQ(files::copyTree(dos, buffer, sizeof buffer), r.result) << r.name;
        EXPECT_EQ(t.exists("b/" + deep + "/" + r.name), r.result == files::EngineResult::Done) << r.name;
    }
}

// The same host file under another name is the source itself: nothing is written, nothing deleted.
struct SameFileCase {
    const char* what;
    const char* drives;
    void (*make)(const testsupport::DosTree&);
    const char* destination;
};

TEST_F(Engine, TheSameFileUnderAnotherNameIsNeverCopiedOrMovedOntoItself) {
    const SameFileCase cases[] = {
        {"a second drive on the same directory", "A=a;B=a/src",
         [](const testsupport::DosTree&) {}, "B:\\"},
        {"a hard link", "A=a;B=b",
         [](const testsupport::DosTree& t) { ::link(t.path("a/src/DATA.TXT").c_str(), t.path("b/DATA.TXT").c_str()); },
         "B:\\"},
        {"a symbolic link to the file", "A=a;B=b",
         [](const testsupport::DosTree& t) { ::symlink(t.path("a/src/DATA.TXT").c_str(), t.path("b/DATA.TXT").c_str()); },
         "B:\\"},
        {"a link to the directory", "A=a;B=b",
         [](const testsupport::DosTree& t) { ::symlink(t.path("a/src").c_str(), t.path("b/LINKED").c_str()); },
         "B:\\LINKED"},
    };
    for (const SameFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::DosTree t;
        t.makeDir("a/src");
        t.makeDir("b");
        t.write("a/src/DATA.TXT", "only copy");
        c.make(t);
        t.mapDrives(c.drives);
        for (bool move : {false, true}) {
            Shown s;
            auto selection = select("A:\\SRC", {"A:\\SRC\\DATA.TXT"});
            const files::EngineResult r = move ? files::moveMarkedEntries(selection, c.destination, viewOf(&s))
                                               : files::copyMarkedEntries(selection, c.destination, viewOf(&s));
            EXPECT_EQ(r, files::EngineResult::Failed) << (move ? "move" : "copy");
            EXPECT_EQ(t.read("a/src/DATA.TXT"), "only copy");
        }
        for (const char* d : {"a/src", "b"})
            for (const std::string& name : t.list(d)) EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
    }
}

TEST_F(Engine, DeletingNeverGoesThroughALink) {
    tree.makeDir("outside/keep");
    tree.write("outside/keep/PRECIOUS.TXT", "precious");
    tree.write("outside/FILE.TXT", "file");
    tree.makeDir("a/t/sub");
    tree.write("a/t/sub/X.TXT", "x");
    ::symlink(tree.path("outside").c_str(), tree.path("a/t/sub/TODIR").c_str());
    ::symlink(tree.path("outside/FILE.TXT").c_str(), tree.path("a/t/TOFILE").c_str());
    ::symlink(tree.path("nowhere").c_str(), tree.path("a/t/DANGLING").c_str());
    ::symlink(tree.path("outside").c_str(), tree.path("a/MARKED").c_str());
    ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
    EXPECT_EQ(files::deleteEntry("A:\\", "T", 0x10), files::EngineResult::Done);
    EXPECT_FALSE(tree.exists("a/t"));
    // A marked link to a directory goes as a link.
    EXPECT_EQ(files::deleteEntry("A:\\", "MARKED", 0x10), files::EngineResult::Done);
    EXPECT_FALSE(tree.exists("a/MARKED"));
    EXPECT_EQ(tree.read("outside/keep/PRECIOUS.TXT"), "precious");
    EXPECT_EQ(tree.read("outside/FILE.TXT"), "file");
}

TEST_F(Engine, AMoveOfATreeHoldingALinkKeepsItsSourceWhole) {
    tree.makeDir("outside");
    tree.write("outside/O.TXT", "o");
    tree.makeDir("a/src/tree");
    tree.write("a/src/tree/T.TXT", "t");
    ::symlink(tree.path("outside").c_str(), tree.path("a/src/tree/LINK").c_str());
    // A loop: a link to the tree's own top.
    ::symlink(tree.path("a/src/tree").c_str(), tree.path("a/src/tree/LOOP").c_str());
    auto s = select("A:\\SRC", {"A:\\SRC\\TREE"});
    EXPECT_EQ(files::moveMarkedEntries(s, "B:\\", viewOf(&shown)), files::EngineResult::Failed);
    EXPECT_EQ(tree.read("a/src/tree/T.TXT"), "t");
    EXPECT_TRUE(tree.exists("a/src/tree/LINK"));
    EXPECT_TRUE(tree.exists("a/src/tree/LOOP"));
    EXPECT_EQ(tree.read("outside/O.TXT"), "o");
}

// Within a tree too: a destination name already taken by another name of the source file stops the copy.
TEST_F(Engine, InsideATreeTheSameFileUnderAnotherNameIsNeverCopiedOntoItself) {
    const struct {
        const char* what;
        int (*make)(const char* source, const char* destination);
    } cases[] = {
        {"a hard link", [](const char* s, const char* d) { return ::link(s, d); }},
        {"a symbolic link", [](const char* s, const char* d) { return ::symlink(s, d); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::DosTree t;
        t.makeDir("a/src/T");
        t.makeDir("b/T");
        t.write("a/src/T/DATA.TXT", "only copy");
        t.write("a/src/T/NEW.TXT", "new");
        ASSERT_EQ(c.make(t.path("a/src/T/DATA.TXT").c_str(), t.path("b/T/DATA.TXT").c_str()), 0);
        t.mapDrives("A=a;B=b");
        Shown s;
        auto selection = select("A:\\SRC", {"A:\\SRC\\T"});
        EXPECT_EQ(files::moveMarkedEntries(selection, "B:\\", viewOf(&s)), files::EngineResult::Failed);
        EXPECT_EQ(t.read("a/src/T/DATA.TXT"), "only copy");
        EXPECT_EQ(t.read("a/src/T/NEW.TXT"), "new");  // the move kept its source
        for (const char* d : {"a/src/T", "b/T"})
            for (const std::string& name : t.list(d)) EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
    }
}

namespace {

// The source file goes (another process deletes it) just before its copy opens it.
std::string g_vanishing;
int vanishBeforeOpen(int dir, const char* path, int flags, mode_t mode) {
    if (!g_vanishing.empty() && g_vanishing == path) {
        ::unlinkat(dir, path, 0);
        g_vanishing.clear();
    }
    return ::openat(dir, path, flags, mode);
}

}  // namespace

// A file gone between the listing and its copy is passed over, as one gone before its look is: the tree
// is copied as it now is.
TEST_F(Engine, ATreeFileGoneBeforeItsCopyIsPassedOverAndReported) {
    tree.makeDir("a/t");
    tree.write("a/t/A.TXT", "a");
    tree.write("a/t/GONE.TXT", "gone");
    tree.write("a/t/Z.TXT", "z");
    ASSERT_NE(files::changeDirectory("A:\\T"), nullptr);
    ASSERT_TRUE(files::makeDirectory("B:\\COPY").ok());
    g_vanishing = "GONE.TXT";
    dos::HostIo io = dos::realHostIo();
    io.open = &vanishBeforeOpen;
    dos::setHostIo(io);
    char buffer[files::CopyBufferBytes];
    // The rest is copied; the tree is not whole (the file may only have been renamed), and says so.
    EXPECT_EQ(files::copyTree("B:\\COPY", buffer, sizeof buffer), files::EngineResult::Failed);
    dos::resetHostIo();
    EXPECT_TRUE(g_vanishing.empty());
    EXPECT_EQ(tree.list("b/COPY"), (std::vector<std::string>{"A.TXT", "Z.TXT"}));
}

// Another file system mounted inside a tree (a bind mount here) is not walked into.
TEST_F(Engine, ATreeWalkStaysOnItsMount) {
    tree.makeDir("outside");
    tree.write("outside/O.TXT", "o");
    tree.makeDir("a/t/mnt");
    tree.write("a/t/T.TXT", "t");
    if (::mount(tree.path("outside").c_str(), tree.path("a/t/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{tree.path("a/t/mnt")};
    ASSERT_NE(files::changeDirectory("A:\\T"), nullptr);
    char buffer[files::CopyBufferBytes];
    ASSERT_TRUE(files::makeDirectory("B:\\COPY").ok());
    EXPECT_EQ(files::copyTree("B:\\COPY", buffer, sizeof buffer), files::EngineResult::Failed);
    EXPECT_EQ(files::deleteTree(), files::EngineResult::Failed);
    EXPECT_EQ(tree.read("outside/O.TXT"), "o");
    EXPECT_FALSE(tree.exists("a/t/T.TXT"));
}

}  // namespace

namespace {

// After the first file of a move is named at its destination, the test plays another program: it writes
// into that file's source and makes a file in the source tree the walk has listed already.
testsupport::DosTree* g_meddled = nullptr;
int meddleAfterFirstLink(int fd, int toDir, const char* to) {
    const int r = dos::realHostIo().linkUnnamed(fd, toDir, to);
    if (r == 0 && g_meddled) {
        g_meddled->write("a/src/tree/A.TXT", "a, written again");
        g_meddled->write("a/src/tree/LATE.TXT", "late");
        g_meddled = nullptr;
    }
    return r;
}

// Every directory named `g_locked` cannot be read.
const char* g_locked = nullptr;
DIR* lockedOpendir(const char* path) {
    const std::string p = path;
    if (g_locked && p.size() >= std::strlen(g_locked) && p.compare(p.size() - std::strlen(g_locked), std::string::npos,
                                                                   g_locked) == 0) {
        errno = EACCES;
        return nullptr;
    }
    return ::opendir(path);
}

}  // namespace

TEST_F(Engine, AMoveRemovesExactlyWhatItCopied) {
    tree.makeDir("a/src/tree/sub");
    tree.write("a/src/tree/A.TXT", "a");
    tree.write("a/src/tree/B.TXT", "b");
    tree.write("a/src/tree/sub/C.TXT", "c");
    g_meddled = &tree;
    dos::HostIo io = dos::realHostIo();
    io.linkUnnamed = &meddleAfterFirstLink;
    dos::setHostIo(io);
    auto s = select("A:\\SRC", {"A:\\SRC\\TREE"});
    // What came or changed meanwhile has no copy: it stays, and so does the directory holding it.
    EXPECT_EQ(files::moveMarkedEntries(s, "B:\\", viewOf(&shown)), files::EngineResult::Failed);
    EXPECT_EQ(tree.read("a/src/tree/A.TXT"), "a, written again");
    EXPECT_EQ(tree.read("a/src/tree/LATE.TXT"), "late");
    EXPECT_EQ(tree.list("a/src/tree"), (std::vector<std::string>{"A.TXT", "LATE.TXT"}));
    EXPECT_EQ(tree.read("b/tree/A.TXT"), "a");
    EXPECT_EQ(tree.read("b/tree/B.TXT"), "b");
    EXPECT_EQ(tree.read("b/tree/sub/C.TXT"), "c");
    EXPECT_EQ(shown.finished, 1);
}

TEST_F(Engine, ADirectoryThatCannotBeReadIsNeverTakenForAnEmptyOne) {
    tree.makeDir("a/src/tree/locked");
    tree.write("a/src/tree/locked/KEEP.TXT", "keep");
    tree.write("a/src/tree/F.TXT", "f");
    g_locked = "/tree/locked";
    dos::HostIo io = dos::realHostIo();
    io.opendir = &lockedOpendir;
    dos::setHostIo(io);
    auto s = select("A:\\SRC", {"A:\\SRC\\TREE"});
    EXPECT_EQ(files::copyMarkedEntries(s, "B:\\COPY", viewOf(&shown)), files::EngineResult::Failed);
    EXPECT_EQ(files::moveMarkedEntries(s, "C:\\", viewOf(&shown)), files::EngineResult::Failed);
    EXPECT_EQ(files::deleteEntry("A:\\SRC", "TREE", dos::AttrDirectory), files::EngineResult::Failed);
    g_locked = nullptr;
    EXPECT_EQ(tree.read("a/src/tree/locked/KEEP.TXT"), "keep");
}

TEST_F(Engine, APathPastTheLengthLimitEndsTheCopyAsFailed) {
    // Each level adds 9 characters to B:\ and the path: the files below the 8th level do not fit.
    std::string dir = "a/src/deep";
    for (int level = 0; level < 9; ++level) {
        tree.makeDir(dir);
        tree.write(dir + "/F.TXT", "f");
        dir += "/LEVEL" + std::to_string(level) + "XY";
    }
    auto s = select("A:\\SRC", {"A:\\SRC\\DEEP"});
    EXPECT_EQ(files::copyMarkedEntries(s, "B:\\", viewOf(&shown)), files::EngineResult::Failed);
    Shown moved;
    EXPECT_EQ(files::moveMarkedEntries(s, "C:\\", viewOf(&moved)), files::EngineResult::Failed);
    EXPECT_EQ(tree.read("a/src/deep/F.TXT"), "f");  // a move that could not copy all keeps its source
}

TEST_F(Engine, ABackupWithTheSameListingIsAnotherDirectory) {
    // As cp -a leaves it: the same names and times, another directory.
    for (const char* d : {"a/src", "a/backup"}) {
        tree.makeDir(d);
        tree.write(std::string(d) + "/F.TXT", "f");
        tree.setTime(std::string(d) + "/F.TXT", 900000000);
        tree.setTime(d, 900000000);
    }
    tree.write("a/src/F.TXT", "new f");
    tree.setTime("a/src/F.TXT", 900000000);
    auto s = select("A:\\SRC", {"A:\\SRC\\F.TXT"});
    EXPECT_EQ(files::copyMarkedEntries(s, "A:\\BACKUP", viewOf(&shown)), files::EngineResult::Done);
    EXPECT_EQ(tree.read("a/backup/F.TXT"), "new f");
}

namespace {

int g_syncfsCalls = 0, g_fsyncCalls = 0;
bool g_syncfsFails = false;
int countedSyncfs(int fd) {
    ++g_syncfsCalls;
    if (g_syncfsFails) {
        errno = EIO;
        return -1;
    }
    return ::syncfs(fd);
}
bool g_fsyncFails = false;
int countedFsync(int fd) {
    ++g_fsyncCalls;
    if (g_fsyncFails) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

}  // namespace

// A move flushes its destination once for a batch of copies, not once a file, and removes no source before
// that flush succeeded: a flush that fails keeps every source of the batch.
TEST_F(Engine, AMoveFlushesOnceBeforeItsSourcesGo) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the flush fails" : "the flush works");
        tree.makeDir("a/src/tree/sub");
        for (const char* f : {"a/src/ONE.TXT", "a/src/TWO.TXT", "a/src/tree/T.TXT", "a/src/tree/sub/S.TXT"})
            tree.write(f, f);
        g_syncfsCalls = g_fsyncCalls = 0;
        g_syncfsFails = fails;
        dos::HostIo io = dos::realHostIo();
        io.syncfs = &countedSyncfs;
        io.fsync = &countedFsync;
        dos::setHostIo(io);
        auto s = select("A:\\SRC", {"A:\\SRC\\ONE.TXT", "A:\\SRC\\TREE", "A:\\SRC\\TWO.TXT"});
        Shown moved;
        EXPECT_EQ(files::moveMarkedEntries(s, "B:\\DST", viewOf(&moved)),
                  fails ? files::EngineResult::Failed : files::EngineResult::Done);
        dos::resetHostIo();
        EXPECT_EQ(g_fsyncCalls, 0);   // new names replace nothing
        EXPECT_EQ(g_syncfsCalls, 2);  // the tree's batch, then the two files'
        EXPECT_EQ(tree.read("b/DST/ONE.TXT"), "a/src/ONE.TXT");
        EXPECT_EQ(tree.read("b/DST/tree/sub/S.TXT"), "a/src/tree/sub/S.TXT");
        EXPECT_EQ(tree.exists("a/src/ONE.TXT"), fails);
        EXPECT_EQ(tree.exists("a/src/TWO.TXT"), fails);
        EXPECT_EQ(tree.exists("a/src/tree/sub/S.TXT"), fails);
        EXPECT_EQ(tree.exists("a/src/tree"), fails);
        std::error_code ec;
        std::filesystem::remove_all(tree.path("a/src"), ec);
        std::filesystem::remove_all(tree.path("b/DST"), ec);
    }
}

// A large file of a move forces itself to the disk, and a batch of only such copies then forces just the
// destination directory and its parent, not the whole file system (which would wait for what other
// programs wrote to it). A batch with a small copy still flushes the file system once. Whatever fails, no
// source goes before its copy is on the disk.
TEST_F(Engine, AMoveOfLargeFilesFlushesThemAndTheirDirectoryOnly) {
    const std::string large(9u << 20, 'L');
    struct Row {
        const char* what;
        std::vector<std::string> files;
        bool fsyncFails, syncfsFails;
        int syncfs;     // file-system flushes
        int fsync;      // file and directory flushes
        bool sourcesGo;
    } rows[] = {
        {"one large file", {"BIG.BIN"}, false, false, 0, 3, true},
        {"two large files", {"BIG.BIN", "HUGE.BIN"}, false, false, 0, 4, true},
        {"a large and a small file", {"BIG.BIN", "SMALL.TXT"}, false, false, 1, 1, true},
        {"the flush of a large file fails", {"BIG.BIN"}, true, false, 0, 1, false},
        {"the file system's flush fails", {"BIG.BIN", "SMALL.TXT"}, false, true, 1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        tree.makeDir("a/src");
        std::vector<std::string> marked;
        for (const std::string& f : row.files) {
            tree.write("a/src/" + f, f == "SMALL.TXT" ? std::string("small") : large);
            marked.push_back("A:\\SRC\\" + f);
        }
        g_syncfsCalls = g_fsyncCalls = 0;
        g_syncfsFails = row.syncfsFails;
        g_fsyncFails = row.fsyncFails;
        dos::HostIo io = dos::realHostIo();
        io.syncfs = &countedSyncfs;
        io.fsync = &countedFsync;
        dos::setHostIo(io);
        auto s = select("A:\\SRC", marked);
        Shown moved;
        const files::EngineResult result = files::moveMarkedEntries(s, "B:\\DST", viewOf(&moved));
        dos::resetHostIo();
        g_fsyncFails = g_syncfsFails = false;
        std::string rows;
        for (const std::string& r : moved.rows) rows += r + "\n";
        EXPECT_EQ(result, row.sourcesGo ? files::EngineResult::Done : files::EngineResult::Failed) << rows;
        EXPECT_EQ(g_syncfsCalls, row.syncfs);
        EXPECT_EQ(g_fsyncCalls, row.fsync);
        for (const std::string& f : row.files) {
            EXPECT_EQ(tree.exists("a/src/" + f), !row.sourcesGo) << f;
            if (row.sourcesGo) {
                EXPECT_EQ(tree.read("b/DST/" + f).size(), f == "SMALL.TXT" ? 5u : large.size()) << f;
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(tree.path("a/src"), ec);
        std::filesystem::remove_all(tree.path("b/DST"), ec);
    }
}

namespace {

// Another process changes the tree once, just before the delete's first unlink.
std::function<void()> g_beforeFirstUnlink;
int changeBeforeFirstUnlink(int dir, const char* path) {
    if (g_beforeFirstUnlink) {
        auto change = std::move(g_beforeFirstUnlink);
        g_beforeFirstUnlink = nullptr;
        change();
    }
    return ::unlinkat(dir, path, 0);
}

}  // namespace

// A tree delete takes the files its listing called plain files by name with no look of their own. One that
// became a link meanwhile still goes only as a link, and one gone meanwhile is no failure; in a directory put
// in the place of the one listed, nothing is deleted.
TEST_F(Engine, ATreeDeleteRemovesOnlyWhatItListedWhateverTookTheNamesMeanwhile) {
    struct Case {
        const char* what;
        std::function<void(testsupport::DosTree&)> change;
        files::EngineResult result;
        std::vector<std::string> left;  // below a/t afterwards
    };
    const Case cases[] = {
        {"a listed file became a link",
         [](testsupport::DosTree& t) {
             ::unlink(t.path("a/t/sub/B.TXT").c_str());
             ::symlink(t.path("outside/KEEP.TXT").c_str(), t.path("a/t/sub/B.TXT").c_str());
         },
         files::EngineResult::Done, {}},
        {"a listed file went", [](testsupport::DosTree& t) { ::unlink(t.path("a/t/sub/B.TXT").c_str()); },
         files::EngineResult::Done, {}},
        {"another directory took the listed one's name",
         [](testsupport::DosTree& t) {
             ::rename(t.path("a/t/sub").c_str(), t.path("a/t/moved").c_str());
             t.makeDir("a/t/sub");
             t.write("a/t/sub/B.TXT", "theirs");
         },
         files::EngineResult::Failed, {"moved", "sub", "sub/B.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.makeDir("a/t/sub");
        tree.write("a/t/sub/A.TXT", "a");
        tree.write("a/t/sub/B.TXT", "b");
        tree.write("a/t/sub/C.TXT", "c");
        tree.makeDir("outside");
        tree.write("outside/KEEP.TXT", "keep");
        ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
        g_beforeFirstUnlink = [&] { c.change(tree); };
        dos::HostIo io = dos::realHostIo();
        io.unlink = &changeBeforeFirstUnlink;
        dos::setHostIo(io);
        EXPECT_EQ(files::deleteEntry("A:\\", "T", dos::AttrDirectory), c.result);
        dos::resetHostIo();
        EXPECT_FALSE(g_beforeFirstUnlink);
        std::vector<std::string> left;
        if (tree.exists("a/t"))
            for (const std::string& name : tree.list("a/t")) {
                left.push_back(name);
                if (name == "sub" || name == "moved")
                    for (const std::string& inner : tree.list("a/t/" + name)) left.push_back(name + "/" + inner);
            }
        EXPECT_EQ(left, c.left);
        if (tree.exists("a/t/sub/B.TXT")) {
            EXPECT_EQ(tree.read("a/t/sub/B.TXT"), "theirs");  // never the listed file's
        }
        EXPECT_EQ(tree.read("outside/KEEP.TXT"), "keep");
        std::error_code ec;
        std::filesystem::remove_all(tree.path("a/t"), ec);
    }
}

namespace {

std::vector<std::string> g_unlinked;
int recordUnlink(int dir, const char* path) {
    g_unlinked.push_back(path);
    return ::unlinkat(dir, path, 0);
}

}  // namespace

// A tree delete takes a directory's files in the order of their inode numbers, not of their names: the
// order in which the host frees them fastest.
TEST_F(Engine, ATreeDeleteTakesADirectorysFilesInTheOrderOfTheirInodes) {
    tree.makeDir("a/t");
    std::vector<std::pair<ino_t, std::string>> byInode;
    for (const char* name : {"M.TXT", "Z.TXT", "A.TXT", "Q.TXT", "B.TXT"}) {
        tree.write(std::string("a/t/") + name, name);
        struct stat st;
        ASSERT_EQ(::stat(tree.path(std::string("a/t/") + name).c_str(), &st), 0);
        byInode.emplace_back(st.st_ino, name);
    }
    std::sort(byInode.begin(), byInode.end());
    std::vector<std::string> expected;
    for (const auto& [inode, name] : byInode) expected.push_back(name);
    ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
    g_unlinked.clear();
    dos::HostIo io = dos::realHostIo();
    io.unlink = &recordUnlink;
    dos::setHostIo(io);
    EXPECT_EQ(files::deleteEntry("A:\\", "T", dos::AttrDirectory), files::EngineResult::Done);
    dos::resetHostIo();
    EXPECT_EQ(g_unlinked, expected);
    EXPECT_FALSE(tree.exists("a/t"));
}
