// The real program on the headless machine never hangs: input a waiting loop does not want (a key while a
// button holds a title bar) never stops the next event from coming, and no file that is not a plain file
// blocks the start. Each run must end; `timeout` turns a hang into a failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/child.h"

using kob::testsupport::makeTempDirectory;
using kob::testsupport::readFile;
using kob::testsupport::runCommand;

namespace {

const std::string kBinary = std::string(KOB_BINARY_DIR) + "/kob";
constexpr int TimedOut = 124;  // what `timeout` exits with

int runScript(const std::string& work, const std::string& script, const std::string& environment = "") {
    std::ofstream(work + "s.kob") << script;
    int status = 0;
    runCommand("cd " + work + " && KOBDAT=" + work + " KOBCFG=" + std::string(KOB_BINARY_DIR) + " KOBDRIVES=A=" +
                   work + " " + environment + " timeout 20 " + kBinary + " --headless s.kob 2>err.txt",
               status);
    return status;
}

struct Case {
    const char* what;
    const char* script;
};

// The clock's title bar is at (560, 20) on the default desktop.
const Case kCases[] = {
    {"a key while a button holds a title bar", "move 560 20\npress left\nkey RETURN\n"},
    {"keys with SHIFT and CTRL during an outline move, then the release",
     "move 560 20\npress left\nkey A SHIFT\nmove 300 200\nkey ESC CTRL\ntype abc\nrelease left\nwait 10\n"},
    {"more keys than the type-ahead buffer holds while a button is down",
     "move 560 20\npress left\ntype abcdefghijklmnopqrstuvwxyz0123456789\nmove 200 200\nrelease left\nwait 10\n"},
    {"a press and release during a keyboard move from the system menu",
     "key ESC\nwait 5\nkey M\nwait 5\nclick left 300 300\nkey RIGHT\nkey RETURN\nwait 10\n"},
};

TEST(Waiting, InputALoopDoesNotReadNeverHangsIt) {
    for (const Case& c : kCases) {
        const std::string work = makeTempDirectory("waiting");
        EXPECT_EQ(runScript(work, c.script), 0) << c.what << " (" << TimedOut << " is a hang)\n"
                                                << readFile(work + "err.txt");
    }
}

// A named pipe in the place of a file the shell reads at start-up: the open would wait for a writer.
TEST(Startup, ANamedPipeInAFilesPlaceNeverBlocksTheStart) {
    struct FileCase {
        const char* what;
        const char* fifo;         // made in the work directory
        const char* environment;  // %s: the work directory
        int status;
        const char* err;
    };
    const FileCase cases[] = {
        {"kob.dat: a start with the defaults", "kob.dat", "", 0, ""},
        {"kob.cfg", "cfg/kob.cfg", "KOBCFG=%scfg", 88, "Cannot open user configfile.\n"},
        {"a picture", "pics/dir.igd", "KOBIGD=%spics", 88, "Cannot open icon graphic data files.\n"},
    };
    for (const FileCase& c : cases) {
        const std::string work = makeTempDirectory("fifo");
        ::mkdir((work + "cfg").c_str(), 0755);
        ::mkdir((work + "pics").c_str(), 0755);
        ASSERT_EQ(::mkfifo((work + c.fifo).c_str(), 0644), 0) << c.what;
        std::string environment = c.environment;
        if (const size_t at = environment.find("%s"); at != std::string::npos) environment.replace(at, 2, work);
        EXPECT_EQ(runScript(work, "wait 10\n", environment), c.status) << c.what << " (" << TimedOut << " is a hang)";
        EXPECT_EQ(readFile(work + "err.txt"), c.err) << c.what;
    }
}

}  // namespace
