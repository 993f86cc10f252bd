// The launcher: restarting the shell after a program that took its place, the XDG directories, the
// statuses it ends with for each of the shell's exit codes, and the mark that tells the two apart, kept
// where no other user can plant it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "platform/dos/exec.h"
#include "support/child.h"
#include "support/dostree.h"

using namespace kob;

namespace {

// A stand-in for the shell next to a copy of the launcher: each run appends a line to runs.txt, and
// the script names what the n-th run does.
void installFakeShell(const testsupport::DosTree& tree, const std::string& script) {
    std::ifstream in(std::string(KOB_BINARY_DIR) + "/kob-launch", std::ios::binary);
    ASSERT_TRUE(in) << "the build puts kob-launch next to the program";
    std::ofstream(tree.path("bin/kob-launch"), std::ios::binary) << in.rdbuf();
    std::ofstream(tree.path("bin/kob")) << "#!/bin/sh\n"
                                        << "echo \"$KOBDAT|$KOBCFG|$*\" >> \"$(dirname \"$0\")/runs.txt\"\n"
                                        << "n=$(wc -l < \"$(dirname \"$0\")/runs.txt\")\n"
                                        << script;
    std::ofstream(tree.path("bin/kob.cfg")) << "[L]\r\n";
    ::chmod(tree.path("bin/kob-launch").c_str(), 0755);
    ::chmod(tree.path("bin/kob").c_str(), 0755);
}

int launch(const testsupport::DosTree& tree, const std::string& environment) {
    int status = -1;
    testsupport::runCommand("env -u KOBDAT -u KOBCFG HOME=" + tree.path("home") + " " + environment + " " +
                                tree.path("bin/kob-launch") + " -i",
                            status);
    return status;
}

}  // namespace

TEST(Launcher, RestartsAfterAProgramInPlaceAndStopsOnTheShellsCodes) {
    testsupport::DosTree tree;
    tree.makeDir("bin");
    tree.makeDir("home");
    // Runs 1 and 2: a program took the shell's place (the mark) and ended with 99 and 5; run 3: the
    // shell itself ends with 99.
    installFakeShell(tree, "if [ \"$n\" -lt 3 ]; then : > \"$KOB_EXEC_MARK\"; [ \"$n\" = 1 ] && exit 99; exit 5; fi\n"
                           "exit 99\n");
    EXPECT_EQ(launch(tree, "KOB_SHELL_CODES=1"), 99);
    std::string home = tree.path("home");
    // kob.dat's place is the shell's to choose: the launcher sets no KOBDAT.
    std::string line = "|" + home + "/.config/kob|-i\n";
    EXPECT_EQ(tree.read("bin/runs.txt"), line + line + line);
    EXPECT_EQ(tree.read("home/.config/kob/kob.cfg"), "[L]\r\n");  // the shipped default, copied once
}

// The user's own endings are a success for whoever started the launcher (a desktop menu, make); the
// shell's codes come through on request; a failure always shows.
TEST(Launcher, TakesXdgDirectoriesAndStopsOnEveryShellCode) {
    struct Case {
        const char* shell;  // the fake shell's last line
        const char* environment;
        int status;
    } cases[] = {
        {"exit 111", "", 0},
        {"exit 99", "", 0},
        {"exit 111", "KOB_SHELL_CODES=1", 111},
        {"exit 99", "KOB_SHELL_CODES=1", 99},
        {"exit 88", "", 88},
        {"exit 88", "KOB_SHELL_CODES=1", 88},
        {"exit 1", "", 1},
        {"kill -SEGV $$", "", 128 + 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shell) + " " + c.environment);
        testsupport::DosTree tree;
        tree.makeDir("bin");
        tree.makeDir("home");
        installFakeShell(tree, std::string(c.shell) + "\n");
        EXPECT_EQ(launch(tree, std::string(c.environment) + " XDG_DATA_HOME=" + tree.path("data") +
                                   " XDG_CONFIG_HOME=" + tree.path("conf")),
                  c.status);
        EXPECT_EQ(tree.read("bin/runs.txt"), "|" + tree.path("conf") + "/kob|-i\n");
    }
}

TEST(Launcher, ExecInPlaceLeavesTheMark) {
    testsupport::DosTree tree;
    std::string mark = tree.path("mark");
    auto result = testsupport::runInChild(
        [&] {
            setenv("KOB_EXEC_MARK", mark.c_str(), 1);
            return dos::execInPlace({"sh", "-c", "exit 4"}).ok() ? 0 : -1;
        },
        tree.path(""), 30);
    EXPECT_EQ(result.code, 4);
    EXPECT_TRUE(tree.exists("mark"));
    ::unlink(mark.c_str());
    result = testsupport::runInChild(
        [&] {
            setenv("KOB_EXEC_MARK", mark.c_str(), 1);
            return dos::execInPlace({"no-such-program-here"}).failed() ? 90 : 91;
        },
        tree.path(""), 30);
    EXPECT_EQ(result.code, 90);
    EXPECT_FALSE(tree.exists("mark"));  // the shell went on: no mark
}

