// The signals that end the shell from outside (SIGTERM, SIGHUP, SIGINT): the handler only notes the
// signal; the front end's poll and idle wait, which every waiting loop reaches, act on it. A second
// signal ends the process at once.
#pragma once

namespace kob::host {

// Installs the handler for the three signals; `onSignal` runs (outside the handler) with the signal's
// number at the next poll, idle wait or delay of the program, once. It is meant not to return.
void installEndSignals(void (*onSignal)(int signalNumber));
// The first signal that came and is not yet acted on, or 0.
int pendingEndSignal();
// Runs the installed action when a signal is pending (host::poll, idle and delay call this).
void actOnEndSignal();
// Puts the three signals back to their defaults (tests).
void resetEndSignals();

}  // namespace kob::host
