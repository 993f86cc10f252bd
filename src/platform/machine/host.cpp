// Dispatch to the installed front end; without one, polls and idle waits do nothing and delays use the clock.
#include "platform/machine/host.h"

#include <algorithm>
#include <limits>

#include "platform/machine/clock.h"
#include "platform/machine/endsignals.h"

namespace kob::host {

namespace {

constexpr uint64_t NoWake = std::numeric_limits<uint64_t>::max();

FrontEnd* installed = nullptr;
void (*beforeIdle)() = nullptr;
uint64_t wake = NoWake;
bool realTime = false;

}  // namespace

void install(FrontEnd* frontEnd) { installed = frontEnd; }

FrontEnd* current() { return installed; }

// Every wait of the program passes here, so a signal that ends the shell is acted on from any state.
void poll() {
    actOnEndSignal();
    if (installed) installed->poll();
}

void setBeforeIdle(void (*hook)()) { beforeIdle = hook; }

void idle() {
    actOnEndSignal();
    if (beforeIdle) beforeIdle();
    if (installed) installed->idle();
    wake = NoWake;
    actOnEndSignal();
}

void delay(int milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    actOnEndSignal();
    if (installed)
        installed->delay(milliseconds);
    else
        clock::delay(milliseconds);
    actOnEndSignal();
}

void wakeAt(uint64_t milliseconds) { wake = std::min(wake, milliseconds); }

uint64_t nextWake() { return wake; }

void realTimeIdle(bool on) { realTime = on; }
bool realTimeIdling() { return realTime; }

}  // namespace kob::host
