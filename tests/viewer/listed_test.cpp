// Whole runs of the shell on the headless machine where the directory changes behind a viewer's list (a
// program run from the Run menu) or where names only meet through generated 8.3 aliases: every command
// acts on the very host file the user marked, or on none, and says when it left something out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/hostio.h"
#include "support/child.h"
#include "support/shellchild.h"

using namespace kob;

namespace {

struct ShellRun {
    std::string dir;   // kob.dat, the script, the snapshots
    std::string disk;  // drive A:
    std::string other; // drive B:
};

ShellRun makeRun(const std::string& stem) {
    ShellRun r;
    r.dir = testsupport::makeTempDirectory(stem);
    r.disk = r.dir + "a/";
    r.other = r.dir + "b/";
    std::filesystem::create_directories(r.disk);
    std::filesystem::create_directories(r.other);
    return r;
}

void write(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

testsupport::ChildResult runScript(const ShellRun& run, const std::string& script,
                                   std::function<void()> prepare = nullptr) {
    const std::string path = run.dir + "script.kob";
    std::ofstream(path) << script;
    testsupport::ShellChild shell;
    shell.dir = run.dir;
    shell.disk = run.disk;
    shell.drives = "A=" + run.disk + ";B=" + run.other;
    shell.prepare = std::move(prepare);
    return testsupport::runShellScript(shell, path);
}

// A command line run from the Run menu's "keyin..", as a child, and the "Hit any key" answered.
std::string runLine(const std::string& line) {
    return "key R\nkey 0\nwait 5\ntype " + line + "\nkey RETURN\nwait 30\nkey SPACE\nwait 30\n";
}

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A:\ lists the label FIXTURE, then FOO.TXT (host FOO.TXT), FOO~1.TXT (Foo.Txt), FOO~2.TXT (foo.txt).
// After the list was read, a program removes FOO.TXT or puts another file in its place; the user then marks
// FOO.TXT as still shown and gives a command. Nothing but the marked file may be touched: here, nothing.
TEST(ListedEntries, ACommandOnAStaleNameLeavesEveryOtherFileAlone) {
    struct Case {
        const char* name;
        const char* change;    // the program run meanwhile
        const char* command;   // keys after marking FOO.TXT
        const char* message;   // the alert that says the entry was left
    };
    const Case cases[] = {
        {"delete-gone", "&rm FOO.TXT", "key F\nkey D\nwait 5\nkey RETURN\n", "Unable to delete FOO.TXT."},
        {"delete-replaced", "&mv NEW.TXT FOO.TXT", "key F\nkey D\nwait 5\nkey RETURN\n", "Unable to delete FOO.TXT."},
        {"copy-replaced", "&mv NEW.TXT FOO.TXT", "key F\nkey C\nwait 5\ntype b:\\\nkey RETURN\n",
         "Unable to copy files."},
        {"move-gone", "&rm FOO.TXT", "key F\nkey M\nwait 5\ntype b:\\\nkey RETURN\n", "Unable to move files."},
        {"rename-gone", "&rm FOO.TXT", "key F\nkey R\nwait 5\ntype BAR.TXT\nkey RETURN\n", "Unable to rename file."},
        {"attrib-replaced", "&mv NEW.TXT FOO.TXT", "key F\nkey A\n", "FOO.TXT has changed since it was listed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShellRun run = makeRun(std::string("listed-") + c.name);
        write(run.disk + "FOO.TXT", "upper");
        write(run.disk + "Foo.Txt", "mixed");
        write(run.disk + "foo.txt", "lower");
        write(run.disk + "NEW.TXT", "new");  // listed after the three
        const std::string shot = run.dir + "shot";
        const testsupport::ChildResult r = runScript(
            run, "wait 20\nsnap " + shot + "0\n" + runLine(c.change) + "key RIGHT\nkey SPACE\nwait 5\nsnap " + shot +
                     "1\n" + c.command + "wait 30\nsnap " + shot + "2\nkey RETURN\nwait 10\n");
        ASSERT_TRUE(r.exited) << r.err;
        const std::string before = testsupport::readFile(shot + "0.txt");
        ASSERT_NE(before.find("FOO~2.TXT"), std::string::npos) << before;
        const std::string marked = testsupport::readFile(shot + "1.txt");
        EXPECT_NE(marked.find("1 files"), std::string::npos) << marked;
        const std::string after = testsupport::readFile(shot + "2.txt");
        EXPECT_NE(after.find(c.message), std::string::npos) << after;
        EXPECT_EQ(testsupport::readFile(run.disk + "Foo.Txt"), "mixed");
        EXPECT_EQ(testsupport::readFile(run.disk + "foo.txt"), "lower");
        EXPECT_TRUE(listing(run.other).empty());
        const bool replaced = std::string(c.change).rfind("&mv", 0) == 0;
        if (replaced) {
            EXPECT_EQ(testsupport::readFile(run.disk + "FOO.TXT"), "new");
        }
        EXPECT_EQ(listing(run.disk).size(), 3u);  // nothing made, nothing renamed, nothing else gone
        std::filesystem::remove_all(run.dir);
    }
}

// Photos from two cameras meet only through their generated aliases (IMG_20~1.JPG on both drives): a move of
// all of A: to B:\ keeps every photo of both under its own host name, and replaces none of B's.
TEST(ListedEntries, FilesSharingOnlyAnAliasNeverReplaceEachOther) {
    const ShellRun run = makeRun("listed-aliases");
    const std::vector<std::string> mine = {"IMG_20230101_120001.jpg", "IMG_20230101_120002.jpg",
                                           "IMG_20230101_120003.jpg", "My Report 2024.docx", "foo.txt"};
    const std::vector<std::string> theirs = {"IMG_20190505_090004.jpg", "IMG_20190505_090005.jpg",
                                             "IMG_20190505_090006.jpg", "IMG_20190505_090007.jpg", "FOO.TXT"};
    for (const std::string& n : mine) write(run.disk + n, "mine " + n);
    for (const std::string& n : theirs) write(run.other + n, "theirs " + n);
    const std::string shot = run.dir + "shot";
    const testsupport::ChildResult r = runScript(run,
                                                 "wait 20\n"
                                                 "key F\nkey V\n"  // reV mark: everything, the label too
                                                 "wait 5\n"
                                                 "key F\nkey M\nwait 5\n"  // Move
                                                 "type b:\\\n"
                                                 "key RETURN\n"
                                                 "wait 60\n"
                                                 "snap " + shot + "\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string after = testsupport::readFile(shot + ".txt");
    EXPECT_EQ(after.find("Unable"), std::string::npos) << after;
    for (const std::string& n : mine) EXPECT_EQ(testsupport::readFile(run.other + n), "mine " + n) << n;
    for (const std::string& n : theirs) EXPECT_EQ(testsupport::readFile(run.other + n), "theirs " + n) << n;
    EXPECT_EQ(listing(run.other).size(), mine.size() + theirs.size());
    EXPECT_TRUE(listing(run.disk).empty());
    std::filesystem::remove_all(run.dir);
}

// Duplicate and Rename to a name that is only another file's alias fail with their messages and change
// nothing; to the same name in other letter case Duplicate replaces that file, keeping its host name.
TEST(ListedEntries, ATypedAliasIsTakenNeverReplaced) {
    struct Case {
        const char* name;
        const char* keys;     // after marking SOURCE.TXT
        const char* message;  // nullptr: none
        const char* changed;  // the host file that gets the source's content, or nullptr
    };
    const Case cases[] = {
        {"duplicate-alias", "key F\nkey P\nwait 5\ntype longna~1.txt\nkey RETURN\n", "Unable to duplicate file.",
         nullptr},
        {"rename-alias", "key F\nkey R\nwait 5\ntype longna~1.txt\nkey RETURN\n", "Unable to rename file.", nullptr},
        {"duplicate-case", "key F\nkey P\nwait 5\ntype other.txt\nkey RETURN\n", nullptr, "Other.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShellRun run = makeRun(std::string("listed-") + c.name);
        write(run.disk + "long name one.txt", "long");
        write(run.disk + "Other.txt", "other");
        write(run.disk + "SOURCE.TXT", "source");
        const std::string shot = run.dir + "shot";
        // The list: FIXTURE, LONGNA~1.TXT, OTHER.TXT, SOURCE.TXT.
        const testsupport::ChildResult r =
            runScript(run, "wait 20\nkey RIGHT\nkey RIGHT\nkey RIGHT\nkey SPACE\nwait 5\n" + std::string(c.keys) +
                               "wait 30\nsnap " + shot + "\nkey RETURN\nwait 10\n");
        ASSERT_TRUE(r.exited) << r.err;
        const std::string after = testsupport::readFile(shot + ".txt");
        if (c.message) {
            EXPECT_NE(after.find(c.message), std::string::npos) << after;
        } else {
            EXPECT_EQ(after.find("Unable"), std::string::npos) << after;
        }
        EXPECT_EQ(testsupport::readFile(run.disk + "long name one.txt"), "long");
        EXPECT_EQ(testsupport::readFile(run.disk + "SOURCE.TXT"), "source");
        EXPECT_EQ(testsupport::readFile(run.disk + "Other.txt"), c.changed ? "source" : "other");
        EXPECT_EQ(listing(run.disk).size(), 3u);
        std::filesystem::remove_all(run.dir);
    }
}

// Names that differ only in letter case are all reachable and all acted on: marked, all three go.
TEST(ListedEntries, EveryCaseVariantOfANameIsDeleted) {
    const ShellRun run = makeRun("listed-variants");
    std::filesystem::create_directories(run.disk + "keep");
    for (const char* n : {"foo.txt", "FOO.TXT", "Foo.Txt"}) write(run.disk + n, n);
    const std::string shot = run.dir + "shot";
    // KEEP, FIXTURE, FOO.TXT, FOO~1.TXT, FOO~2.TXT: the space bar marks the three files, moving on each time.
    const testsupport::ChildResult r = runScript(run,
                                                 "wait 20\n"
                                                 "key RIGHT\nkey RIGHT\nkey SPACE\nkey SPACE\nkey SPACE\nwait 5\n"
                                                 "snap " + shot + "0\n"
                                                 "key F\nkey D\nwait 5\nkey RETURN\nwait 30\n"
                                                 "snap " + shot + "1\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string marked = testsupport::readFile(shot + "0.txt");
    EXPECT_NE(marked.find("3 files"), std::string::npos) << marked;
    const std::string after = testsupport::readFile(shot + "1.txt");
    EXPECT_EQ(after.find("Unable"), std::string::npos) << after;
    EXPECT_EQ(listing(run.disk), std::vector<std::string>{"keep"});
    std::filesystem::remove_all(run.dir);
}

// A tree whose copy would pass the path limit at its destination copies what fits and says it did not finish;
// a move of it keeps its source whole.
TEST(ListedEntries, ATreeTooDeepForItsDestinationIsReported) {
    for (const char* command : {"key F\nkey C\n", "key F\nkey M\n"}) {
        SCOPED_TRACE(command);
        const ShellRun run = makeRun("listed-deep");
        std::string dir = run.disk + "TREE";
        for (int level = 1; level <= 7; ++level) {
            std::filesystem::create_directories(dir);
            write(dir + "/F.TXT", "f");
            dir += "/LEVEL" + std::to_string(level) + "XY";
        }
        std::filesystem::create_directories(run.other + "LONGDEST");
        const std::string shot = run.dir + "shot";
        const testsupport::ChildResult r = runScript(run, "wait 20\nkey SPACE\nwait 5\n" + std::string(command) +
                                                              "wait 5\ntype b:\\longdest\\deeper\nkey RETURN\n"
                                                              "wait 60\nsnap " + shot + "\nkey RETURN\nwait 10\n");
        ASSERT_TRUE(r.exited) << r.err;
        const std::string after = testsupport::readFile(shot + ".txt");
        const bool move = std::string(command).find('M') != std::string::npos;
        EXPECT_NE(after.find(move ? "Unable to move files." : "Unable to copy files."), std::string::npos) << after;
        EXPECT_EQ(testsupport::readFile(run.other + "LONGDEST/DEEPER/TREE/F.TXT"), "f");
        EXPECT_EQ(testsupport::readFile(dir.substr(0, dir.rfind('/')) + "/F.TXT"), "f");  // the source stays whole
        std::filesystem::remove_all(run.dir);
    }
}

}  // namespace

namespace {

// Another program at work in the tree being moved: once the move's first file has its name at the
// destination, it writes into that file's source and makes a file in the directory the move has listed.
std::string g_busyTree;
int busyAfterFirstLink(int fd, int toDir, const char* to) {
    const int r = kob::dos::realHostIo().linkUnnamed(fd, toDir, to);
    if (r == 0 && !g_busyTree.empty()) {
        std::ofstream(g_busyTree + "A.TXT") << "a, written again";
        std::ofstream(g_busyTree + "LATE.TXT") << "late";
        g_busyTree.clear();
    }
    return r;
}

}  // namespace

// A move of a tree another program writes into meanwhile removes exactly what it copied: the file written
// after its copy and the file made after the listing stay at the source with their directory, and the move
// says it did not finish.
TEST(ListedEntries, AMoveOfATreeBeingWrittenKeepsWhatItDidNotCopy) {
    const ShellRun run = makeRun("listed-busy");
    std::filesystem::create_directories(run.disk + "TREE/SUB");
    write(run.disk + "TREE/A.TXT", "a");
    write(run.disk + "TREE/B.TXT", "b");
    write(run.disk + "TREE/SUB/C.TXT", "c");
    const std::string shot = run.dir + "shot";
    const std::string tree = run.disk + "TREE/";
    const testsupport::ChildResult r = runScript(
        run, "wait 20\nkey SPACE\nwait 5\nkey F\nkey M\nwait 5\ntype b:\\\nkey RETURN\nwait 60\nsnap " + shot +
                 "\nkey RETURN\nwait 10\n",
        [tree] {
            g_busyTree = tree;
            kob::dos::HostIo io = kob::dos::realHostIo();
            io.linkUnnamed = &busyAfterFirstLink;
            kob::dos::setHostIo(io);
        });
    ASSERT_TRUE(r.exited) << r.err;
    const std::string after = testsupport::readFile(shot + ".txt");
    EXPECT_NE(after.find("Unable to move files."), std::string::npos) << after;
    EXPECT_EQ(listing(run.disk + "TREE"), (std::vector<std::string>{"A.TXT", "LATE.TXT"}));
    EXPECT_EQ(testsupport::readFile(run.disk + "TREE/A.TXT"), "a, written again");
    EXPECT_EQ(testsupport::readFile(run.disk + "TREE/LATE.TXT"), "late");
    EXPECT_EQ(testsupport::readFile(run.other + "TREE/A.TXT"), "a");
    EXPECT_EQ(testsupport::readFile(run.other + "TREE/B.TXT"), "b");
    EXPECT_EQ(testsupport::readFile(run.other + "TREE/SUB/C.TXT"), "c");
    std::filesystem::remove_all(run.dir);
}

// A backup made with cp -a lists the same names and times, but it is another directory: a copy into it works.
TEST(ListedEntries, ACopyIntoABackupWithTheSameListingWorks) {
    const ShellRun run = makeRun("listed-backup");
    std::filesystem::create_directories(run.disk + "WORK");
    write(run.disk + "WORK/NOTES.TXT", "new notes");
    int status = 0;
    testsupport::runCommand("cp -a '" + run.disk + "WORK' '" + run.disk + "BACKUP'", status);
    ASSERT_EQ(status, 0);
    write(run.disk + "WORK/NOTES.TXT", "newer notes");
    std::filesystem::last_write_time(run.disk + "WORK/NOTES.TXT",
                                     std::filesystem::last_write_time(run.disk + "BACKUP/NOTES.TXT"));
    const std::string shot = run.dir + "shot";
    // BACKUP, WORK, FIXTURE: RIGHT and RETURN enter WORK, where NOTES.TXT is marked and copied.
    const testsupport::ChildResult r =
        runScript(run, "wait 20\nkey RIGHT\nkey RETURN\nwait 20\nkey RIGHT\nkey RIGHT\nkey SPACE\nwait 5\n"
                       "snap " + shot + "0\nkey F\nkey C\nwait 5\ntype a:\\backup\nkey RETURN\nwait 30\nsnap " +
                           shot + "1\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string marked = testsupport::readFile(shot + "0.txt");
    EXPECT_NE(marked.find("1 files 11 bytes"), std::string::npos) << marked;
    const std::string after = testsupport::readFile(shot + "1.txt");
    EXPECT_EQ(after.find("Unable"), std::string::npos) << after;
    EXPECT_EQ(testsupport::readFile(run.disk + "BACKUP/NOTES.TXT"), "newer notes");
    std::filesystem::remove_all(run.dir);
}
