// Forked test children: output captured in files, a timeout by alarm, no leak check at the child's exit.
#include "support/child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

std::string makeTempDirectory(const std::string& stem) {
    std::string pattern = ::testing::TempDir() + stem + "_XXXXXX";
    std::string buffer = pattern;
    if (!mkdtemp(buffer.data())) return ::testing::TempDir();
    return buffer + "/";
}

ChildResult runInChild(const std::function<int()>& body, const std::string& directory, int timeoutSeconds) {
    ChildResult result;
    std::string base = directory.empty() ? ::testing::TempDir() : directory;
    std::string outPath = base + "child_stdout.txt";
    std::string errPath = base + "child_stderr.txt";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        inChild = 1;
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(125);
        alarm(static_cast<unsigned>(timeoutSeconds));
        int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace kob::testsupport
