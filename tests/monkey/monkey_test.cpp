// The monkey run: seeded random scripts for the headless machine (keys with and without SHIFT and CTRL, also
// while a button is held; clicks, double clicks, drags, typed text, waits, jumps of the time of day, signals,
// now and then a small far heap) over a scratch drive map with hostile file names, a missing and a
// read-only drive. Runs are chained: each restores the desktop the one before saved. After every run: no
// crash, no sanitizer report, no hang, the programs beside the drives unchanged, no hostile file name run as a command, and a sound window tree (the program's own
// check at the end of a headless run, exit 3). KOB_MONKEY_COMMANDS sets the number of commands (10000000
// for the long run), KOB_MONKEY_SEED the first chain's seed, KOB_MONKEY_JOBS the runs side by side.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"

namespace {

const std::string kBinary = std::string(KOB_BINARY_DIR) + "/kob";

constexpr long DefaultCommands = 50000;  // in CI, counted in runs that went to the end of their script
constexpr uint64_t DefaultSeed = 20261220;
constexpr int RunsPerChain = 5;
constexpr int CommandsPerRun = 500;
constexpr int HangSeconds = 60;  // a run takes well under a second; this only tells a hang

// The exit statuses a run may end with: the script ran out (0), "end" (111), "change" (99), a signal (128 +
// SIGHUP, SIGINT, SIGTERM); and 88 only when the run had a small far heap (start-up may then fail).
constexpr int ExitScriptEnd = 0, ExitChange = 99, ExitEnd = 111, ExitStartupFailed = 88, ExitTreeFault = 3;

// SplitMix64: the same numbers from a seed on every machine and library.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool percent(int p) { return below(100) < p; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) { return items[below(static_cast<int>(N))]; }
};

uint64_t runSeed(uint64_t chainSeed, int run) { return Random{chainSeed * 1000003ull + static_cast<uint64_t>(run)}.next(); }

// ---- the scratch drive map ------------------------------------------------------------------------------

const char* const kHostileNames[] = {
    "a b.txt", ".hidden", "-rf", "$(touch PWNED).TXT", "`touch PWNED`", "quote'\"name", "semi;colon&amp",
    "new\nline", "tab\tname", "ファイル.txt", "日本語の長いファイル名です.text", "\xff\xfe\xfd.bin", "FOO~1.TXT",
    "foo.txt", "FOO.TXT", "Foo.Txt", "con", "nul.txt", "*", "?", "a\\b", "...", "..x", "x.", "trailing ",
    " leading", "very long name that goes on and on well past any eight dot three name ever made.extension",
    "README", "readme.txt", "MAKEFILE", "a.b.c.d", "%PATH%", "100%", "~", "~1", "=equals", "[bracket]",
    // Programs to open whose names a shell would read as commands: each would run the trap P.
    "p&&q.bat", "$(p).com", "`p`.exe", "%path%.exe", "-rf.bat",
};

struct Scratch {
    std::string root;      // with a trailing slash
    std::string driveMap;  // KOBDRIVES
    std::string start;     // the host directory the shell starts in

    static std::string makeHostileTree(const std::string& root) {
        const std::string a = root + "a/";
        ::mkdir(a.c_str(), 0755);
        for (const char* name : kHostileNames) std::ofstream(a + name) << "content of " << name << "\n";
        // Directories nested deeper than a DOS path may name, with spaces and look-alike names.
        std::string deep = a;
        for (int i = 0; i < 12; ++i) {
            deep += "level " + std::to_string(i) + " directory/";
            ::mkdir(deep.c_str(), 0755);
            std::ofstream(deep + "file" + std::to_string(i) + ".txt") << i;
        }
        ::mkdir((a + "many").c_str(), 0755);
        for (int i = 0; i < 300; ++i) std::ofstream(a + "many/long file name number " + std::to_string(i) + ".dat") << i;
        // Things that are not plain files: a named pipe (must never block), a loop and a dangling link.
        ::mkfifo((a + "pipe").c_str(), 0644);
        ::symlink(".", (a + "loop").c_str());
        ::symlink("no-such-target", (a + "dangling").c_str());
        // A link out of the drive, to a decoy beside it (never to the host's root: the shell may enter a
        // linked directory and work in it, as a user could).
        ::mkdir((root + "outside").c_str(), 0755);
        std::ofstream(root + "outside/DECOY.TXT") << "decoy";
        ::symlink("../outside", (a + "up and out").c_str());
        return a;
    }

