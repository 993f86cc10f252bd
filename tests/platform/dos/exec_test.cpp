// Running programs: a child along the path in the DOS current directory, CTRL+C ending the child only, file words as
// host paths, the shell's names never switches, opened entries by their paths, the interpreter's quoting, exec in place,
// and a program on a disk image run from a private copy of its file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "base/sjis.h"
#include "fat_helpers.h"
#include "platform/dos/dirs.h"
#include "platform/dos/drives.h"
#include "platform/dos/exec.h"
#include "platform/dos/volumedrive.h"
#include "support/child.h"
#include "support/dostree.h"

using namespace kob;

namespace {

// These tests turn DOS command words into host argument lists and run them. hostCommand builds the
// list, replacing words that name files with host paths; runChild starts it in the DOS current
// directory and waits for its exit status, while execInPlace gives the process itself away. The
// fixture maps A: and makes one file for the words to name.
class DosExec : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mapDrives("A=a");
        tree.makeDir("a/work");
        tree.write("a/work/readme.txt", "r");
        // An inherited COMSPEC would change which interpreter hostCommand picks, and the /bin/sh
        // check below would fail.
        unsetenv("COMSPEC");
    }
    testsupport::DosTree tree;
};

}  // namespace

TEST_F(DosExec, ChildRunsAlongPathInTheDosCurrentDirectoryAndIsWaitedFor) {
    EXPECT_EQ(dos::runChild({"sh", "-c", "exit 3"}).valueOr(-1), 3);
    ASSERT_TRUE(dos::enterDirectory("A:\\WORK").ok());
    EXPECT_EQ(dos::runChild({"sh", "-c", "pwd -P > where.txt"}).valueOr(-1), 0);
    char real[4096];
    ASSERT_TRUE(realpath(tree.path("a/work").c_str(), real));
    EXPECT_EQ(tree.read("a/work/where.txt"), std::string(real) + "\n");
    EXPECT_TRUE(dos::runChild({"no-such-program-here"}).failed());
}

TEST_F(DosExec, CtrlCEndsTheChildNotTheShell) {
    // The terminal sends CTRL+C to the shell and the child alike: the child ends, the shell waits on.
    EXPECT_EQ(dos::runChild({"sh", "-c", "kill -INT $PPID; exit 5"}).valueOr(-1), 5);
    EXPECT_EQ(dos::runChild({"sh", "-c", "kill -INT $$; exit 0"}).valueOr(-1), 128 + SIGINT);
}

TEST_F(DosExec, WordsNamingFilesBecomeHostPaths) {
    ASSERT_TRUE(dos::enterDirectory("A:\\WORK").ok());
    std::string japanese = sjis::fromUtf8("日本語");
    auto argv = dos::hostCommand(dos::RunMode::Child, {{"cat"}, {"-n"}, {"README.TXT"}, {japanese},
                                                       {"A:\\WORK\\README.TXT", dos::ArgumentKind::Name}});
    EXPECT_EQ(argv, (std::vector<std::string>{"cat", "-n", tree.path("a/work/readme.txt"), "日本語",
                                              tree.path("a/work/readme.txt")}));
}

// A name the shell put in is a file, also when it begins with "-": a typed "-N" stays a switch.
TEST_F(DosExec, NamesNeverBecomeSwitches) {
    ASSERT_TRUE(dos::enterDirectory("A:\\WORK").ok());
    tree.write("a/work/-n", "");
    const auto argv = dos::hostCommand(dos::RunMode::Child, {{"cat"}, {"-N"}, {"-N", dos::ArgumentKind::Name}});
    EXPECT_EQ(argv, (std::vector<std::string>{"cat", "-N", tree.path("a/work/-n")}));
}

// An opened entry as the command word is no text of the interpreter: a batch file is its script, a program
// runs as itself; the words after it are arguments of their own.
TEST_F(DosExec, OpenedEntriesRunByTheirPaths) {
    tree.write("a/x&&y.bat", "");
    tree.write("a/$x.exe", "");
    const auto batch = dos::hostCommand(dos::RunMode::Interpreter,
                                        {{"COMMAND.COM"}, {"/C"}, {"A:\\X&&Y.BAT", dos::ArgumentKind::BatchFile},
                                         {"A:\\WORK\\README.TXT", dos::ArgumentKind::Name}});
    EXPECT_EQ(batch, (std::vector<std::string>{"/bin/sh", tree.path("a/x&&y.bat"), tree.path("a/work/readme.txt")}));
    const auto program = dos::hostCommand(dos::RunMode::Interpreter,
                                          {{"COMMAND.COM"}, {"/C"}, {"A:\\$X.EXE", dos::ArgumentKind::ProgramFile}});
    EXPECT_EQ(program, std::vector<std::string>{tree.path("a/$x.exe")});
    setenv("COMSPEC", "/bin/bash", 1);
    EXPECT_EQ(dos::hostCommand(dos::RunMode::Interpreter,
                               {{"COMMAND.COM"}, {"/C"}, {"A:\\X&&Y.BAT", dos::ArgumentKind::BatchFile}})[0],
              "/bin/bash");
    unsetenv("COMSPEC");
    EXPECT_TRUE(dos::hostCommand(dos::RunMode::Interpreter,
                                 {{"COMMAND.COM"}, {"/C"}, {"A:\\NO.EXE", dos::ArgumentKind::ProgramFile}})
                    .empty());
}

