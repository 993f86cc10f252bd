// End signals: the handler does nothing but store the number (and, for a second signal, end the process
// by that signal), as only async-signal-safe calls may run there.
#include "platform/machine/endsignals.h"

#include <csignal>

namespace kob::host {

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};

volatile std::sig_atomic_t g_pending = 0;  // the first signal's number
volatile std::sig_atomic_t g_acting = 0;   // the action has started: a signal now ends at once
volatile std::sig_atomic_t g_first = 0;    // the first signal's number, kept while the end runs
volatile std::sig_atomic_t g_firstRelayed = 0;
pid_t g_relay = 0;  // the launcher, which passes on what it is sent; 0 for none
void (*g_onSignal)(int) = nullptr;
int g_holds = 0;  // not touched by the handler

extern "C" void noteEndSignal(int signalNumber, siginfo_t* info, void*) {
    const bool relayed = g_relay > 0 && info && info->si_code == SI_USER && info->si_pid == g_relay;
    if (g_first != 0) {
        // A signal sent to the whole group (CTRL+C in a terminal, a kill of every process) comes once
        // straight and once more through the launcher: that copy is not a second signal.
        if (signalNumber == g_first && (relayed || g_firstRelayed != 0)) return;
        // The second one: no more waiting for the orderly end. The status shows the signal.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    g_first = signalNumber;
    g_firstRelayed = relayed ? 1 : 0;
    g_pending = signalNumber;
}

}  // namespace

void installEndSignals(void (*onSignal)(int), pid_t relay) {
    g_onSignal = onSignal;
    g_relay = relay;
    g_pending = 0;
    g_acting = 0;
    g_first = 0;
    g_firstRelayed = 0;
    struct sigaction action {};
    action.sa_sigaction = noteEndSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait returns early, so its loop sees the signal soon.
    action.sa_flags = SA_SIGINFO;
    for (int s : EndSignals) {
        struct sigaction old {};
        // A signal the caller ignored (nohup, a background job's SIGINT) stays ignored.
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
}

int pendingEndSignal() { return g_pending; }

void actOnEndSignal() {
    const int signalNumber = g_pending;
    if (signalNumber == 0 || g_acting != 0 || g_holds > 0 || !g_onSignal) return;
    g_acting = 1;
    g_pending = 0;
    g_onSignal(signalNumber);
}

void holdEndSignals() { ++g_holds; }

void releaseEndSignals() {
    if (g_holds > 0) --g_holds;
}

void resetEndSignals() {
    for (int s : EndSignals) std::signal(s, SIG_DFL);
    g_onSignal = nullptr;
    g_relay = 0;
    g_pending = 0;
    g_acting = 0;
    g_first = 0;
    g_firstRelayed = 0;
    g_holds = 0;
}

}  // namespace kob::host
