// The end of the session: the exit codes, the one way out of the process, and the few values start-up
// hands to the rest of the shell (the start directory, the desktop file's path, the desktop writer).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos/exec.h"

namespace kob::core {

// ExitSignalBase + the signal's number: ended by SIGHUP (129), SIGINT (130) or SIGTERM (143), the desktop
// file written as "end" writes it.
enum ExitCode : int { ExitStartupFailed = 88, ExitChange = 99, ExitEnd = 111, ExitSignalBase = 128 };

// Writes the desktop file when save is set, tears down and exits with the code. The message is
// written to standard error (empty: nothing), as is a desktop file that cannot be written (by the
// writer); the exit code stays. Never returns; callable from either task.
[[noreturn]] void endShell(int exitCode, const char* message, bool save);

// An end the user asked for on the screen ("Y:end" or "Q:change" in the quit dialog, the last
// application window closed): endShell with the desktop file saved, except that a desktop file that
// cannot be written is told in an alert box before the windows go ("Cannot save the desktop in kob.dat: "
// and the reason). The old file stays, the exit code is the same. Never returns.
[[noreturn]] void endShellByUser(int exitCode);
constexpr const char* DesktopNotSaved = "Cannot save the desktop in kob.dat: ";
constexpr size_t DesktopAlertColumns = 76;

// Ends the shell as "end" does, for a signal that came from outside: code ExitSignalBase + the number.
[[noreturn]] void endOnSignal(int signalNumber);

// The current directory at start-up ("A:\WORK"); a viewer opened without a record starts there.
const char* startDirectory();
// The 80-byte buffer holding the desktop file's directory.
char* desktopPathBuffer();

// Allocates the start directory and desktop path buffers from the far heap; false when it refuses.
bool allocateSessionBuffers();
// Bounded copies into the two buffers (after allocateSessionBuffers).
void setStartDirectory(const char* directory);
void setDesktopPath(const char* path);

void setDesktopWriter(int (*write)());   // writes kob.dat; 0, or -1 with errno telling why
// Runs first in endShell, before anything is written or torn down (the headless machine's tree check).
void setEndHook(void (*hook)());

// Ends the session in favour of a program (a prepared host run) that runs in the shell's place: the
// windows and tasks go (the caller has written the desktop file), and start-up runs the program on the
// terminal in the run's directory, ends the run, then starts the shell afresh. Without a start-up waiting
// for it (the task kernel not run through tasks::runUntilStopped), ends with 111.
[[noreturn]] void endShellForProgram(const dos::HostRun& run);
// Start-up's side: the program the session ended for, once (false when none).
bool takeProgramInPlace(dos::HostRun& run);

}  // namespace kob::core