// Where the mark is, as the shell sees it: its directory, that directory's mode and owner.
TEST(Launcher, TheMarkLivesInAPrivateDirectoryOfItsOwn) {
    testsupport::DosTree tree;
    tree.makeDir("bin");
    tree.makeDir("home");
    tree.makeDir("runtime");
    tree.makeDir("open");
    tree.makeDir("tmp");
    ::chmod(tree.path("runtime").c_str(), 0700);
    ::chmod(tree.path("open").c_str(), 0777);
    installFakeShell(tree, "d=$(dirname \"$KOB_EXEC_MARK\"); echo \"$d\" > \"$(dirname \"$0\")/mark.txt\"\n"
                           "stat -c '%a %u' \"$d\" >> \"$(dirname \"$0\")/mark.txt\"; exit 111\n");
    struct Case {
        std::string environment;
        std::string parent;  // where the private directory must be made
    };
    const Case cases[] = {
        {"XDG_RUNTIME_DIR=" + tree.path("runtime") + " TMPDIR=" + tree.path("tmp"), tree.path("runtime")},
        {"XDG_RUNTIME_DIR=" + tree.path("open") + " TMPDIR=" + tree.path("tmp"), tree.path("tmp")},
        {"XDG_RUNTIME_DIR= TMPDIR=" + tree.path("tmp"), tree.path("tmp")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(launch(tree, "KOB_SHELL_CODES=1 " + c.environment), 111) << c.environment;
        const std::string seen = tree.read("bin/mark.txt");
        const std::string directory = seen.substr(0, seen.find('\n'));
        EXPECT_EQ(directory.rfind(c.parent + "/kob.", 0), 0u) << c.environment << ": " << seen;
        EXPECT_EQ(seen.substr(seen.find('\n') + 1), "700 " + std::to_string(::getuid()) + "\n") << c.environment;
        struct stat st {};
        EXPECT_NE(::stat(directory.c_str(), &st), 0) << "the launcher removes its directory at the end";
    }
}

// A link planted in the mark's place is never followed: nothing is made where it points.
TEST(Launcher, TheMarkIsNeverMadeThroughALink) {
    testsupport::DosTree tree;
    const std::string mark = tree.path("mark");
    ASSERT_EQ(::symlink(tree.path("elsewhere").c_str(), mark.c_str()), 0);
    auto result = testsupport::runInChild(
        [&] {
            setenv("KOB_EXEC_MARK", mark.c_str(), 1);
            return dos::execInPlace({"sh", "-c", "exit 4"}).ok() ? 0 : -1;
        },
        tree.path(""), 30);
    EXPECT_EQ(result.code, 4);
    EXPECT_FALSE(tree.exists("elsewhere"));
}

// The shell runs in the background of the launcher (so that the launcher can pass signals on while it
// waits), yet gets what it would get in the foreground: the launcher's input, and SIGINT and SIGQUIT
// at their defaults unless the launcher itself was started with them ignored.
TEST(Launcher, TheShellGetsTheLaunchersInputAndSignals) {
    struct Case {
        const char* start;     // how the launcher is started
        unsigned long ignored;  // SIGINT (bit 1) and SIGQUIT (bit 2) of the shell's ignored signals
    } cases[] = {
        {"env --default-signal=INT,QUIT", 0},
        {"env --default-signal=QUIT --ignore-signal=INT", 1ul << (SIGINT - 1)},
        {"env --default-signal=INT --ignore-signal=QUIT", 1ul << (SIGQUIT - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        testsupport::DosTree tree;
        tree.makeDir("bin");
        tree.makeDir("home");
        installFakeShell(tree, "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > \"$(dirname \"$0\")/ignored.txt\"\n"
                               "cat > \"$(dirname \"$0\")/input.txt\"; exit 111\n");
        int status = -1;
        testsupport::runCommand("printf 'typed\\n' | " + std::string(c.start) + " env -u KOBDAT -u KOBCFG HOME=" +
                                    tree.path("home") + " " + tree.path("bin/kob-launch"),
                                status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(tree.read("bin/input.txt"), "typed\n");
        const unsigned long ignored = std::strtoul(tree.read("bin/ignored.txt").c_str(), nullptr, 16);
        EXPECT_EQ(ignored & ((1ul << (SIGINT - 1)) | (1ul << (SIGQUIT - 1))), c.ignored);
    }
}