    void remove() const {
        ::chmod((root + "c").c_str(), 0755);  // writable again, so that it can go
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static Scratch make() {
        Scratch s;
        s.root = kob::testsupport::makeTempDirectory("monkey-drives");
        s.start = makeHostileTree(s.root);
        // C: read-only (only by its permission bits when the tests run as root).
        const std::string c = s.root + "c/";
        ::mkdir(c.c_str(), 0755);
        for (const char* name : {"READ.ME", "locked file.txt", "SUB"}) std::ofstream(c + name) << name;
        for (const char* name : {"READ.ME", "locked file.txt", "SUB"}) ::chmod((c + name).c_str(), 0444);
        ::chmod(c.c_str(), 0555);
        // The only programs on the PATH: harmless ones, whatever the monkey types as a command.
        ::mkdir((s.root + "bin").c_str(), 0755);
        ::symlink("/bin/true", (s.root + "bin/true").c_str());
        ::symlink("/bin/echo", (s.root + "bin/echo").c_str());
        // A trap no script can type (there is no P among its keys and texts): run, it leaves PWNED.
        std::ofstream(s.root + "bin/P") << "#!/bin/sh\n: > '" << s.root << "PWNED'\n";
        ::chmod((s.root + "bin/P").c_str(), 0755);
        // B: a drive whose directory is missing, like an empty floppy drive.
        s.driveMap = "A=" + s.root + "a;B=" + s.root + "missing;C=" + s.root + "c";
        return s;
    }
};

// Every entry below the root with its type, mode, size, modification time and (for small files) content;
// links are not followed.
void listTree(const std::string& dir, const std::string& relative, std::vector<std::string>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::ostringstream line;
        line << relative << "/" << name << " " << std::oct << st.st_mode << std::dec << " " << st.st_size << " "
             << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode) && st.st_size < 4096) line << " " << kob::testsupport::readFile(path);
        out.push_back(line.str());
        if (S_ISDIR(st.st_mode)) listTree(path, relative + "/" + name, out);
    }
}

