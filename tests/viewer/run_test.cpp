// The viewer in whole runs of the shell on the headless machine: the default desktop with the viewer in
// front, the three views of a fixture tree on the text layer and in pixels, walking the menu bar with Left
// and Right, a viewer coming back from kob.dat at the next start, and files opened with Return, hostile
// names among them, and the "^Q" mark in the corner box.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/apps.h"
#include "core/desktopfile.h"
#include "core/session.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostio.h"
#include "platform/dos/names.h"
#include "platform/frontend/headless.h"
#include "platform/machine/farheap.h"
#include "platform/machine/mouse.h"
#include "startup/startup.h"
#include "support/child.h"
#include "support/shellchild.h"
#include "support/pngread.h"
#include "viewer/viewer.h"
#include "window/window.h"

using namespace kob;

namespace {

// 1994-05-06 07:08 and 2003-02-01 10:20, as the host's local time of the run (TZ=UTC).
constexpr long Time1994 = 768208080;
constexpr long Time2003 = 1044094800;

struct Fixture {
    std::string dir;   // holds kob.dat, the scripts and the snapshots
    std::string disk;  // drive A:
};

void writeFile(const std::string& path, const std::string& content, long mtime) {
    std::ofstream(path, std::ios::binary) << content;
    struct timespec t[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

// The fixture: two directories, files of known sizes and dates, a read-only one, a long host name and a
// Japanese one, and the label FIXTURE.
Fixture makeRun(const std::string& stem) {
    Fixture r;
    r.dir = testsupport::makeTempDirectory(stem);
    r.disk = r.dir + "disk/";
    ::mkdir(r.disk.c_str(), 0755);
    ::mkdir((r.disk + "docs").c_str(), 0755);
    ::mkdir((r.disk + "src").c_str(), 0755);
    writeFile(r.disk + "readme.txt", std::string(1234, 'r'), Time1994);
    writeFile(r.disk + "a.c", "int x;", Time2003);
    writeFile(r.disk + "b.h", std::string(17, 'h'), Time1994);
    writeFile(r.disk + "prog.exe", std::string(40000, 'p'), Time2003);
    writeFile(r.disk + "locked.txt", "", Time1994);
    ::chmod((r.disk + "locked.txt").c_str(), 0444);
    writeFile(r.disk + "a long host name.text", "", Time1994);
    writeFile(r.disk + "日本語.txt", "", Time1994);
    for (const std::string d : {"docs", "src", ""}) {  // "" the root, whose time the label shows
        struct timespec t[2] = {{Time1994, 0}, {Time1994, 0}};
        ::utimensat(AT_FDCWD, (r.disk + d).c_str(), t, 0);
    }
    return r;
}

testsupport::ChildResult runScript(const Fixture& run, const std::string& name, const std::string& script,
                                   const std::string& drives = {}) {
    const std::string path = run.dir + name + ".kob";
    std::ofstream(path) << script;
    return testsupport::runShellScript({.dir = run.dir, .disk = run.disk, .drives = drives, .fixedFreeSpace = true},
                                       path);
}

std::vector<std::string> rows(const std::string& file) {
    std::vector<std::string> out;
    std::istringstream in(testsupport::readFile(file));
    for (std::string row; std::getline(in, row);) out.push_back(row);
    return out;
}

// The viewer's rows of a snapshot: text rows 1 to 16, the 52 columns of a default viewer.
std::vector<std::string> viewerRows(const std::string& file) {
    std::vector<std::string> out;
    const std::vector<std::string> all = rows(file);
    for (size_t r = 1; r <= 16 && r < all.size(); ++r) {
        const std::string& row = all[r];
        out.push_back(row.substr(0, std::min<size_t>(row.size(), 56)));
    }
    return out;
}

// How many distinct colours a screen rectangle of the snapshot holds.
int colours(const testsupport::Picture& p, int x, int y, int w, int h) {
    std::vector<uint32_t> seen;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (std::find(seen.begin(), seen.end(), p.at(i, j)) == seen.end()) seen.push_back(p.at(i, j));
    return static_cast<int>(seen.size());
}

const std::vector<std::string> HorizRows = {
    "    A:/*.* 10 dir/file(s) exist.                        ",
    "  File Drive Mask Sort Run View Path :    122880000     ",
    "                                                        ",
    "                                                        ",
    "                                                        ",
    " DOCS         SRC          A.C          ALONGH~1.TEX    ",
    "                                                        ",
    "                                                        ",
    " B.H          FIXTURE      LOCKED.TXT   PROG.EXE        ",
    "                                                        ",
    "                                                        ",
    " README.TXT   日本語.TXT                             ",
    "                                                        ",
    "                                                        ",
    "                                                        ",
    "     0 files 0 bytes selecte n-pag b-pag next  befor    ",
};
const std::vector<std::string> VertRows = {
    "    A:/*.* 10 dir/file(s) exist.                        ",
    "  File Drive Mask Sort Run View Path :    122880000     ",
    "                                                        ",
    "                                                        ",
    "                                                        ",
    " DOCS         B.H          README.TXT                   ",
    "                                                        ",
    "                                                        ",
    " SRC          FIXTURE      日本語.TXT                ",
    "                                                        ",
    "                                                        ",
    " A.C          LOCKED.TXT                                ",
    "                                                        ",
    "                                                        ",
    " ALONGH~1.TEX PROG.EXE                                  ",
    "     0 files 0 bytes selecte n-pag b-pag next  befor    ",
};
const std::vector<std::string> StandardRows = {
    "    A:/*.* 10 dir/file(s) exist.                        ",
    "  File Drive Mask Sort Run View Path :    122880000     ",
    "                                                        ",
    "  DOCS         <DIR>     94-05-06  07:08                ",
    "  SRC          <DIR>     94-05-06  07:08                ",
    "  A       .C           6 103-02-01  10:20               ",
    "  ALONGH~1.TEX         0 94-05-06  07:08                ",
    "  B       .H          17 94-05-06  07:08                ",
    "  FIXTURE      <LABEL>   94-05-06  07:08                ",
    "  LOCKED  .TXT         0 94-05-06  07:08                ",
    "  PROG    .EXE     40000 103-02-01  10:20               ",
    "  README  .TXT      1234 94-05-06  07:08                ",
    "  日本語  .TXT         0 94-05-06  07:08             ",
    "                                                        ",
    "                                                        ",
    "     0 files 0 bytes selecte n-pag b-pag next  befor    ",
};

TEST(ViewerRun, TheThreeViewsOfAFixtureTree) {
    const Fixture run = makeRun("viewer-views");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_run_";
    const testsupport::ChildResult r = runScript(run, "views",
                                                 "time 10:00:00\n"
                                                 "wait 20\n"
                                                 "snap " + shot + "horiz\n"
                                                 "key V\n"
                                                 "key V\n"  // Vert simple
                                                 "wait 5\n"
                                                 "snap " + shot + "vert\n"
                                                 "key V\n"
                                                 "key S\n"  // Standard
                                                 "wait 5\n"
                                                 "snap " + shot + "standard\n");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(viewerRows(shot + "horiz.txt"), HorizRows);
    EXPECT_EQ(viewerRows(shot + "vert.txt"), VertRows);
    EXPECT_EQ(viewerRows(shot + "standard.txt"), StandardRows);

    // Pixels: the first cell of the simple views holds an icon; the cell after the last entry is cleared.
    testsupport::Picture horiz, standard;
    ASSERT_TRUE(testsupport::readPng(shot + "horiz.png", horiz));
    ASSERT_TRUE(testsupport::readPng(shot + "standard.png", standard));
    EXPECT_GE(colours(horiz, 8, 64, 32, 32), 3);         // DOCS: the directory icon
    EXPECT_EQ(colours(horiz, 8 + 3 * 104, 160, 32, 32), 1);  // after README.TXT and the Japanese name
    EXPECT_EQ(colours(standard, 8, 64, 32, 32), 3);  // Standard: no icon, only the text, its ground and the cursor frame
}

// Three files of 4 GiB and 3 bytes each (sparse: they take no disk). DOS sees each one's size as
// 4294967295; the marked total adds their whole sizes. The viewer is maximised for the whole status line.
TEST(ViewerRun, TheMarkedTotalOfFilesOver4GiBAddsTheirWholeSizes) {
    const std::string dir = testsupport::makeTempDirectory("viewer-large");
    const Fixture run{dir, dir + "disk/"};
    ::mkdir(run.disk.c_str(), 0755);
    constexpr off_t Large = (off_t{4} << 30) + 3;
    for (const char* name : {"big1.dat", "big2.dat", "big3.dat"}) {
        const int fd = ::open((run.disk + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::ftruncate(fd, Large), 0) << name;
        ::close(fd);
    }
    const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_large_";
    const testsupport::ChildResult r = runScript(run, "large",
                                                 "wait 20\n"
                                                 "click left 410 20\n"  // the maximise button
                                                 "wait 10\n"
                                                 "key SPACE\n"  // BIG1.DAT, BIG2.DAT and BIG3.DAT
                                                 "key SPACE\n"
                                                 "key SPACE\n"
                                                 "wait 5\n"
                                                 "snap " + shot + "marked\n"
                                                 "key V\n"
                                                 "key S\n"  // Standard
                                                 "wait 5\n"
                                                 "snap " + shot + "standard\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string marked = testsupport::readFile(shot + "marked.txt");
    EXPECT_NE(marked.find("3 files 12884901897 bytes selected"), std::string::npos) << marked;
    const std::string standard = testsupport::readFile(shot + "standard.txt");
    for (const char* line : {"BIG1    .DAT 4294967295 ", "BIG2    .DAT 4294967295 ", "BIG3    .DAT 4294967295 "})
        EXPECT_NE(standard.find(line), std::string::npos) << line << "\n" << standard;
}

TEST(ViewerRun, LeftAndRightWalkAlongTheMenuBar) {
    const Fixture run = makeRun("viewer-walk");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_walk_";
    const testsupport::ChildResult r = runScript(run, "walk",
                                                 "wait 20\n"
                                                 "key S\n"      // Sort
                                                 "key RIGHT\n"  // Run
                                                 "wait 25\n"
                                                 "snap " + shot + "run\n"
                                                 "key LEFT\n"  // Sort
                                                 "wait 25\n"
                                                 "key LEFT\n"  // Mask
                                                 "wait 25\n"
                                                 "snap " + shot + "mask\n"
                                                 "key ESC\n"
                                                 "wait 5\n"
                                                 "key F\n"     // File
                                                 "key LEFT\n"  // Path: its line input
                                                 "wait 25\n"
                                                 "snap " + shot + "path\n"
                                                 "key ESC\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string runMenu = testsupport::readFile(shot + "run.txt");
    EXPECT_NE(runMenu.find("0 keyin.."), std::string::npos) << runMenu;
    EXPECT_NE(runMenu.find("Shell"), std::string::npos) << runMenu;
    const std::string maskMenu = testsupport::readFile(shot + "mask.txt");
    EXPECT_NE(maskMenu.find("All files"), std::string::npos) << maskMenu;
    EXPECT_EQ(maskMenu.find("Shell"), std::string::npos) << maskMenu;
    const std::string path = testsupport::readFile(shot + "path.txt");
    EXPECT_NE(path.find("カレントパスを変更します。"), std::string::npos) << path;
}

// The viewer records of kob.dat, back to front.
std::vector<std::string> viewerRecords(const std::string& file) {
    std::vector<std::string> out;
    const std::string bytes = testsupport::readFile(file);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = core::DesktopHeaderBytes;
    while (at + core::CommonPartBytes <= bytes.size()) {
        const auto type = static_cast<win::WindowType>(core::getSigned(p + at));
        size_t length = 0;
        if (type == win::WindowType::Viewer) {
            out.push_back(bytes.substr(at, viewer::ViewerRecordBytes));
            length = viewer::ViewerRecordBytes;
        } else if (type == win::WindowType::Memory || type == win::WindowType::Clock) {
            length = core::CommonPartBytes;
        } else {
            break;
        }
        at += length;
    }
    return out;
}

std::string viewerRecord(const std::string& file) {
    const std::vector<std::string> all = viewerRecords(file);
    return all.empty() ? std::string() : all.front();
}

TEST(ViewerRun, TheViewerComesBackFromTheDesktopFile) {
    const Fixture run = makeRun("viewer-record");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_record";
    testsupport::ChildResult r = runScript(run, "one",
                                           "wait 20\n"
                                           "key RIGHT\n"
                                           "key RIGHT\n"  // the cursor on entry 3
                                           "key S\n"
                                           "key L\n"      // largest first
                                           "wait 5\n"
                                           "key V\n"
                                           "key S\n"      // Standard
                                           "wait 5\n"
                                           "key ESC\n"
                                           "key Q\n"
                                           "key Y\n");
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.code, core::ExitEnd) << r.err;
    const std::string record = viewerRecord(run.dir + "kob.dat");
    ASSERT_EQ(record.size(), size_t(viewer::ViewerRecordBytes));
    const auto* p = reinterpret_cast<const uint8_t*>(record.data());
    EXPECT_STREQ(reinterpret_cast<const char*>(p + viewer::RecordPath), "A:\\");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + viewer::RecordMasks), "*.*");
    EXPECT_EQ(core::getWord(p + viewer::RecordCursor), 3);
    EXPECT_EQ(core::getWord(p + viewer::RecordSortKey), 5);
    EXPECT_EQ(core::getWord(p + viewer::RecordMaskChoice), 2);
    EXPECT_EQ(core::getWord(p + viewer::RecordViewStyle), 2);
    EXPECT_EQ(core::getWord(p + viewer::RecordMaskCount), 1);
    EXPECT_EQ(core::getSigned(p + core::RecordX), 8);
    EXPECT_EQ(core::getSigned(p + core::RecordWidth), viewer::DefaultWidth);

    r = runScript(run, "two", "wait 20\nsnap " + shot + "\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::vector<std::string> shown = viewerRows(shot + ".txt");
    ASSERT_GT(shown.size(), 5u);
    EXPECT_EQ(shown[5].substr(0, 30), "  PROG    .EXE     40000 103-0");  // the largest file first
}

// The mouse wheel over the viewer's list moves its cursor as the cursor keys do (up and down as Up and
// Down, a tilt as Left and Right); over the menu bar it does nothing. The cursor is read from the record
// that quitting writes. In the fixture's rows of four, Down moves four entries on, Right one.
TEST(ViewerRun, TheWheelOverTheListMovesTheCursorAsTheCursorKeys) {
    const Fixture run = makeRun("viewer-wheel");
    const struct {
        const char* name;
        std::string input;
        int cursor;
    } cases[] = {
        {"keys", "move 100 150\nkey DOWN\nkey DOWN\nkey UP\n", 5},
        {"wheel", "move 100 150\nwheel down 2\nwheel up\n", 5},
        {"tilt", "move 100 150\nwheel right 2\n", 3},
        {"tilt-keys", "move 100 150\nkey RIGHT\nkey RIGHT\n", 3},
        {"menubar", "move 100 24\nwheel down 2\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((run.dir + "kob.dat").c_str());
        const testsupport::ChildResult r =
            runScript(run, c.name, "wait 20\n" + c.input + "wait 5\nkey ESC\nkey Q\nkey Y\n");
        ASSERT_TRUE(r.exited) << r.err;
        ASSERT_EQ(r.code, core::ExitEnd) << r.err;
        const std::string record = viewerRecord(run.dir + "kob.dat");
        ASSERT_EQ(record.size(), size_t(viewer::ViewerRecordBytes));
        EXPECT_EQ(core::getWord(reinterpret_cast<const uint8_t*>(record.data()) + viewer::RecordCursor), c.cursor);
    }
}

TEST(ViewerRun, TheAboutPanelShowsTheProductTheMemoryAndTheDisk) {
    const Fixture run = makeRun("viewer-about");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_about";
    const testsupport::ChildResult r =
        runScript(run, "about", "wait 20\nkey ESC\nkey A\nwait 10\nsnap " + shot + "\nkey RETURN\nwait 10\nsnap " + shot + "2\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::vector<std::string> shown = rows(shot + ".txt");
    ASSERT_EQ(shown.size(), 25u);
    // The panel is centred on whole text cells: its text cell (0, 0) is screen cell (20, 4).
    EXPECT_EQ(shown[4 + 1].substr(20 + 7, 15), "Kobenu ver 0.52");
    EXPECT_NE(shown[4 + 8].find("/// Memory ///"), std::string::npos);  // beside the Japanese name's row
    EXPECT_NE(shown[4 + 9].find("bytes free"), std::string::npos);
    EXPECT_EQ(shown[4 + 11].substr(20 + 14, 6), "A: ///");
    const std::string after = testsupport::readFile(shot + "2.txt");
    EXPECT_EQ(after.find("Kobenu"), std::string::npos) << after;
}

// The Mask command's line input, the Path command and the Drive pop-up with more than 15 drives.
TEST(ViewerRun, MaskPathAndDriveCommands) {
    const Fixture run = makeRun("viewer-commands");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_cmd_";
    const testsupport::ChildResult r = runScript(run, "commands",
                                                 "wait 20\n"
                                                 "key M\n"
                                                 "key 0\n"  // keyin..
                                                 "wait 5\n"
                                                 "type *.c  *.h\n"
                                                 "key RETURN\n"
                                                 "wait 10\n"
                                                 "snap " + shot + "mask\n"
                                                 "key P\n"
                                                 "wait 5\n"
                                                 "type docs\n"
                                                 "key RETURN\n"
                                                 "wait 10\n"
                                                 "snap " + shot + "path\n"
                                                 "key D\n"
                                                 "wait 10\n"
                                                 "snap " + shot + "drives\n"
                                                 "key ESC\n",
                                                 "A=" + run.disk + ";T=" + run.disk + "docs");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(rows(shot + "mask.txt")[1].substr(0, 40), "    A:/*.c *.h 4 dir/file(s) exist.     ");
    EXPECT_EQ(rows(shot + "path.txt")[1].substr(0, 40), "    A:/DOCS/*.c *.h 1 dir/file(s) exist.");
    const std::string drives = testsupport::readFile(shot + "drives.txt");
    for (const char* letter : {"[A]", "[B]", "[O]", "[P]", "[T]"}) EXPECT_NE(drives.find(letter), std::string::npos) << letter << drives;
}

// A drive whose host directory is missing: the Drive command gets the critical-error box, then the drive
// and directory prompt, and the viewer lists the place picked there.
TEST(ViewerRun, ADriveWithoutItsDirectoryAsksForAnotherPlace) {
    const Fixture run = makeRun("viewer-nodrive");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_nodrive";
    const testsupport::ChildResult r = runScript(run, "nodrive",
                                                 "wait 20\n"
                                                 "key D\n"
                                                 "key B\n"
                                                 "wait 10\n"
                                                 "snap " + shot + "1\n"
                                                 "key RETURN\n"  // the error box
                                                 "wait 10\n"
                                                 "snap " + shot + "2\n"
                                                 "key A\n"       // the prompt: drive A
                                                 "key RETURN\n"
                                                 "wait 10\n"
                                                 "snap " + shot + "3\n",
                                                 "A=" + run.disk + ";B=" + run.dir + "missing");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_NE(testsupport::readFile(shot + "1.txt").find("drive not ready"), std::string::npos);
    EXPECT_NE(testsupport::readFile(shot + "2.txt").find("Input drive:directory."), std::string::npos);
    EXPECT_EQ(rows(shot + "3.txt")[1].substr(0, 36), "    A:/*.* 10 dir/file(s) exist.    ");
}

// The Run command's line input runs the command line: a built-in application's name opens it.
TEST(ViewerRun, TheRunCommandsLineInputRunsTheLine) {
    const Fixture run = makeRun("viewer-run");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_runline";
    const testsupport::ChildResult r = runScript(run, "runline",
                                                 "wait 20\n"
                                                 "key R\n"
                                                 "key 0\n"  // keyin..
                                                 "wait 5\n"
                                                 "type fw docs\n"
                                                 "key RETURN\n"
                                                 "wait 20\n"
                                                 "snap " + shot + "\n"
                                                 "key ESC\n"
                                                 "key Q\n"
                                                 "key Y\n");
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.code, core::ExitEnd) << r.err;
    const std::string shown = testsupport::readFile(shot + ".txt");
    EXPECT_NE(shown.find("A:/DOCS/*.* 1 dir/file(s) exist."), std::string::npos) << shown;  // in front
    const std::vector<std::string> viewers = viewerRecords(run.dir + "kob.dat");
    ASSERT_EQ(viewers.size(), 2u);
    EXPECT_STREQ(viewers[0].c_str() + viewer::RecordPath, "A:\\");
    EXPECT_STREQ(viewers[1].c_str() + viewer::RecordPath, "A:\\DOCS");
}

// A directory dragged from the list and dropped on the desktop opens there as a minimised viewer.
TEST(ViewerRun, ADirectoryDroppedOnTheDesktopOpensAsAPictureThere) {
    const Fixture run = makeRun("viewer-drop");
    testsupport::ChildResult r = runScript(run, "drop",
                                           "wait 20\n"
                                           "move 24 72\n"  // the DOCS icon
                                           "press left\n"
                                           "wait 30\n"
                                           "move 200 330\n"
                                           "wait 5\n"
                                           "move 300 340\n"
                                           "wait 5\n"
                                           "release left\n"
                                           "wait 20\n"
                                           "key ESC\n"
                                           "key Q\n"
                                           "key Y\n");
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.code, core::ExitEnd) << r.err;
    const std::vector<std::string> viewers = viewerRecords(run.dir + "kob.dat");
    ASSERT_EQ(viewers.size(), 2u);
    const auto* p = reinterpret_cast<const uint8_t*>(viewers[0].data());  // minimised, so at the back
    EXPECT_STREQ(reinterpret_cast<const char*>(p + viewer::RecordPath), "A:\\DOCS");
    EXPECT_NE(core::getWord(p + core::RecordFlags) & win::bitsOf(win::WindowFlag::Minimised), 0);
    EXPECT_EQ(core::getSigned(p + core::RecordPictureX), 296);  // the drop point (300, 340) on whole text cells
    EXPECT_EQ(core::getSigned(p + core::RecordPictureY), 336);
}

}  // namespace

namespace {

// Directories removed by a program run from the shell while a second viewer shows them. The second
// viewer is dragged to the bottom of the screen (its title bar then lies on text row 15) so that either
// viewer can be brought to the front with a click. Bringing it to the front runs the activation re-check:
// a removed subdirectory gives the drive's root, a drive whose whole directory went gives the
// critical-error box and then the drive and directory prompt, and either way the list is the new place's.
TEST(ViewerRun, ADirectoryRemovedWhileAViewerShowsIt) {
    const Fixture run = makeRun("viewer-removed");
    ::mkdir((run.disk + "gone").c_str(), 0755);
    writeFile(run.disk + "gone/inner.txt", "x", Time1994);
    const std::string diskB = run.dir + "diskb/";
    ::mkdir(diskB.c_str(), 0755);
    writeFile(diskB + "b.txt", "b", Time1994);
    const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_removed_";
    const std::string runLine = "key R\nkey 0\nwait 5\n";           // the Run command's line input
    // The child's end, then "Hit any key". A wait costs real time only while the program runs, so a long
    // one gives a loaded machine room without slowing the run.
    const std::string backToDesktop = "wait 500\nkey SPACE\nwait 20\n";
    const std::string front1 = "click left 100 150\nwait 10\n", front2 = "click left 500 248\nwait 20\n";
    const testsupport::ChildResult r = runScript(
        run, "removed",
        "wait 20\n" + runLine + "type fw gone\nkey RETURN\nwait 20\n"
        "move 200 22\npress left\nmove 300 150\nwait 10\nmove 400 250\nwait 10\nrelease left\nwait 20\n" +
            front1 + runLine + "type &rm -r gone\nkey RETURN\n" + backToDesktop + front2 + "snap " + shot + "root\n"
        "key P\nwait 5\ntype B:\nkey RETURN\nwait 10\nsnap " + shot + "b\n" +
            front1 + runLine + "type &rm -r B:/\nkey RETURN\n" + backToDesktop + front2 + "snap " + shot + "box\n"
        "key RETURN\nwait 10\nsnap " + shot + "prompt\n"
        "click left 66 184\n"  // the prompt's button of drive A
        "wait 20\nsnap " + shot + "after\n",
        "A=" + run.disk + ";B=" + diskB);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(::access((run.disk + "gone").c_str(), F_OK), 0) << "the program did not run";
    EXPECT_NE(::access(diskB.c_str(), F_OK), 0) << "the program did not run";

    // The removed subdirectory: the root of its drive, listed without GONE, and no prompt.
    const std::vector<std::string> root = rows(shot + "root.txt");
    ASSERT_EQ(root.size(), 25u);
    EXPECT_EQ(root[15].substr(29, 28), "A:/*.* 10 dir/file(s) exist.") << root[15];
    EXPECT_EQ(root[20].find("GONE"), std::string::npos) << root[20];
    EXPECT_NE(root[20].find("DOCS"), std::string::npos) << root[20];
    EXPECT_EQ(testsupport::readFile(shot + "root.txt").find("Input drive:directory."), std::string::npos);
    EXPECT_EQ(rows(shot + "b.txt")[15].substr(29, 27), "B:/*.* 2 dir/file(s) exist.");

    // The drive whose directory went: the box, the prompt, then the place picked there.
    EXPECT_NE(testsupport::readFile(shot + "box.txt").find("drive not ready"), std::string::npos);
    EXPECT_NE(testsupport::readFile(shot + "prompt.txt").find("Input drive:directory."), std::string::npos);
    const std::vector<std::string> after = rows(shot + "after.txt");
    ASSERT_EQ(after.size(), 25u);
    EXPECT_EQ(after[15].substr(29, 28), "A:/*.* 10 dir/file(s) exist.") << after[15];
    EXPECT_NE(after[20].find("DOCS"), std::string::npos) << after[20];
    EXPECT_EQ(testsupport::readFile(shot + "after.txt").find("drive not ready"), std::string::npos);
}

}  // namespace

namespace {

// A drive of files to open and a PATH of programs: the recorder, which writes its arguments to argv.txt,
// and traps named like the words a shell would find in the names of the files (X, Y.BAT, touch), which
// leave PWNED when run. A ".bat" file is a script for the interpreter, ".exe" and ".com" are programs
// that record as well, other files hold data.
struct ProgramDrive {
    std::string work, disk, bin, argv;
};

void writeProgram(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << text;
    ::chmod(path.c_str(), 0755);
}

ProgramDrive makeProgramDrive(const std::string& stem, const std::vector<std::string>& files) {
    ProgramDrive d;
    d.work = testsupport::makeTempDirectory(stem);
    d.disk = d.work + "disk/";
    d.bin = d.work + "bin/";
    d.argv = d.work + "argv.txt";
    ::mkdir(d.disk.c_str(), 0755);
    ::mkdir(d.bin.c_str(), 0755);
    const std::string record = "printf '%s\\n' \"$0\" \"$@\" > '" + d.argv + "'\n";
    writeProgram(d.bin + "record", record);
    for (const char* trap : {"X", "Y.BAT", "touch"}) writeProgram(d.bin + trap, ": > '" + d.work + "PWNED'\n");
    for (const std::string& name : files) {
        const std::string extension = name.substr(name.rfind('.'));
        if (extension == ".bat")
            std::ofstream(d.disk + name, std::ios::binary) << record;
        else if (extension == ".exe" || extension == ".com")
            writeProgram(d.disk + name, record);
        else
            std::ofstream(d.disk + name) << "data\n";
    }
    std::ofstream(d.work + "kob.cfg", std::ios::binary)
        << "[L]\r\n.txt= &record\r\n.doc= record -v\r\n.lst= &!record -x\r\n[M]\r\nAll= *.*\r\n[R]\r\nTrue= &true\r\n";
    return d;
}

// Runs the keys in a viewer listing the drive's files alone (the mask hides the label), with the PATH of
// the drive's programs and no COMSPEC, then checks what the recorder got ("@" stands for the drive's host
// path, "%" for the PATH's) and that no trap ran.
void runAndExpect(const ProgramDrive& d, const std::string& keys, const std::vector<std::string>& argv) {
    const std::string script = "wait 20\n"
                               "key M\nkey 0\nwait 5\n"
                               "type *.BAT *.COM *.EXE *.TXT *.DOC *.LST\nkey RETURN\nwait 10\n"
                               "snap " + d.work + "shown\n" +
                               keys + "wait 1000\n";  // real time only while the program runs
    std::ofstream(d.work + "script.kob") << script;
    const testsupport::ChildResult r = testsupport::runShellScript(
        {.dir = d.work, .disk = d.disk, .environment = {"KOBCFG=" + d.work, "PATH=" + d.work + "bin", "COMSPEC="}},
        d.work + "script.kob");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> expected;
    for (const std::string& word : argv)
        expected.push_back(word[0] == '@' ? d.disk + word.substr(1) : word[0] == '%' ? d.bin + word.substr(1) : word);
    EXPECT_EQ(rows(d.argv), expected) << testsupport::readFile(d.work + "shown.txt");
    EXPECT_NE(::access((d.work + "PWNED").c_str(), F_OK), 0) << "a word of a name ran as a command";
}

struct OpenRow {
    const char* name;               // host name of the file opened
    const char* marked;             // host name of a file marked first (it sorts before the opened one), or null
    std::vector<std::string> argv;  // what the program gets
};

// Return on a file entry runs it as the file it is, whatever its name: a batch file as the interpreter's
// script, a program as itself, a file with an association as its full path among the program's arguments.
TEST(ViewerRun, AnOpenedFileRunsAsItselfWhateverItsName) {
    const OpenRow table[] = {
        // Hostile names: each of these once reached /bin/sh -c as text, or a program as a switch.
        {"x&&y.bat", nullptr, {"@x&&y.bat"}},
        {"$(x).bat", nullptr, {"@$(x).bat"}},
        {"`x`.exe", nullptr, {"@`x`.exe"}},
        {"$x.bat", nullptr, {"@$x.bat"}},
        {"%path%.exe", nullptr, {"@%path%.exe"}},
        {"it's.com", nullptr, {"@it's.com"}},
        {"&x.bat", nullptr, {"@&x.bat"}},
        {"#x.bat", nullptr, {"@#x.bat"}},
        {"a;touch p.bat", nullptr, {"@a;touch p.bat"}},       // shown by its alias, run by its own path
        {"-rf.txt", nullptr, {"%record", "@-rf.txt"}},        // ".txt= &record": a child
        {"-rf.doc", nullptr, {"%record", "-v", "@-rf.doc"}},  // ".doc= record -v": in the shell's place
        {"x&&y.lst", nullptr, {"%record", "-x"}},             // ".lst= &!record -x": the name is replaced
        {"x&&y.bat", "-m.txt", {"@x&&y.bat", "@-m.txt"}},
        // Ordinary ones.
        {"go.bat", nullptr, {"@go.bat"}},
        {"tool.exe", nullptr, {"@tool.exe"}},
        {"notes.txt", nullptr, {"%record", "@notes.txt"}},
        {"go.bat", "-m.txt", {"@go.bat", "@-m.txt"}},
        {"notes.txt", "-m.txt", {"%record", "@-m.txt", "@notes.txt"}},
    };
    for (const OpenRow& row : table) {
        SCOPED_TRACE(std::string(row.name) + (row.marked ? std::string(" with ") + row.marked + " marked" : ""));
        std::vector<std::string> files = {row.name};
        if (row.marked) files.push_back(row.marked);
        const ProgramDrive d = makeProgramDrive("viewer-open", files);
        runAndExpect(d, std::string(row.marked ? "key SPACE\nwait 5\n" : "") + "key RETURN\n", row.argv);
    }
}

// A line typed at the Run command's "keyin.." keeps its syntax: the interpreter reads it as text, "$"
// stands for the marked files, whose names it gets quoted.
TEST(ViewerRun, ATypedLineKeepsItsSyntax) {
    const ProgramDrive d = makeProgramDrive("viewer-typed", {"-m.txt", "x&&y.bat"});
    runAndExpect(d, "key SPACE\nkey SPACE\nwait 5\nkey R\nkey 0\nwait 5\ntype #record 'a b' $ c\nkey RETURN\n",
                 {"%record", "a b", "@-m.txt", "@x&&y.bat", "c"});
}

}  // namespace

namespace {

// The cells of a snapshot's row from `column` on.
std::string cells(const std::string& file, size_t row, size_t column, size_t count) {
    const std::vector<std::string> all = rows(file);
    return row < all.size() && column < all[row].size() ? all[row].substr(column, count) : std::string();
}

// Pixels of the text colour 1 (blue) in the two cells at (column, row).
int bluePixels(const std::string& png, int column, int row) {
    testsupport::Picture p;
    if (!testsupport::readPng(png, p)) return -1;
    int n = 0;
    for (int y = row * 16; y < row * 16 + 16; ++y)
        for (int x = column * 8; x < column * 8 + 16; ++x) n += p.at(x, y) == 0x0000FF;
    return n;
}

// CTRL+Q shows "^Q" in the corner box (at the start of the status line's row) while the viewer waits for the
// second key, and the second key takes it away, whether that key does something or nothing; in the viewer
// as it opens (its corner box not yet resized) and maximised.
TEST(ViewerRun, TheQuickPrefixShowsItsMarkWhileItWaits) {
    struct Row {
        const char* name;
        std::string before;
        size_t row, column;  // the corner box's first text cell
    } const table[] = {
        {"as opened", "", 16, 1},
        {"maximised", "click left 410 20\nwait 10\n", 24, 0},
    };
    for (const Row& t : table) {
        SCOPED_TRACE(t.name);
        const Fixture run = makeRun("viewer-prefix");
        const std::string shot = std::string(KOB_BINARY_DIR) + "/viewer_prefix_" + t.name[0];
        const testsupport::ChildResult r = runScript(run, "prefix",
                                                     "wait 20\n" + t.before +
                                                     "key Q CTRL\n"
                                                     "wait 5\n"
                                                     "snap " + shot + "waits\n"
                                                     "key ESC\n"
                                                     "wait 5\n"
                                                     "snap " + shot + "esc\n"
                                                     "key Q CTRL\n"
                                                     "wait 5\n"
                                                     "key C\n"  // to the end of the list
                                                     "wait 5\n"
                                                     "snap " + shot + "end\n");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string waits = shot + "waits.txt";
        EXPECT_EQ(cells(waits, t.row, t.column, 4), "^Q  ") << testsupport::readFile(waits);
        EXPECT_EQ(cells(waits, t.row, t.column + 4, 7), "0 files");
        EXPECT_GT(bluePixels(shot + "waits.png", static_cast<int>(t.column), static_cast<int>(t.row)), 0);
        for (const char* after : {"esc", "end"}) {
            EXPECT_EQ(cells(shot + after + ".txt", t.row, t.column, 11), "    0 files") << after;
            EXPECT_EQ(bluePixels(shot + after + ".png", static_cast<int>(t.column), static_cast<int>(t.row)), 0) << after;
        }
    }
}

}  // namespace
