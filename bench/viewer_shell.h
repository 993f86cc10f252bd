// The parts of the shell a viewer needs, started without a front end, over a directory of many files: shared
// by the viewer's timing cases and its memory measurement.
#pragma once
#include <string>

namespace kob::bench {

// A directory of n empty files with 8.3 names under the system's temporary directory, made once.
std::string directoryOf(int n);

// The window system with frames, the message window and the pictures, and drive A: on the directory.
bool startShellParts(const std::string& dir);
void stopShellParts();

}  // namespace kob::bench