TEST_F(DosExec, InterpreterQuotesTheNamesTheShellAdded) {
    tree.write("a/$(X).TXT", "");
    auto argv = dos::hostCommand(dos::RunMode::Interpreter,
                                 {{"COMMAND.COM"}, {"/C"}, {"echo"}, {"A:\\$(X).TXT", dos::ArgumentKind::Name}, {">"}, {"OUT.TXT"}});
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[0], "/bin/sh");
    EXPECT_EQ(argv[1], "-c");
    EXPECT_EQ(argv[2], "echo '" + tree.path("a/$(X).TXT") + "' > OUT.TXT");
    EXPECT_EQ(dos::runChild(argv).valueOr(-1), 0);
    EXPECT_EQ(tree.read("a/OUT.TXT"), tree.path("a/$(X).TXT") + "\n");  // printed, never run
    EXPECT_EQ(dos::shellQuote("it's"), "'it'\\''s'");

    setenv("COMSPEC", "/bin/bash", 1);
    EXPECT_EQ(dos::hostCommand(dos::RunMode::Interpreter, {{"/bin/bash"}, {"/c"}, {"true"}})[0], "/bin/bash");
    unsetenv("COMSPEC");
}

TEST_F(DosExec, ExecInPlaceReplacesTheProcess) {
    auto result = testsupport::runInChild(
        [] { return dos::execInPlace({"sh", "-c", "exit 7"}).failed() ? 90 : 91; }, tree.path(""), 30);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.code, 7);
    result = testsupport::runInChild(
        [] { return dos::execInPlace({"no-such-program-here"}).failed() ? 90 : 91; }, tree.path(""), 30);
    EXPECT_EQ(result.code, 90);
}

namespace {

// A: a host directory; C: a ZIP archive holding PROG.COM; B: a FAT image holding TOOLS\PROG.COM (a script that writes its $0, its working
// directory and the names beside it to out.txt, and with the argument "leave" a file of its own where it
// runs), TOOLS\SIB.TXT beside it, and TOOLS\BAD.COM, whose interpreter does not exist. TMPDIR is a
// directory of the test's own.
class VolumeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        tree.makeDir("host");
        tree.makeDir("files");
        tree.write("files/PROG.COM", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$(pwd -P)\" \"$(ls -A \"$(dirname \"$0\")\")\" > " +
                                         fattest::shq(tree.path("out.txt")) +
                                         "\n[ \"$1\" = leave ] && echo left > LEFT.TXT\nexit 0\n");
        tree.write("files/SIB.TXT", "sibling");
        tree.write("files/BAD.COM", "#!/no/such/interpreter\n");
        const std::string image = fattest::makeImage(tree.root() + "/", "prog.img", "", 1440);
        int status = 0;
        const std::string out = fattest::shell("cd " + fattest::shq(tree.path("files")) + " && mmd -i " +
                                                   fattest::shq(image) + " ::TOOLS && mcopy -i " + fattest::shq(image) +
                                                   " PROG.COM SIB.TXT BAD.COM ::TOOLS && zip -q ../prog.zip PROG.COM",
                                               &status);
        ASSERT_EQ(status, 0) << out;
        ASSERT_TRUE(dos::setDriveMap("A=" + tree.path("host") + ";B=" + image + ";C=" + tree.path("prog.zip")));
        tree.makeDir("tmp");
        ASSERT_EQ(::chmod(tree.path("tmp").c_str(), 0700), 0);
        char real[4096];
        ASSERT_TRUE(realpath(tree.path("tmp").c_str(), real));
        tmp = real;
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        dos::unmountDriveVolumes();
    }
    std::vector<std::string> namesIn(const std::string& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
        return names;
    }
    testsupport::DosTree tree;
    std::string tmp;
};

std::string realHost(const std::string& path) {
    char real[4096];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

}  // namespace

