// Runs a piece of a test in a forked child process, for code that ends the process with exit().
#pragma once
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

// A fresh empty directory under the test temporary directory.
std::string makeTempDirectory(const std::string& stem);

std::string readFile(const std::string& path);

}  // namespace kob::testsupport
