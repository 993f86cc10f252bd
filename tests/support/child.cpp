// Forked test children: output captured, a timeout by alarm, no leak check at the child's exit.
#include "support/child.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
int inChild = 0;
}

// LeakSanitizer asks this at exit; a child ends mid-program on purpose, so its live objects are no leak.
extern "C" int __lsan_is_turned_off() { return inChild; }

namespace kob::testsupport {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// Directories made for the tests of this process, removed when it ends (KOB_KEEP_TEST_DIRS=1 keeps them to
// look at). Only the process that made a directory removes it: a forked child that ends with exit() runs
// these handlers too.
struct MadeDirectory {
    std::string path;
    pid_t maker;
};
std::vector<MadeDirectory>& madeDirectories() {
    static std::vector<MadeDirectory> made;
    return made;
}
std::mutex& madeLock() {  // tests make directories from several threads (the monkey's chains)
    static std::mutex lock;
    return lock;
}

void removeMadeDirectories() {
    if (const char* keep = std::getenv("KOB_KEEP_TEST_DIRS"); keep && *keep == '1') return;
    // Never waits: a forked child that ends with exit() may have been forked while another thread held it.
    std::unique_lock<std::mutex> guard(madeLock(), std::try_to_lock);
    if (!guard.owns_lock()) return;
    for (const MadeDirectory& made : madeDirectories()) {
        if (made.maker != getpid()) continue;
        const std::string& dir = made.path;
        std::error_code ec;
        // A test may leave a directory read-only; that must not stop the removal.
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
        std::filesystem::remove_all(dir, ec);
    }
}

}  // namespace

std::string makeTempDirectory(const std::string& stem) {
    std::string buffer = ::testing::TempDir() + stem + "_XXXXXX";
    if (!mkdtemp(buffer.data())) return ::testing::TempDir();
    std::lock_guard<std::mutex> guard(madeLock());
    if (madeDirectories().empty()) std::atexit(removeMadeDirectories);
    madeDirectories().push_back({buffer, getpid()});
    return buffer + "/";
}

std::string runCommand(const std::string& command, int& status) {
    std::string out;
    status = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

namespace {

std::string baseOf(const std::string& directory) { return directory.empty() ? ::testing::TempDir() : directory; }

pid_t forkChild(const std::function<int()>& body, const std::string& directory, int timeoutSeconds, int outFd) {
    std::string base = baseOf(directory);
    std::string outPath = base + "child_stdout.txt";
    std::string errPath = base + "child_stderr.txt";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    inChild = 1;
    int out = outFd >= 0 ? outFd : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(125);
    alarm(static_cast<unsigned>(timeoutSeconds));
    int code = body();
    std::fflush(nullptr);
    _exit(code);
}

ChildResult collect(pid_t pid, const std::string& directory) {
    ChildResult result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = readFile(baseOf(directory) + "child_stdout.txt");
    result.err = readFile(baseOf(directory) + "child_stderr.txt");
    return result;
}

}  // namespace

ChildResult runInChild(const std::function<int()>& body, const std::string& directory, int timeoutSeconds) {
    pid_t pid = forkChild(body, directory, timeoutSeconds, -1);
    if (pid < 0) return {};
    return collect(pid, directory);
}

RunningChild startChild(const std::function<int()>& body, const std::string& directory, int timeoutSeconds) {
    RunningChild child;
    child.directory = directory;
    int fds[2];
    if (pipe(fds) != 0) return child;
    child.pid = forkChild(body, directory, timeoutSeconds, fds[1]);
    close(fds[1]);
    child.outFd = fds[0];
    return child;
}

bool waitForLine(RunningChild& child, const std::string& needle, int timeoutMs, std::string& seen) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t searchFrom = 0;
    for (;;) {
        size_t found = seen.find(needle, searchFrom);
        if (found != std::string::npos) return true;
        searchFrom = seen.size() > needle.size() ? seen.size() - needle.size() : 0;
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 || child.outFd < 0) return false;
        pollfd p{child.outFd, POLLIN, 0};
        int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[512];
        ssize_t n = read(child.outFd, buffer, sizeof buffer);
        if (n <= 0) return false;  // the child closed its stdout: it has ended
        seen.append(buffer, static_cast<size_t>(n));
    }
}

ChildResult waitChild(RunningChild& child) {
    ChildResult result;
    if (child.pid < 0) return result;
    std::string rest;
    if (child.outFd >= 0) {
        char buffer[512];
        ssize_t n;
        while ((n = read(child.outFd, buffer, sizeof buffer)) > 0) rest.append(buffer, static_cast<size_t>(n));
        close(child.outFd);
        child.outFd = -1;
    }
    result = collect(child.pid, child.directory);
    result.out = rest;
    child.pid = -1;
    return result;
}

}  // namespace kob::testsupport
