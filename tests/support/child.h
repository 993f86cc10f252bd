// Runs a piece of a test in a forked child process, for code that ends the process with exit().
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

namespace kob::testsupport {

struct ChildResult {
    bool exited = false;  // ended through exit or _exit (else killed by a signal, see signal)
    int code = -1;        // exit status when exited
    int signal = 0;
    std::string out, err;  // what the child wrote on stdout and stderr
};

// Forks; the child changes to `directory` (when not empty), sends stdout and stderr to files there,
// runs `body` and ends with its return value. A child still running after `timeoutSeconds` is killed by
// SIGALRM, so a hang fails the test instead of blocking it. The child never runs leak checks at its exit:
// it ends with its program's windows, tasks and buffers alive, as the real process does.
ChildResult runInChild(const std::function<int()>& body, const std::string& directory, int timeoutSeconds);

// The same in two steps, for a test that talks to the child while it runs. The child's stdout goes to a
// pipe (outFd, read end) instead of a file.
struct RunningChild {
    pid_t pid = -1;
    int outFd = -1;
    std::string directory;
};
RunningChild startChild(const std::function<int()>& body, const std::string& directory, int timeoutSeconds);
// Reads the child's stdout until a line containing `needle` came (true) or `timeoutMs` passed (false);
// everything read is appended to `seen`.
bool waitForLine(RunningChild& child, const std::string& needle, int timeoutMs, std::string& seen);
ChildResult waitChild(RunningChild& child);  // blocks until it ends (its alarm bounds that)

// A fresh empty directory under the test temporary directory, with a trailing slash.
std::string makeTempDirectory(const std::string& stem);

std::string readFile(const std::string& path);

// Runs a shell command and returns what it printed on stdout; `status` gets its exit status.
std::string runCommand(const std::string& command, int& status);

}  // namespace kob::testsupport
