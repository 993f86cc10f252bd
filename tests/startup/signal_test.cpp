// SIGTERM, SIGHUP and SIGINT end the real program promptly from any state (the desktop, a menu, a dialog,
// an outline move, a long copy or move, which gives up first), with the desktop file written as "end"
// writes it and 128 + the signal as the exit status; on the headless machine and in the SDL window under
// a private Xvfb.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/hostio.h"
#include "support/child.h"
#include "support/shellchild.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

using namespace kob;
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

// ---- a signal in the middle of a long copy ----

// In the child: the signal comes from outside while data goes into a temporary copy ("TMP" + number +
// ".$$$") in this directory of drive A:, once.
struct Trigger {
    const char* directory = "";
    int signal = 0;
    bool raised = false;
};
Trigger g_trigger;

bool isTemporaryName(const std::string& name) {
    return name.size() > 7 && name.compare(0, 3, "TMP") == 0 && name.compare(name.size() - 4, 4, ".$$$") == 0;
}

void signalWhenTemporaryIn(int fd) {
    if (g_trigger.raised) return;
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target);
    if (n <= 0) return;
    const std::filesystem::path written(std::string(target, static_cast<size_t>(n)));
    const std::string directory = written.parent_path().string();
    const std::string wanted = std::string("/disk/") + g_trigger.directory;
    if (!isTemporaryName(written.filename().string()) || directory.size() < wanted.size() ||
        directory.compare(directory.size() - wanted.size(), wanted.size(), wanted) != 0)
        return;
    g_trigger.raised = true;
    std::raise(g_trigger.signal);
}

ssize_t writeThenSignal(int fd, const void* buffer, size_t count) {
    const ssize_t put = dos::realHostIo().write(fd, buffer, count);
    signalWhenTemporaryIn(fd);
    return put;
}

ssize_t copyThenSignal(int from, int to, size_t count) {
    const ssize_t put = dos::realHostIo().copyRange(from, to, count);
    signalWhenTemporaryIn(to);
    return put;
}

