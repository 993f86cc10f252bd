// The signals that end the shell from outside (SIGTERM, SIGHUP, SIGINT): the handler only notes the
// signal; the front end's poll and idle wait, which every waiting loop reaches, act on it, except inside
// a hold (a long file operation's poll, which gives up first). A second signal ends the process at once.
#pragma once

#include <sys/types.h>

namespace kob::host {

// Installs the handler for the three signals; `onSignal` runs (outside the handler) with the signal's
// number at the next poll, idle wait or delay of the program, once. It is meant not to return. `relay`
// is the process that passes its signals on to this one (the launcher), or 0: the same signal once
// straight and once from it counts once.
void installEndSignals(void (*onSignal)(int signalNumber), pid_t relay = 0);
// The first signal that came and is not yet acted on, or 0.
int pendingEndSignal();
// Runs the installed action when a signal is pending and nothing holds it (host::poll, idle and delay
// call this).
void actOnEndSignal();
// While held, a pending signal is only noted, not acted on: the poll of a long operation (a file copy,
// a tree walk) reads it as its abandon key instead, so that nothing is left half-way; the action comes at
// the first poll or wait after the hold. Holds nest.
void holdEndSignals();
void releaseEndSignals();
// A hold for a scope; let go also when a task is unwound while it yields inside the scope.
struct EndSignalHold {
    EndSignalHold() { holdEndSignals(); }
    ~EndSignalHold() { releaseEndSignals(); }
    EndSignalHold(const EndSignalHold&) = delete;
    EndSignalHold& operator=(const EndSignalHold&) = delete;
};
// Puts the three signals back to their defaults (tests).
void resetEndSignals();

}  // namespace kob::host
