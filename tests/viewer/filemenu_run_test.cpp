// The File menu in whole runs of the shell on the headless machine: keys open it from the viewer's menu
// bar, and maKe dir, Copy and Attrib change the host files as the user asked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/names.h"
#include "platform/frontend/headless.h"
#include "platform/machine/farheap.h"
#include "platform/machine/mouse.h"
#include "startup/startup.h"
#include "support/child.h"
#include "support/pngread.h"
#include "support/shellchild.h"

using namespace kob;

namespace {

struct ShellRun {
    std::string dir;   // kob.dat, the script, the snapshots
    std::string disk;  // drive A:
};

ShellRun makeRun(const std::string& stem) {
    ShellRun r;
    r.dir = testsupport::makeTempDirectory(stem);
    r.disk = r.dir + "disk/";
    ::mkdir(r.disk.c_str(), 0755);
    std::ofstream(r.disk + "data.txt") << "some data";
    return r;
}

testsupport::ChildResult runScript(const ShellRun& run, const std::string& script) {
    const std::string path = run.dir + "script.kob";
    std::ofstream(path) << script;
    return testsupport::runShellScript({.dir = run.dir, .disk = run.disk}, path);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileMenuRun, MakeDirCopyAndAttribFromTheKeyboard) {
    const ShellRun run = makeRun("filemenu-run");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/filemenu_run_";
    const testsupport::ChildResult r = runScript(run,
                                                 "wait 20\n"
                                                 "key F\n"  // File
                                                 "wait 5\n"
                                                 "snap " + shot + "menu\n"
                                                 "key K\n"  // maKe dir
                                                 "type new1 new2\n"
                                                 "key RETURN\n"
                                                 "wait 20\n"
                                                 "snap " + shot + "made\n"
                                                 "key F\n"
                                                 "key A\n"  // Attrib of the cursor entry
                                                 "wait 5\n"
                                                 "snap " + shot + "attrib\n"
                                                 "key ESC\n"
                                                 "wait 5\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string menu = testsupport::readFile(shot + "menu.txt");
    for (const char* item : {"maKe dir", "Copy", "duPlicate", "Move", "Rename", "Delete", "Attrib", "reV mark"})
        EXPECT_NE(menu.find(item), std::string::npos) << item << "\n" << menu;
    EXPECT_TRUE(isDirectory(run.disk + "NEW1"));
    EXPECT_TRUE(isDirectory(run.disk + "NEW2"));
    const std::string made = testsupport::readFile(shot + "made.txt");
    EXPECT_NE(made.find("NEW1"), std::string::npos) << made;  // the viewer was refreshed
    EXPECT_NE(made.find("NEW2"), std::string::npos) << made;
    const std::string attrib = testsupport::readFile(shot + "attrib.txt");
    EXPECT_NE(attrib.find("attribute"), std::string::npos) << attrib;
    EXPECT_NE(attrib.find("read only"), std::string::npos) << attrib;
    std::filesystem::remove_all(run.dir);
}

TEST(FileMenuRun, CopyOfAMarkedFileIntoANewDirectory) {
    const ShellRun run = makeRun("filemenu-copy");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/filemenu_copy_";
    // The list of A:\ holds the label FIXTURE and DATA.TXT; a click marks DATA.TXT.
    const testsupport::ChildResult r = runScript(run,
                                                 "wait 20\n"
                                                 "snap " + shot + "before\n"
                                                 "key F\n"
                                                 "key V\n"  // reV mark: DATA.TXT and the label
                                                 "wait 5\n"
                                                 "snap " + shot + "marked\n"
                                                 "key F\n"
                                                 "key C\n"  // Copy
                                                 "type a:\\copies\n"
                                                 "key RETURN\n"
                                                 "wait 2\n"
                                                 "snap " + shot + "during\n"
                                                 "wait 30\n"
                                                 "snap " + shot + "after\n");
    ASSERT_TRUE(r.exited) << r.err;
    // The copy keeps its source's letter case on the host.
    EXPECT_EQ(testsupport::readFile(run.disk + "COPIES/data.txt"), "some data")
        << testsupport::readFile(shot + "after.txt");
    EXPECT_EQ(testsupport::readFile(run.disk + "data.txt"), "some data");
    const std::string marked = testsupport::readFile(shot + "marked.txt");
    EXPECT_NE(marked.find("2 files 9 bytes"), std::string::npos) << marked;
    std::filesystem::remove_all(run.dir);
}

// What the host keeps of a file beyond its bytes: every write of a date, a mode or an attribute record
// also moves the change time.
struct HostState {
    struct timespec modified {}, changed {};
    mode_t mode = 0;
    bool attributeRecord = false;  // the user.DOSATTRIB attribute that holds hidden, system and archive
};

HostState hostState(const std::string& path) {
    HostState h;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return h;
    h.modified = st.st_mtim;
    h.changed = st.st_ctim;
    h.mode = st.st_mode;
    h.attributeRecord = ::getxattr(path.c_str(), "user.DOSATTRIB", nullptr, 0) >= 0;
    return h;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The Attrib dialog of DATA.TXT, the cursor entry of A:\, sits centred: its client area starts at text
// cell (23, 4), pixel (184, 64). Its "now" date is at cell (13, 10) of it, the "change" field at (23, 10).
constexpr int InfoX = 184, InfoY = 64, InfoColumn = 23, InfoRow = 4;
constexpr int NowDateColumn = InfoColumn + 13, ChangeDateColumn = InfoColumn + 23, DateRow = InfoRow + 10;
constexpr int NowDateX = InfoX + 104, DateY = InfoY + 160;

// The first column right of the "now" date box's left edge whose 16 pixels are all of the edge colour
// (black): the box's right edge, as no character of the font fills a whole column of its cell.
int nowDateRightEdge(const testsupport::Picture& p) {
    constexpr uint32_t Edge = 0x000000;
    for (int x = NowDateX + 2; x < NowDateX + 96; ++x) {
        bool full = true;
        for (int y = DateY; y < DateY + 16 && full; ++y) full = p.at(x, y) == Edge;
        if (full) return x;
    }
    return -1;
}

std::vector<std::string> textRows(const std::string& snapshot) {
    std::vector<std::string> rows;
    for (size_t at = 0, next; at < snapshot.size(); at = next + 1) {
        next = snapshot.find('\n', at);
        if (next == std::string::npos) next = snapshot.size();
        rows.push_back(snapshot.substr(at, next - at));
    }
    return rows;
}

time_t utcTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

// Confirming the dialog as it opened writes nothing to the file, whatever its year; the dates of three-digit
// years show whole in both boxes; a typed date reaches the file whole, and only the date and time.
TEST(FileMenuRun, AttribWritesOnlyWhatWasChanged) {
    struct Row {
        const char* name;
        int year, month, day;
        const char* shown;  // the date as both boxes show it
        const char* typed;  // typed into the "change" date field; null: RETURN on the dialog as it opened
        int wantYear, wantMonth, wantDay;
    };
    const Row rows[] = {
        {"1991 unchanged", 1991, 7, 4, "91-07-04 ", nullptr, 0, 0, 0},
        {"2023 unchanged", 2023, 5, 27, "123-05-27", nullptr, 0, 0, 0},
        {"2107 unchanged", 2107, 12, 31, "207-12-31", nullptr, 0, 0, 0},
        {"2026 typed", 2023, 5, 27, "123-05-27", "126-12-31", 2026, 12, 31},
    };
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& row = rows[k];
        SCOPED_TRACE(row.name);
        const ShellRun run = makeRun("filemenu-attrib");
        const std::string file = run.disk + "data.txt";
        // An odd second and a fraction, which a DOS time cannot hold.
        const struct timespec stamp[2] = {{utcTime(row.year, row.month, row.day, 13, 5, 7), 123456789},
                                          {utcTime(row.year, row.month, row.day, 13, 5, 7), 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), stamp, 0), 0);
        const HostState before = hostState(file);
        const std::string shot = std::string(KOB_BINARY_DIR) + "/filemenu_attrib" + std::to_string(k) + "_";
        std::string edit;  // four tabs reach the date field, CTRL+Y empties it
        if (row.typed)
            edit = std::string("key TAB\nkey TAB\nkey TAB\nkey TAB\nkey Y CTRL\ntype ") + row.typed +
                   "\nsnap " + shot + "typed\n";
        const testsupport::ChildResult r = runScript(run,
                                                     "wait 20\n"
                                                     "key F\n"
                                                     "key A\n"  // Attrib of DATA.TXT
                                                     "wait 5\n"
                                                     "snap " + shot + "open\n" + edit +
                                                     "key RETURN\n"
                                                     "wait 5\n"
                                                     "snap " + shot + "closed\n");
        ASSERT_TRUE(r.exited) << r.err;
        const std::string open = testsupport::readFile(shot + "open.txt");
        const std::vector<std::string> lines = textRows(open);
        ASSERT_GT(lines.size(), static_cast<size_t>(DateRow)) << open;
        EXPECT_NE(lines[InfoRow + 1].find("file  DATA.TXT"), std::string::npos) << open;
        EXPECT_EQ(lines[DateRow].substr(NowDateColumn, 9), row.shown) << open;
        EXPECT_EQ(lines[DateRow].substr(ChangeDateColumn, 9), row.shown) << open;
        if (row.typed) {
            const std::string typed = testsupport::readFile(shot + "typed.txt");
            const std::vector<std::string> typedLines = textRows(typed);
            ASSERT_GT(typedLines.size(), static_cast<size_t>(DateRow)) << typed;
            EXPECT_EQ(typedLines[DateRow].substr(ChangeDateColumn, 9), row.typed) << typed;
        }
        testsupport::Picture picture;
        ASSERT_TRUE(testsupport::readPng(shot + "open.png", picture));
        EXPECT_GE(nowDateRightEdge(picture), NowDateX + 9 * 8) << "the now date runs out of its box";
        EXPECT_EQ(testsupport::readFile(shot + "closed.txt").find("attribute"), std::string::npos);

        const HostState after = hostState(file);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_FALSE(after.attributeRecord);  // the attributes were not touched
        if (!row.typed) {
            EXPECT_TRUE(sameTime(after.modified, before.modified));
            EXPECT_TRUE(sameTime(after.changed, before.changed));
        } else {
            const time_t written = after.modified.tv_sec;
            struct tm t {};
            gmtime_r(&written, &t);
            EXPECT_EQ(t.tm_year + 1900, row.wantYear);
            EXPECT_EQ(t.tm_mon + 1, row.wantMonth);
            EXPECT_EQ(t.tm_mday, row.wantDay);
            EXPECT_EQ(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec, 13 * 3600 + 5 * 60 + 6);  // as the time field said
        }
        std::filesystem::remove_all(run.dir);
    }
}


// Drive A: holds the sources, drive B: the destination; the script runs the shell over both.
struct TwoDrives {
    std::string dir, a, b;
};

TwoDrives makeTwoDrives(const std::string& stem) {
    TwoDrives t;
    t.dir = testsupport::makeTempDirectory(stem);
    t.a = t.dir + "a/";
    t.b = t.dir + "b/";
    ::mkdir(t.a.c_str(), 0755);
    ::mkdir(t.b.c_str(), 0755);
    return t;
}

testsupport::ChildResult runOnTwoDrives(const TwoDrives& t, const std::string& script) {
    const std::string path = t.dir + "script.kob";
    std::ofstream(path) << script;
    return testsupport::runShellScript({.dir = t.dir, .disk = t.a, .drives = "A=" + t.a + ";B=" + t.b}, path);
}

// Every entry of the viewer marked (reV mark), then Copy or Move to B:\; the script's key goes in at the
// program's given poll after RETURN, while the engine works.
std::string copyWithKeyDuring(char command, int polls, const std::string& key, const std::string& snap) {
    return std::string("wait 20\nkey F\nkey V\nwait 5\nkey F\nkey ") + command +
           "\ntype b:\\\nkey RETURN\npolls " + std::to_string(polls) + "\n" + key +
           "\nwait 30\nsnap " + snap + "\n";
}

bool holdsTemporary(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        if (name.rfind("TMP", 0) == 0 && name.find(".$$$") != std::string::npos) return true;
    }
    return false;
}