std::string pattern(size_t bytes, unsigned seed) {
    std::string data(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>((i * 131 + i / 4096 + seed) & 0xFF);
    return data;
}

struct SourceFile {
    const char* path;  // below A:\ (and below A:\DEST for its copy)
    std::string data;
};

std::vector<std::string> temporaryFilesBelow(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (isTemporaryName(entry.path().filename().string())) found.push_back(entry.path().string());
    return found;
}

struct LongCopyCase {
    const char* what;
    int signal;
    char command;         // the File menu's Copy or Move
    const char* trigger;  // the destination directory whose file copy the signal comes into
    const char* hit;      // that file, below A:\ (its copy must not be there)
};

const LongCopyCase kLongCopies[] = {
    {"a copy, into the big file", SIGTERM, 'C', "DEST", "BIG.DAT"},
    {"a copy, into the tree", SIGINT, 'C', "DEST/TREE/SUB", "TREE/SUB/BIG2.DAT"},
    {"a move, into the big file", SIGINT, 'M', "DEST", "BIG.DAT"},
    {"a move, into the tree", SIGHUP, 'M', "DEST/TREE/SUB", "TREE/SUB/BIG2.DAT"},
};

// The copy the signal came into gives up (no temporary file, no partial destination), the operation stops
// as if abandoned (a move deletes no source whose copy is not complete), and then the shell ends as for
// any signal: 128 + its number, the desktop file written.
TEST(Signals, DuringALongCopyOrMoveTheOperationGivesUpFirst) {
    const std::vector<SourceFile> sources = {
        {"BIG.DAT", pattern(6 * 1024 * 1024 + 123, 1)},
        {"TREE/A.TXT", "a small file"},
        {"TREE/SUB/BIG2.DAT", pattern(3 * 1024 * 1024 + 45, 2)},
        {"TREE/SUB/C.TXT", "another small file"},
    };
    for (const LongCopyCase& c : kLongCopies) {
        const std::string dir = makeTempDirectory("signal-copy");
        const std::string disk = dir + "disk/";
        std::filesystem::create_directories(disk + "TREE/SUB");
        for (const SourceFile& f : sources) std::ofstream(disk + f.path, std::ios::binary) << f.data;
        const std::string script = dir + "s.kob";
        std::ofstream(script) << "wait 20\n"
                              << "key F\nkey V\nwait 5\n"  // reV mark: every entry marked
                              << "key F\nkey " << c.command << "\ntype a:\\dest\nkey RETURN\n"
                              << "wait 20\nsnap " << dir << "after\nwait 20\n";
        ShellChild shell;
        shell.dir = dir;
        shell.disk = disk;
        shell.prepare = [&] {
            for (int s : {SIGTERM, SIGHUP, SIGINT}) std::signal(s, SIG_DFL);
            g_trigger = {.directory = c.trigger, .signal = c.signal};
            dos::HostIo io = dos::realHostIo();
            io.write = writeThenSignal;
            io.copyRange = copyThenSignal;
            dos::setHostIo(io);
        };
        const ChildResult result = runShellScript(shell, script);

        ASSERT_TRUE(result.exited) << c.what << ": killed by signal " << result.signal;
        EXPECT_EQ(result.code, 128 + c.signal) << c.what << "\n" << result.err << readFile(dir + "after.txt");
        EXPECT_EQ(temporaryFilesBelow(dir), std::vector<std::string>{}) << c.what;
        EXPECT_FALSE(exists(disk + "DEST/" + c.hit)) << c.what << ": the copy the signal came into went on";
        for (const SourceFile& f : sources) {
            const std::string source = disk + f.path, copy = disk + "DEST/" + f.path;
            const bool copied = exists(copy) && readFile(copy) == f.data;
            EXPECT_TRUE(!exists(copy) || copied) << c.what << ": a partial " << copy;
            const bool sourceKept = exists(source) && readFile(source) == f.data;
            if (c.command == 'C' || f.path == std::string(c.hit))
                EXPECT_TRUE(sourceKept) << c.what << ": " << f.path;
            else
                EXPECT_TRUE(sourceKept || (!exists(source) && copied)) << c.what << ": " << f.path << " lost";
        }
        EXPECT_GE(desktopWindows(dir + "kob.dat"), 2) << c.what;
        std::filesystem::remove_all(dir);
    }
}

// Through the launcher (the installed `kob`): a signal sent to it reaches the program at once, and the
// launcher ends with the program's status. One sent to the whole group, as CTRL+C in a terminal sends
// it, reaches the program twice, straight and passed on, and still ends it in order.
TEST(Signals, ThroughTheLauncherReachTheProgramAtOnce) {
    const struct {
        const char* how;
        int signal;
        bool toGroup;
    } cases[] = {
        {"SIGTERM to the launcher", SIGTERM, false},
        {"SIGHUP to the launcher", SIGHUP, false},
        {"SIGINT to the launcher", SIGINT, false},
        {"SIGINT to the group", SIGINT, true},
        {"SIGTERM to the group", SIGTERM, true},
    };
    const std::string launcher = std::string(KOB_BINARY_DIR) + "/kob-launch";
    for (const auto& c : cases) {
        const std::string work = makeTempDirectory("signal-launcher");
        std::ofstream(work + "s.kob") << "wait 10\nsnap ready\nwait 8640000\n";
        RunningChild child = startChild(
            [&] {
                ::setpgid(0, 0);  // a group of its own, as a terminal's job
                setEnvironment(work);
                execl(launcher.c_str(), launcher.c_str(), "--headless", "s.kob", static_cast<char*>(nullptr));
                return 127;
            },
            work, 60);
        ASSERT_TRUE(waitForFile(work + "ready.txt", 30000)) << c.how;
        const std::string children =
            readFile("/proc/" + std::to_string(child.pid) + "/task/" + std::to_string(child.pid) + "/children");
        const pid_t program = static_cast<pid_t>(std::atoi(children.c_str()));
        ASSERT_GT(program, 0) << c.how << ": the launcher runs the program as its child";
        ::kill(c.toGroup ? -child.pid : child.pid, c.signal);
        const ChildResult result = waitChild(child);
        ASSERT_TRUE(result.exited) << c.how << ": the launcher was killed by signal " << result.signal;
        EXPECT_EQ(result.code, 128 + c.signal) << c.how << "\n" << result.err;
        EXPECT_NE(::kill(program, 0), 0) << c.how << ": the program outlived the launcher";
        // Ended in order, not by a second signal: the desktop file written as "end" writes it.
        EXPECT_GE(desktopWindows(work + "kob.dat"), 2) << c.how;
    }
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
