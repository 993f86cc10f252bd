// Running programs: a child along the path in the DOS current directory, CTRL+C ending the child only, file words as
// host paths, the shell's names never switches, opened entries by their paths, the interpreter's quoting, exec in place.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "base/sjis.h"
#include "platform/dos/dirs.h"
#include "platform/dos/exec.h"
#include "support/child.h"
#include "support/dostree.h"

using namespace kob;

namespace {

class DosExec : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mapDrives("A=a");
        tree.makeDir("a/work");
        tree.write("a/work/readme.txt", "r");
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