std::string contentOf(const std::string& path) { return testsupport::readFile(path); }

// ESC reaches the engine's poll before an entry or the file copy's poll before a block. BIG.BIN is 20
// blocks of the copy buffer, so the poll in the middle falls inside its copy: that copy is abandoned
// (no temporary file, the old destination kept) and the walk goes on with NEXT.TXT; the same ESC at the
// first poll ends the whole copy before anything was copied. Either way the ESC was taken by the engine:
// it never reaches the viewer, where it would open the system menu.
TEST(FileMenuRun, EscapeDuringAFileCopyAbandonsThatFileOnly) {
    const std::string big = [] {
        std::string b(20 * 16000, '\0');
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 + i / 16000);
        return b;
    }();
    struct Row {
        int polls;
        bool nextCopied;
    };
    for (const Row row : {Row{1, false}, Row{20, true}}) {
        SCOPED_TRACE("ESC at poll " + std::to_string(row.polls));
        const TwoDrives t = makeTwoDrives("filemenu-esc");
        std::ofstream(t.a + "BIG.BIN", std::ios::binary) << big;
        std::ofstream(t.a + "NEXT.TXT") << "next";
        std::ofstream(t.b + "BIG.BIN") << "the old copy";
        const std::string shot = t.dir + "after";
        const testsupport::ChildResult r = runOnTwoDrives(t, copyWithKeyDuring('C', row.polls, "key ESC", shot));
        ASSERT_TRUE(r.exited) << r.err;
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(contentOf(t.b + "BIG.BIN"), "the old copy");
        EXPECT_EQ(contentOf(t.a + "BIG.BIN"), big);
        EXPECT_EQ(std::filesystem::exists(t.b + "NEXT.TXT"), row.nextCopied);
        if (row.nextCopied) {
            EXPECT_EQ(contentOf(t.b + "NEXT.TXT"), "next");
        }
        EXPECT_FALSE(holdsTemporary(t.b));
        const std::string after = testsupport::readFile(shot + ".txt");
        EXPECT_EQ(after.find("miNimize"), std::string::npos) << after;
        std::filesystem::remove_all(t.dir);
    }
}

