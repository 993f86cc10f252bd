// Where kob.dat lives (KOBDAT, else the XDG state directory, a relative XDG value ignored) and the one
// move of a kob.dat from the former place: alone, with the new place taken, across file systems, on a
// full disk; and the same move at the real shell's start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/desktopdir.h"
#include "core/desktopfile.h"
#include "desktop_fixture.h"
#include "platform/dos/hostio.h"
#include "support/child.h"
#include "support/shellchild.h"
#include "window/pictures.h"

using namespace kob;
using namespace kob::core;

namespace {

const char* const Variables[] = {"KOBDAT", "XDG_STATE_HOME", "XDG_DATA_HOME", "HOME"};

// The four variables as a test sets them (null: unset), and back as they were afterwards.
class Environment {
public:
    Environment() {
        for (const char* v : Variables) {
            const char* value = std::getenv(v);
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~Environment() {
        for (size_t i = 0; i < saved.size(); ++i) put(Variables[i], saved[i] ? saved[i]->c_str() : nullptr);
        resetDesktopDirectory();
    }
    static void put(const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }

private:
    std::vector<std::optional<std::string>> saved;
};

TEST(DesktopDirectory, KobdatElseTheStateDirectoryElseTheProgramsOwn) {
    const Environment restore;
    const std::string program = win::programDirectory();
    struct Row {
        const char *kobdat, *state, *data, *home;
        std::string directory, former;
    } const rows[] = {
        {"/k/dat", "/x/state", "/x/data", "/h", "/k/dat/", "/x/data/kob/"},
        {"/k/dat/", nullptr, nullptr, "/h", "/k/dat/", "/h/.local/share/kob/"},
        {nullptr, "/x/state", "/x/data", "/h", "/x/state/kob/", "/x/data/kob/"},
        {nullptr, "/x/state/", nullptr, "/h", "/x/state/kob/", "/h/.local/share/kob/"},
        {nullptr, nullptr, nullptr, "/h", "/h/.local/state/kob/", "/h/.local/share/kob/"},
        {nullptr, "", "", "/h/", "/h/.local/state/kob/", "/h/.local/share/kob/"},         // empty: unset
        {nullptr, "state", "data", "/h", "/h/.local/state/kob/", "/h/.local/share/kob/"},  // relative: ignored
        {nullptr, "./x", "../x", "/h", "/h/.local/state/kob/", "/h/.local/share/kob/"},
        {"", nullptr, nullptr, "/h", "/h/.local/state/kob/", "/h/.local/share/kob/"},      // an empty KOBDAT too
        {nullptr, nullptr, nullptr, nullptr, program, ""},                                 // no home at all
        {nullptr, "state", nullptr, "h", program, ""},                                     // nor a usable one
        {nullptr, "/x/state", nullptr, nullptr, "/x/state/kob/", ""},
    };
    for (const Row& r : rows) {
        Environment::put("KOBDAT", r.kobdat);
        Environment::put("XDG_STATE_HOME", r.state);
        Environment::put("XDG_DATA_HOME", r.data);
        Environment::put("HOME", r.home);
        SCOPED_TRACE(std::string("KOBDAT=") + (r.kobdat ? r.kobdat : "(unset)") +
                     " XDG_STATE_HOME=" + (r.state ? r.state : "(unset)") + " HOME=" + (r.home ? r.home : "(unset)"));
        EXPECT_EQ(desktopDirectory(), r.directory);
        EXPECT_EQ(desktopFilePath(), r.directory + "kob.dat");
        EXPECT_EQ(formerDesktopDirectory(), r.former);
    }
}

// What the host table does differently: the former directory on another file system, and that one full.
enum class Fault { None, OtherFileSystem, FullDisk };

int renameNoReplaceAcross(int fromDir, const char* from, int toDir, const char* to) {
    // The first rename is the one from the former directory; the copy's own rename stays in one directory.
    if (std::string(from).find("kob.dat.moving") == std::string::npos) {
        errno = EXDEV;
        return -1;
    }
    return dos::realHostIo().renameNoReplace(fromDir, from, toDir, to);
}

ssize_t writeOnAFullDisk(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

TEST(DesktopMove, MovedOnceNeverLost) {
    struct Row {
        const char* name;
        bool former, present;  // a kob.dat in the former directory, in the new one
        Fault fault;
        DesktopMove result;
    } const rows[] = {
        {"only the former one", true, false, Fault::None, DesktopMove::Moved},
        {"both", true, true, Fault::None, DesktopMove::KeptBoth},
        {"neither", false, false, Fault::None, DesktopMove::Nothing},
        {"only the new one", false, true, Fault::None, DesktopMove::Nothing},
        {"onto another file system", true, false, Fault::OtherFileSystem, DesktopMove::Moved},
        {"onto another file system, full", true, false, Fault::FullDisk, DesktopMove::Failed},
    };
    const std::string old = "former desktop\n" + std::string(40000, 'o');  // more than one chunk of the copy
    const std::string current = "current desktop\n";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string work = testsupport::makeTempDirectory("desktop-move");
        const std::string from = work + "share/kob/", to = work + "state/kob/";
        std::filesystem::create_directories(from);
        std::filesystem::create_directories(to);
        if (r.former) {
            std::ofstream(from + "kob.dat", std::ios::binary) << old;
            ::chmod((from + "kob.dat").c_str(), 0640);
        }
        if (r.present) std::ofstream(to + "kob.dat", std::ios::binary) << current;
        dos::HostIo io = dos::realHostIo();
        if (r.fault != Fault::None) io.renameNoReplace = renameNoReplaceAcross;
        if (r.fault == Fault::FullDisk) io.write = writeOnAFullDisk;
        dos::setHostIo(io);
        const DesktopMove got = moveDesktopFile(from, to);
        dos::resetHostIo();
        EXPECT_EQ(got, r.result);
        switch (r.result) {
        case DesktopMove::Moved: {
            EXPECT_EQ(testsupport::readFile(to + "kob.dat"), old);
            EXPECT_FALSE(exists(from + "kob.dat"));
            struct stat st {};
            ASSERT_EQ(::stat((to + "kob.dat").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
            break;
        }
        case DesktopMove::KeptBoth:
            EXPECT_EQ(testsupport::readFile(to + "kob.dat"), current);
            EXPECT_EQ(testsupport::readFile(from + "kob.dat"), old);
            break;
        case DesktopMove::Failed:
            EXPECT_EQ(testsupport::readFile(from + "kob.dat"), old);
            EXPECT_FALSE(exists(to + "kob.dat"));
            break;
        case DesktopMove::Nothing:
            EXPECT_EQ(exists(to + "kob.dat"), r.present);
            EXPECT_FALSE(exists(from + "kob.dat"));
            break;
        }
        EXPECT_FALSE(exists(to + "kob.dat.moving"));
    }
}

// The real shell started without KOBDAT, HOME a scratch directory. A desktop of one clock (and the viewer
// that is always opened) in a kob.dat shows whether the shell read it: the default desktop has a memory
// window too. The script ends without writing kob.dat, so what the files hold afterwards is what the
// start made of them.
TEST(DesktopMoveRun, TheShellsStartMovesTheFormerDesktopFileOnce) {
    kob::testing::DesktopImage clockOnly;
    clockOnly.count(1).record(win::WindowType::Clock, 536, 32, 96, 16, CommonPartBytes);
    const std::string image(clockOnly.bytes.begin(), clockOnly.bytes.end());
    kob::testing::DesktopImage memoryOnly;
    memoryOnly.count(1).record(win::WindowType::Memory, 472, 80, 160, 16, CommonPartBytes);
    const std::string other(memoryOnly.bytes.begin(), memoryOnly.bytes.end());
    struct Row {
        const char* name;
        const char* stateHome;   // XDG_STATE_HOME, relative to the scratch directory when it has no "/"
        bool former, present;    // kob.dat in ~/.local/share/kob (the clock), in the state directory (the memory)
        bool blockState;         // ~/.local/state is a plain file: no state directory can be made
        bool clockShown;         // the desktop came from the former file
        const char* stateDir;    // where kob.dat is to be afterwards, relative to the scratch directory
        bool formerStays;
    } const rows[] = {
        {"moved", nullptr, true, false, false, true, "home/.local/state/kob/", false},
        {"moved, a relative XDG_STATE_HOME ignored", "xstate", true, false, false, true, "home/.local/state/kob/", false},
        {"moved to an absolute XDG_STATE_HOME", "/xstate", true, false, false, true, "xstate/kob/", false},
        {"both present: the new one is used, the former one left", nullptr, true, true, false, false,
         "home/.local/state/kob/", true},
        {"no state directory can be made: the former one is used where it is", nullptr, true, false, true, true,
         nullptr, true},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::ShellChild shell;
        shell.dir = testsupport::makeTempDirectory("desktop-move-run");
        shell.disk = shell.dir + "disk/";
        std::filesystem::create_directories(shell.disk);
        const std::string home = shell.dir + "home/";
        const std::string former = home + ".local/share/kob/";
        std::filesystem::create_directories(former);
        if (r.former) std::ofstream(former + "kob.dat", std::ios::binary) << image;
        if (r.present) {
            std::filesystem::create_directories(home + ".local/state/kob");
            std::ofstream(home + ".local/state/kob/kob.dat", std::ios::binary) << other;
        }
        if (r.blockState) std::ofstream(home + ".local/state") << "not a directory";
        std::string stateHome;
        if (r.stateHome) stateHome = r.stateHome[0] == '/' ? shell.dir + (r.stateHome + 1) : std::string(r.stateHome);
        shell.environment = {"HOME=" + home, "XDG_DATA_HOME=", "XDG_STATE_HOME=" + stateHome};
        shell.prepare = [] { unsetenv("KOBDAT"); };
        const std::string shot = std::string(KOB_BINARY_DIR) + "/core_desktopmove" + std::to_string(n++);
        const std::string script = shell.dir + "s.kob";
        std::ofstream(script) << "wait 20\nsnap " << shot << "\n";
        const testsupport::ChildResult result = testsupport::runShellScript(shell, script);
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.code, 0) << result.err;
        const std::string shown = testsupport::readFile(shot + ".txt");
        EXPECT_EQ(shown.find("dclock") != std::string::npos, r.clockShown) << shown;
        EXPECT_EQ(shown.find("memory") != std::string::npos, !r.clockShown) << shown;
        if (r.stateDir) {
            const std::string dir = shell.dir + r.stateDir;
            EXPECT_EQ(testsupport::readFile(dir + "kob.dat"), r.present ? other : image);
            struct stat st {};
            ASSERT_EQ(::stat(dir.c_str(), &st), 0);
            if (!r.present) {
                EXPECT_EQ(st.st_mode & 0777, 0700u);  // made by the shell, as the XDG rules ask
            }
        } else {
            EXPECT_NE(result.err.find("kob: cannot move " + former + "kob.dat"), std::string::npos) << result.err;
        }
        EXPECT_EQ(exists(former + "kob.dat"), r.formerStays);
        if (r.formerStays) {
            EXPECT_EQ(testsupport::readFile(former + "kob.dat"), image);
        }
        EXPECT_FALSE(exists(shell.disk + "xstate"));  // a relative XDG_STATE_HOME made nothing where the shell runs
    }
}

}  // namespace
