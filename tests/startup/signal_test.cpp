// SIGTERM, SIGHUP and SIGINT end the real program promptly from any state (the desktop, a menu, a dialog,
// an outline move), with the desktop file written as "end" writes it and 128 + the signal as the exit
// status; on the headless machine and in the SDL window under a private Xvfb.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/child.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

using namespace kob::testsupport;

namespace {

const std::string kBinary = std::string(KOB_BINARY_DIR) + "/kob";
constexpr size_t DesktopHeaderBytes = 154;
constexpr size_t DesktopCountAt = 104;  // the header's count of window records

// The number of window records of a desktop file as "end" writes it (its whole header and a record each),
// or -1 when there is no such file.
int desktopWindows(const std::string& path) {
    const std::string data = readFile(path);
    if (data.size() <= DesktopHeaderBytes) return -1;
    return static_cast<uint8_t>(data[DesktopCountAt]) | (static_cast<uint8_t>(data[DesktopCountAt + 1]) << 8);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Waits (bounded) until the file appears.
bool waitForFile(const std::string& path, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (exists(path)) return true;
        ::usleep(20000);
    }
    return exists(path);
}

// The child's environment, and the three signals at their defaults whatever the test run inherited (a
// background job starts with SIGINT ignored, and an ignored signal stays ignored in the shell).
void setEnvironment(const std::string& work) {
    for (int s : {SIGTERM, SIGHUP, SIGINT}) std::signal(s, SIG_DFL);
    setenv("KOBDAT", work.c_str(), 1);
    setenv("KOBCFG", KOB_BINARY_DIR, 1);
    setenv("KOBDRIVES", ("A=" + work).c_str(), 1);
}

struct Case {
    const char* state;
    const char* script;  // brings the shell into the state
    int signal;
};

// A day of virtual time after the snapshot keeps the program waiting in that state for minutes.
const Case kCases[] = {
    {"on the desktop", "", SIGTERM},
    {"with the system menu open", "key ESC\nwait 10\n", SIGHUP},
    {"with the quit dialog open", "key ESC\nwait 10\nkey Q\nwait 10\n", SIGINT},
    {"during an outline move", "move 560 20\npress left\nmove 300 200\nwait 10\n", SIGTERM},
};

TEST(Signals, EndTheHeadlessShellFromAnyStateWritingTheDesktop) {
    for (const Case& c : kCases) {
        const std::string work = makeTempDirectory("signal");
        std::ofstream(work + "s.kob") << "wait 10\n" << c.script << "snap ready\nwait 8640000\n";
        RunningChild child = startChild(
            [&] {
                setEnvironment(work);
                execl(kBinary.c_str(), kBinary.c_str(), "--headless", "s.kob", static_cast<char*>(nullptr));
                return 127;
            },
            work, 60);
        ASSERT_TRUE(waitForFile(work + "ready.txt", 30000)) << c.state;
        ::kill(child.pid, c.signal);
        const ChildResult result = waitChild(child);
        ASSERT_TRUE(result.exited) << c.state << ": killed by signal " << result.signal;
        EXPECT_EQ(result.code, 128 + c.signal) << c.state << "\n" << result.err;
        // The default desktop's windows (the memory window, the clock and a viewer) recorded behind the header.
        EXPECT_GE(desktopWindows(work + "kob.dat"), 2) << c.state;
    }
}

// The script's own signal command, even as its last line, ends the run as a signal from outside does.
TEST(Signals, TheScriptsSignalCommandActsBeforeTheNextCommand) {
    const std::string work = makeTempDirectory("signal-command");
    std::ofstream(work + "s.kob") << "wait 10\nkey ESC\nwait 10\nsignal HUP\n";
    const ChildResult result = runInChild(
        [&] {
            setEnvironment(work);
            execl(kBinary.c_str(), kBinary.c_str(), "--headless", "s.kob", static_cast<char*>(nullptr));
            return 127;
        },
        work, 60);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.code, 128 + SIGHUP) << result.err;
    EXPECT_GE(desktopWindows(work + "kob.dat"), 2);
}

// A second signal does not wait for the orderly end: the process ends by it at once.
TEST(Signals, ASecondSignalEndsAtOnce) {
    const std::string work = makeTempDirectory("signal-twice");
    std::ofstream(work + "s.kob") << "wait 10\nsnap ready\nwait 8640000\n";
    RunningChild child = startChild(
        [&] {
            setEnvironment(work);
            execl(kBinary.c_str(), kBinary.c_str(), "--headless", "s.kob", static_cast<char*>(nullptr));
            return 127;
        },
        work, 60);
    ASSERT_TRUE(waitForFile(work + "ready.txt", 30000));
    ::kill(child.pid, SIGSTOP);  // held still, so the second comes before the program can act on the first
    ::kill(child.pid, SIGTERM);
    ::kill(child.pid, SIGINT);
    ::kill(child.pid, SIGCONT);
    const ChildResult result = waitChild(child);
    EXPECT_FALSE(result.exited) << "exit code " << result.code;
    EXPECT_TRUE(result.signal == SIGTERM || result.signal == SIGINT) << result.signal;
}

class SdlSignals : public XWindowTest {};

// In the window, the open system menu no longer keeps SIGTERM waiting.
TEST_F(SdlSignals, SigtermWithAMenuOpenEndsAndWritesTheDesktop) {
    ASSERT_TRUE(haveProgram("xdotool")) << "xdotool is not installed (make test-deps installs it)";
    std::string error;
    ASSERT_TRUE(startXvfb(server_, 30000, error)) << error;
    const std::string work = makeTempDirectory("signal-sdl");
    child_ = startChild(
        [&] {
            setenv("DISPLAY", server_.name().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setEnvironment(work);
            execl(kBinary.c_str(), kBinary.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        work, 120);
    std::string id = x("xdotool search --sync --onlyvisible --name '^Kob$'");
    id = id.substr(0, id.find('\n'));
    x("xdotool sleep 1 windowfocus " + id + " key Escape sleep 0.5");
    ::kill(child_.pid, SIGTERM);
    const ChildResult result = waitChild(child_);
    child_.pid = -1;
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.code, 128 + SIGTERM) << result.err;
    EXPECT_GE(desktopWindows(work + "kob.dat"), 2);
}

}  // namespace
