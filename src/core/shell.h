// Start-up and the end of the shell.
#pragma once

namespace kob::core {

enum ExitCode : int { ExitStartupFailed = 88, ExitChange = 99, ExitEnd = 111 };

// The shell's start-up; never returns (it ends through endShell).
int shellMain(int argc, char** argv);

// Writes the desktop file when save is set, tears down and exits with the code. The message is
// written to standard error (empty: nothing). Never returns; callable from either task.
[[noreturn]] void endShell(int exitCode, const char* message, bool save);

// The current directory at start-up ("A:\WORK"); a viewer opened without a record starts there.
const char* startDirectory();
// The 80-byte buffer holding the desktop file's directory.
char* desktopPathBuffer();

// Hooks filled as the subsystems that own them land.
void setDesktopWriter(int (*write)());   // writes kob.dat; returns 0 on success

}  // namespace kob::core