std::string snapshot(const std::string& root) {
    std::vector<std::string> lines;
    listTree(root, "", lines);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// What no run may change now that the viewer's File menu may copy, move, rename and delete on the drives:
// the programs outside every drive, and no file made by a hostile name run as a command.
std::string guarded(const Scratch& scratch) {
    std::string all = snapshot(scratch.root + "bin");
    std::vector<std::string> lines;
    listTree(scratch.root, "", lines);
    for (const std::string& l : lines)
        if (l.find("/PWNED ") != std::string::npos) all += "a hostile name ran: " + l + "\n";
    return all;
}

// ---- the scripts ----------------------------------------------------------------------------------------

const char* const kKeys[] = {"ESC", "ESC", "ESC", "RETURN", "RETURN", "SPACE", "TAB", "BS", "UP", "DOWN", "LEFT",
                             "RIGHT", "ROLLUP", "ROLLDOWN", "INS", "DEL", "HOME", "HELP", "XFER", "NFER", "STOP",
                             "COPY", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "Q", "Y", "N",
                             "M", "S", "C", "X", "R", "A", "O", "Z", "0", "1", "9"};
const char* const kTexts[] = {"abc", "*.*", "a:\\", "..", "ファイル", "$(ls)", "con", "a  b", "~1", "\\\\", "%PATH%",
                              "very long typed text that is longer than any field", "fw", "close 2", "dclock"};

// A point: mostly where windows have their title bars, frames, boxes and buttons, else anywhere.
void point(Random& r, int& x, int& y) {
    switch (r.below(5)) {
    case 0: x = r.below(640); y = r.below(48); break;            // title bars and menus at the top
    case 1: x = 540 + r.below(100); y = r.below(120); break;      // the clock's corner and its boxes
    case 2: x = r.below(320); y = r.below(200); break;            // the memory window and what opens over it
    case 3: x = 100 + r.below(440); y = 100 + r.below(200); break;  // dialogs in the middle
    default: x = r.below(640); y = r.below(400); break;
    }
}

std::string key(Random& r) {
    std::string line = std::string("key ") + r.pick(kKeys);
    if (r.percent(20)) line += " SHIFT";
    if (r.percent(15)) line += " CTRL";
    return line + "\n";
}

std::string makeScript(Random& r, int commands, bool endBySignal) {
    std::string s;
    bool held = false;
    const char* heldButton = "left";
    for (int i = 0; i < commands; ++i) {
        int x, y;
        const int kind = r.below(100);
        if (kind < 30) {
            s += key(r);
        } else if (kind < 38) {
            s += std::string("type ") + r.pick(kTexts) + "\n";
        } else if (kind < 50) {
            point(r, x, y);
            s += std::string(r.percent(80) ? "click " : "dclick ") + (r.percent(80) ? "left " : "right ") +
                 std::to_string(x) + " " + std::to_string(y) + "\n";
        } else if (kind < 62) {
            point(r, x, y);
            s += "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
        } else if (kind < 72) {
            // A drag: press, some moves and keys while the button is down, release.
            if (!held) {
                heldButton = r.percent(85) ? "left" : "right";
                s += std::string("press ") + heldButton + "\n";
                held = true;
            } else {
                s += std::string("release ") + heldButton + "\n";
                held = false;
            }
        } else if (kind < 90) {
            s += "wait " + std::to_string(r.percent(90) ? r.below(30) : r.below(500)) + "\n";
        } else if (kind < 96) {
            s += key(r);
            s += key(r);
        } else if (kind < 99) {
            char t[16];
            std::snprintf(t, sizeof t, "%02d:%02d:%02d", r.below(24), r.below(60), r.below(60));
            s += std::string("time ") + t + "\n";
        } else if (r.percent(2)) {
            // HUP and INT only: a run that ends with 129 or 130 is known to have stopped before its end.
            s += r.percent(50) ? "signal HUP\n" : "signal INT\n";
        } else {
            s += "wait 1\n";
        }
    }
    if (held) s += std::string("release ") + heldButton + "\n";
    s += "wait 10\n";
    if (endBySignal) s += "signal TERM\nwait 10\n";  // the desktop is written for the next run of the chain
    return s;
}

// ---- one run --------------------------------------------------------------------------------------------

struct RunResult {
    bool exited = false;
    int code = -1;
    int signal = 0;
    bool hang = false;
    std::string err;
};

RunResult runOnce(const Scratch& scratch, const std::string& work, const std::string& scriptPath, long heap) {
    std::vector<std::string> env = {"KOBDAT=" + work, "KOBCFG=" + work, "KOBIGD=" + std::string(KOB_BINARY_DIR),
                                    "KOBDRIVES=" + scratch.driveMap, "PATH=" + scratch.root + "bin", "COMSPEC=/bin/sh",
                                    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86",
                                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=87"};
    if (heap > 0) env.push_back("KOBHEAP=" + std::to_string(heap));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string errPath = work + "err.txt";
    std::string binary = kBinary, flag = "--headless", script = scriptPath;
    char* argv[] = {binary.data(), flag.data(), script.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, scratch.start.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Whatever this test inherited (a background job ignores SIGINT), the shell starts with the defaults.
    sigset_t all;
    sigemptyset(&all);
    for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&all, s);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    RunResult result;
    const int rc = posix_spawn(&pid, kBinary.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = "cannot start the program";
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(HangSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.hang = true;
            break;
        }
        ::usleep(2000);
    }
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.err = kob::testsupport::readFile(errPath);
    return result;
}

// ---- the whole run --------------------------------------------------------------------------------------

const char* const kMonkeyConfig =
    "Harmless programs only.\r\n[L]\r\n.txt= &true\r\n.dat= &true\r\nmakefile= &true\r\n[M]\r\nAll files= *.*\r\n"
    "Text= *.txt *.dat\r\n[R]\r\nTrue= &true\r\nEcho= &echo $\r\n";

struct Totals {
    std::mutex lock;
    long runs = 0, commands = 0, completed = 0, crashes = 0, hangs = 0, treeFaults = 0, sanitizerReports = 0, scratchChanges = 0;
    std::map<std::string, long> endings;  // exit codes and signals seen
    std::vector<std::string> failures;    // "chain SEED run N: what", replayable
};

bool hasSanitizerReport(const std::string& err) {
    return err.find("ERROR: AddressSanitizer") != std::string::npos ||
           err.find("ERROR: LeakSanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos ||
           err.find("UndefinedBehaviorSanitizer") != std::string::npos;
}

// Runs one chain of `runs` runs from its seed, each restoring the desktop the one before saved; it stops at
// the first failing run.
void runChain(uint64_t chainSeed, int runs, Totals& totals) {
    const Scratch scratch = Scratch::make();  // one a chain: its runs may change the drives
    const std::string before = guarded(scratch);
    const std::string work = kob::testsupport::makeTempDirectory("monkey-chain");
    std::ofstream(work + "kob.cfg", std::ios::binary) << kMonkeyConfig;
    for (int run = 0; run < runs; ++run) {
        Random r{runSeed(chainSeed, run)};
        const long heap = r.percent(6) ? 40000 + r.below(400000) : 0;
        const bool endBySignal = r.percent(75);
        const std::string script = makeScript(r, CommandsPerRun, endBySignal);
        const std::string scriptPath = work + "run" + std::to_string(run) + ".kob";
        std::ofstream(scriptPath) << script;
        std::ofstream(work + "run" + std::to_string(run) + ".env") << "KOBHEAP=" << heap << "\n";
        const RunResult result = runOnce(scratch, work, scriptPath, heap);

        std::string fault;
        const bool sanitizer = hasSanitizerReport(result.err);
        const bool tree = result.exited && result.code == ExitTreeFault;
        const int c = result.code;
        const bool expected = result.exited && (c == ExitScriptEnd || c == ExitEnd || c == ExitChange ||
                                                c == 128 + SIGTERM || c == 128 + SIGHUP || c == 128 + SIGINT ||
                                                (c == ExitStartupFailed && heap > 0));
        if (result.hang) fault = "hang";
        else if (sanitizer) fault = "sanitizer report";
        else if (tree) fault = "window tree fault";
        else if (!expected) fault = result.exited ? "exit code " + std::to_string(c) : "killed by signal " + std::to_string(result.signal);
        const bool scratchChanged = guarded(scratch) != before;
        if (scratchChanged)
            fault += fault.empty() ? "guarded files changed or a hostile name ran" : ", guarded files changed or a hostile name ran";

        std::lock_guard<std::mutex> guard(totals.lock);
        ++totals.runs;
        totals.commands += CommandsPerRun;
        // Runs that ended by their script (0) or by its closing SIGTERM (143) ran every command; the others
        // (a quit, a signal on the way) stopped somewhere before, and are not counted here.
        if (result.exited && (c == ExitScriptEnd || c == 128 + SIGTERM)) totals.completed += CommandsPerRun;
        totals.endings[result.hang ? "hang" : result.exited ? std::to_string(c) : "signal " + std::to_string(result.signal)]++;
        if (result.hang) ++totals.hangs;
        else if (sanitizer) ++totals.sanitizerReports;
        else if (tree) ++totals.treeFaults;
        else if (!expected) ++totals.crashes;
        if (scratchChanged) ++totals.scratchChanges;
        if (!fault.empty()) {
            totals.failures.push_back("chain " + std::to_string(chainSeed) + " run " + std::to_string(run) + ": " + fault +
                                      " (script " + scriptPath + ")\n" + result.err.substr(0, 2000));
            return;  // kept for a look; the chain's later runs would start from a state nobody can replay
        }
    }
    scratch.remove();
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
}

long fromEnvironment(const char* name, long fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    return end && *end == '\0' && n > 0 ? n : fallback;
}

void report(const Totals& t, uint64_t firstSeed, long chains) {
    std::printf("monkey: %ld runs, %ld commands given, %ld of them in runs that went to their end, chain seeds %llu..%llu (%d runs each)\n",
                t.runs, t.commands, t.completed,
                static_cast<unsigned long long>(firstSeed), static_cast<unsigned long long>(firstSeed + chains - 1),
                RunsPerChain);
    std::printf("monkey: endings seen:");
    for (const auto& [ending, count] : t.endings) std::printf(" %s x%ld", ending.c_str(), count);
    std::printf("\nmonkey: crashes %ld, hangs %ld, tree faults %ld, sanitizer reports %ld, guarded-file faults %ld\n",
                t.crashes, t.hangs, t.treeFaults, t.sanitizerReports, t.scratchChanges);
    for (const std::string& f : t.failures) std::printf("monkey: FAILED %s\n", f.c_str());
    std::fflush(stdout);
}

// Chains that once failed, replayed up to the run that failed. The seeds mean these runs only while the
// script generator above stays as it is.
struct Replayed {
    uint64_t chainSeed;
    int runs;
    const char* fault;
};
const Replayed kReplayed[] = {
    {342, 4, "a start-up that failed for a far heap of 41,140 bytes (exit 88) was taken for a window-tree fault"},
};

TEST(Monkey, ReplayedSeedsOfFaultsOnceFound) {
    for (const Replayed& r : kReplayed) {
        Totals totals;
        runChain(r.chainSeed, r.runs, totals);
        EXPECT_EQ(totals.runs, r.runs) << r.fault;
        EXPECT_TRUE(totals.failures.empty()) << r.fault << "\n" << (totals.failures.empty() ? "" : totals.failures[0]);
    }
}

TEST(Monkey, SeededRandomRunsLeaveTheShellSound) {
    const long commands = fromEnvironment("KOB_MONKEY_COMMANDS", DefaultCommands);
    const uint64_t firstSeed = static_cast<uint64_t>(fromEnvironment("KOB_MONKEY_SEED", DefaultSeed));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const long jobs = fromEnvironment("KOB_MONKEY_JOBS", std::min(4u, std::max(2u, cores / 2)));

    Totals totals;
    // Chains are started until the runs that went to the end of their script hold the commands asked for
    // (runs that end early, by a quit or a signal on the way, count only in the total given); a limit of
    // chains keeps a shell that ends every run at once from running the test for ever.
    const long chainLimit = 4 * ((commands + CommandsPerRun * RunsPerChain - 1) / (CommandsPerRun * RunsPerChain));
    std::atomic<long> nextChain{0};
    auto enough = [&] {
        std::lock_guard<std::mutex> guard(totals.lock);
        return totals.completed >= commands || !totals.failures.empty();
    };
    std::vector<std::thread> workers;
    for (long j = 0; j < jobs; ++j)
        workers.emplace_back([&] {
            for (long chain; !enough() && (chain = nextChain++) < chainLimit;)
                runChain(firstSeed + static_cast<uint64_t>(chain), RunsPerChain, totals);
        });
    for (std::thread& w : workers) w.join();
    report(totals, firstSeed, std::min<long>(nextChain, chainLimit));

    EXPECT_GE(totals.completed, commands);  // in CI: 50,000 commands at least
    EXPECT_EQ(totals.crashes, 0);
    EXPECT_EQ(totals.hangs, 0);
    EXPECT_EQ(totals.treeFaults, 0);
    EXPECT_EQ(totals.sanitizerReports, 0);
    EXPECT_EQ(totals.scratchChanges, 0);
    EXPECT_TRUE(totals.failures.empty());
}

}  // namespace
