// The real shell on the headless machine in a child process, over a scratch drive A: and its own kob.dat.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/child.h"

namespace kob::testsupport {

struct ShellChild {
    std::string dir;     // kob.dat and the snapshots
    std::string disk;    // drive A: and the directory the shell starts in
    std::string drives{};  // KOBDRIVES; empty: drive A: on disk
    bool fixedFreeSpace = false;  // every drive reports 30,000 blocks of 4 KB, the same on every machine
    std::vector<std::string> environment{};  // NAME=VALUE, set after the defaults (another KOBCFG, PATH)
    // Runs in the child just before the shell starts (a host-call table with a fault, say).
    std::function<void()> prepare{};
};

// Runs the script file in a child, the shell started as a user would start it (with the test build's
// kob.cfg and pictures, the time zone UTC and drive A: labelled "FIXTURE").
ChildResult runShellScript(const ShellChild& shell, const std::string& scriptPath, int timeoutSeconds = 60);

}  // namespace kob::testsupport
