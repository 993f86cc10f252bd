// The File menu in whole runs of the shell on the headless machine: keys open it from the viewer's menu
// bar, and maKe dir, Copy and Attrib change the host files as the user asked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/dos/drives.h"
#include "platform/dos/names.h"
#include "platform/frontend/headless.h"
#include "platform/machine/farheap.h"
#include "platform/machine/mouse.h"
#include "startup/startup.h"
#include "support/child.h"
#include "support/shellchild.h"

using namespace kob;

namespace {

// Both paths end in "/", because file names are appended to them by plain concatenation. The disk
// lies inside dir, so removing dir at the end of a test clears both.
struct ShellRun {
    std::string dir;   // kob.dat, the script, the snapshots
    std::string disk;  // drive A:
};

// Prepares what one run needs on the host before the shell starts: a directory of its own and a
// drive holding a single file, so the list the keys act on is known.
ShellRun makeRun(const std::string& stem) {
    ShellRun r;
    r.dir = testsupport::makeTempDirectory(stem);
    r.disk = r.dir + "disk/";
    ::mkdir(r.disk.c_str(), 0755);
    // The content has no line end, so the file is exactly 9 bytes, which the marked total in the
    // copy test relies on. The lower-case name matters too: the copy is looked up under it.
    std::ofstream(r.disk + "data.txt") << "some data";
    return r;
}

// Puts the script beside the disk directory, not in it, so it does not turn up among the files of
// drive A:. The result comes back unchecked; each test looks at it first.
testsupport::ChildResult runScript(const ShellRun& run, const std::string& script) {
    const std::string path = run.dir + "script.kob";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the shell is started on it.
    std::ofstream(path) << script;
    return testsupport::runShellScript({.dir = run.dir, .disk = run.disk}, path);
}

// A missing path counts as no directory: stat fails and the && keeps the unfilled st from being
// read.
bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileMenuRun, MakeDirCopyAndAttribFromTheKeyboard) {
    const ShellRun run = makeRun("filemenu-run");
    // Snapshots go to the build directory under a prefix of this test's own, so they outlast the
    // removal of run.dir and do not overwrite those of the other test.
    const std::string shot = std::string(KOB_BINARY_DIR) + "/fileops_run_";
    // Each wait lets the shell act on the keys before the screen is saved. One typed line, "new1
    // new2", has to give two directories.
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
    // ASSERT leaves the test here, so no snapshot is judged after a run that did not exit.
    ASSERT_TRUE(r.exited) << r.err;
    const std::string menu = testsupport::readFile(shot + "menu.txt");
    // The capital inside an item is its key: K for "maKe dir", V for "reV mark".
    for (const char* item : {"maKe dir", "Copy", "duPlicate", "Move", "Rename", "Delete", "Attrib", "reV mark"})
        EXPECT_NE(menu.find(item), std::string::npos) << item << "\n" << menu;
    // The names were typed in lower case but are expected in upper case on the host.
    EXPECT_TRUE(isDirectory(run.disk + "NEW1"));
    EXPECT_TRUE(isDirectory(run.disk + "NEW2"));
    const std::string made = testsupport::readFile(shot + "made.txt");
    EXPECT_NE(made.find("NEW1"), std::string::npos) << made;  // the viewer was refreshed
    EXPECT_NE(made.find("NEW2"), std::string::npos) << made;
    // The window is only looked at and then left with ESC, so this checks its text, not a changed
    // attribute.
    const std::string attrib = testsupport::readFile(shot + "attrib.txt");
    EXPECT_NE(attrib.find("attribute"), std::string::npos) << attrib;
    EXPECT_NE(attrib.find("read only"), std::string::npos) << attrib;
    std::filesystem::remove_all(run.dir);
}

// Marks by inverting an unmarked list, then copies to a directory that does not exist yet, so the
// copy has to make COPIES as well.
TEST(FileMenuRun, CopyOfAMarkedFileIntoANewDirectory) {
    const ShellRun run = makeRun("filemenu-copy");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/fileops_copy_";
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
    // The source must still be there with its content, which tells a copy from a move.
    EXPECT_EQ(testsupport::readFile(run.disk + "data.txt"), "some data");
    const std::string marked = testsupport::readFile(shot + "marked.txt");
    // The label counts as a file but adds no bytes: 2 entries, 9 + 0 = 9 bytes.
    EXPECT_NE(marked.find("2 files 9 bytes"), std::string::npos) << marked;
    std::filesystem::remove_all(run.dir);
}

}  // namespace