// The program file alone is copied into a directory of the user's own under TMPDIR and runs from there,
// from an image or an archive alike; it works in the host directory behind the DOS current directory, or in
// its own directory when the current drive is the image or the archive. The copy goes when the run ends; a file the program left keeps the directory.
TEST_F(VolumeProgram, RunsFromAPrivateCopyThatGoesWhenItEnds) {
    struct Row {
        const char* current;
        dos::RunMode mode;
        std::vector<dos::Argument> args;
        bool inOwnDirectory;  // else in A:'s host directory
        bool leaves;
    };
    const Row rows[] = {
        {"A:\\", dos::RunMode::Interpreter,
         {{"COMMAND.COM"}, {"/C"}, {"B:\\TOOLS\\PROG.COM", dos::ArgumentKind::ProgramFile}}, false, false},
        {"B:\\TOOLS", dos::RunMode::Interpreter,
         {{"COMMAND.COM"}, {"/C"}, {"B:\\TOOLS\\PROG.COM", dos::ArgumentKind::ProgramFile}}, true, false},
        {"B:\\TOOLS", dos::RunMode::Child, {{"PROG.COM"}}, true, false},
        {"A:\\", dos::RunMode::Replace, {{"b:\\tools\\prog.com"}}, false, false},
        {"B:\\", dos::RunMode::Child, {{"TOOLS\\PROG.COM"}, {"leave"}}, true, true},
        {"A:\\", dos::RunMode::Child, {{"C:\\PROG.COM"}}, false, false},
        {"C:\\", dos::RunMode::Interpreter,
         {{"COMMAND.COM"}, {"/C"}, {"C:\\PROG.COM", dos::ArgumentKind::ProgramFile}}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.current) + " " + row.args.back().text);
        dos::setCurrentDrive(row.current[0] - 'A');
        ASSERT_TRUE(dos::enterDirectory(row.current).ok());
        std::filesystem::remove(tree.path("out.txt"));
        dos::HostRun run = dos::prepareHostRun(row.mode, row.args);
        ASSERT_FALSE(run.argv.empty());
        const std::string own = run.privateDirectory;
        EXPECT_EQ(run.argv[0], own + "/PROG.COM");
        EXPECT_EQ(run.programCopy, run.argv[0]);
        EXPECT_EQ(own.rfind(tmp + "/", 0), 0u) << own;
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(run.directory, row.inOwnDirectory ? own : tree.path("host"));
        EXPECT_EQ(dos::runChild(run).valueOr(-1), 0);
        const std::string where = row.inOwnDirectory ? own : realHost(tree.path("host"));
        EXPECT_EQ(tree.read("out.txt"), own + "/PROG.COM\n" + where + "\nPROG.COM\n");
        dos::endHostRun(&run);
        EXPECT_TRUE(run.programCopy.empty() && run.privateDirectory.empty());
        if (row.leaves) {
            EXPECT_EQ(namesIn(own), std::vector<std::string>{"LEFT.TXT"});
            std::filesystem::remove_all(own);
        }
        EXPECT_TRUE(namesIn(tmp).empty());
    }
}

// A program that cannot start leaves nothing behind, nor does a run the shell never ended; a file on the
// image that is no program is not taken for one by its bare name.
TEST_F(VolumeProgram, NothingStaysWhenTheProgramFailsOrTheShellExits) {
    ASSERT_TRUE(dos::enterDirectory("A:\\").ok());
    dos::HostRun run = dos::prepareHostRun(dos::RunMode::Child, {{"B:\\TOOLS\\BAD.COM"}});
    ASSERT_EQ(run.argv.size(), 1u);
    EXPECT_NE(dos::runChild(run).valueOr(127), 0);
    dos::endHostRun(&run);
    EXPECT_TRUE(namesIn(tmp).empty());

    const testsupport::ChildResult exited = testsupport::runInChild(
        [] {
            const dos::HostRun left = dos::prepareHostRun(dos::RunMode::Child, {{"B:\\TOOLS\\PROG.COM"}});
            std::exit(left.programCopy.empty() || ::access(left.programCopy.c_str(), X_OK) != 0 ? 1 : 0);
            return 2;
        },
        tree.path(""), 30);
    ASSERT_TRUE(exited.exited);
    EXPECT_EQ(exited.code, 0);
    EXPECT_TRUE(namesIn(tmp).empty());

    dos::setCurrentDrive(1);
    ASSERT_TRUE(dos::enterDirectory("B:\\TOOLS").ok());
    // A data file's name is no program: the PATH search has it, and no copy is made.
    dos::HostRun data = dos::prepareHostRun(dos::RunMode::Child, {{"SIB.TXT"}});
    EXPECT_EQ(data.argv, std::vector<std::string>{"SIB.TXT"});
    EXPECT_TRUE(data.programCopy.empty());
    dos::endHostRun(&data);
    EXPECT_TRUE(namesIn(tmp).empty());
    // Without a copy, hostCommand has nothing on the host to run.
    EXPECT_TRUE(dos::hostCommand(dos::RunMode::Child, {{"B:\\TOOLS\\PROG.COM"}}).empty());
}

// A TMPDIR another user could change (writable by all, no sticky bit) is passed over for /tmp.
TEST_F(VolumeProgram, ATemporaryDirectoryOthersMayChangeIsNotUsed) {
    tree.makeDir("open");
    ASSERT_EQ(::chmod(tree.path("open").c_str(), 0777), 0);
    setenv("TMPDIR", tree.path("open").c_str(), 1);
    ASSERT_TRUE(dos::enterDirectory("A:\\").ok());
    dos::HostRun run = dos::prepareHostRun(dos::RunMode::Child, {{"B:\\TOOLS\\PROG.COM"}});
    ASSERT_FALSE(run.argv.empty());
    EXPECT_EQ(run.privateDirectory.rfind(realHost("/tmp") + "/kob-", 0), 0u) << run.privateDirectory;
    const std::string own = run.privateDirectory;
    dos::endHostRun(&run);
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_TRUE(namesIn(tree.path("open")).empty());
}
