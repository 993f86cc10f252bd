// Waiting loops of the real program on the headless machine: input a loop does not want (a key while a
// button holds a title bar, a press while the keyboard moves a window) never stops the next event from
// coming. Each script must end; `timeout` turns a hang into a failure.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/child.h"

using kob::testsupport::makeTempDirectory;
using kob::testsupport::readFile;
using kob::testsupport::runCommand;

namespace {

const std::string kBinary = std::string(KOB_BINARY_DIR) + "/kob";
constexpr int TimedOut = 124;  // what `timeout` exits with

int runScript(const std::string& work, const std::string& script) {
    std::ofstream(work + "s.kob") << script;
    int status = 0;
    runCommand("cd " + work + " && KOBDAT=" + work + " KOBCFG=" + std::string(KOB_BINARY_DIR) + " KOBDRIVES=A=" +
                   work + " timeout 20 " + kBinary + " --headless s.kob 2>err.txt",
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

}  // namespace