// A key other than ESC during the move of a tree of 20 files stops the tree part-way: the copied part
// stays at the destination, the source tree stays whole, and the next marked entry is still moved. The
// key was taken by the tree's poll: it does not open the File menu in the viewer afterwards. (The files
// are empty: a key at the poll before a block of a file's copy would be thrown away, and the tree
// walk's own poll between its entries is the one this is about.)
TEST(FileMenuRun, AKeyDuringATreeMoveStopsTheTreeAndKeepsItsSource) {
    const TwoDrives t = makeTwoDrives("filemenu-tree");
    ::mkdir((t.a + "ATREE").c_str(), 0755);
    for (int i = 10; i < 30; ++i) std::ofstream(t.a + "ATREE/F" + std::to_string(i) + ".TXT");
    std::ofstream(t.a + "LAST.TXT") << "last";
    const std::string shot = t.dir + "after";
    const testsupport::ChildResult r = runOnTwoDrives(t, copyWithKeyDuring('M', 20, "key F", shot));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.code, 0) << r.err;
    size_t copied = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.b + "ATREE"))
        copied += std::filesystem::exists(t.a + "ATREE/" + e.path().filename().string());
    EXPECT_GT(copied, 0u);
    EXPECT_LT(copied, 20u);
    size_t kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.a + "ATREE")) kept += e.is_regular_file();
    EXPECT_EQ(kept, 20u);
    EXPECT_EQ(contentOf(t.b + "LAST.TXT"), "last");
    EXPECT_FALSE(std::filesystem::exists(t.a + "LAST.TXT"));
    EXPECT_FALSE(holdsTemporary(t.b + "ATREE"));
    const std::string after = testsupport::readFile(shot + ".txt");
    EXPECT_EQ(after.find("maKe dir"), std::string::npos) << after;
    std::filesystem::remove_all(t.dir);
}

}  // namespace
