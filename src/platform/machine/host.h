// The front end behind the machine: the SDL window for people, the headless machine for tests and scripts.
// The program never talks to SDL directly; it reaches the front end only through these calls.
#pragma once
#include <cstdint>

namespace kob::host {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Take pending host input into the keyboard and mouse services and present a changed screen.
    // Never blocks (the copy's ESC check relies on it).
    virtual void poll() = 0;
    // The program is waiting for input: present, then wait for host input or the next wake deadline.
    virtual void idle() = 0;
    // A delay of the program (the double-click test): input keeps arriving meanwhile, and the clock has moved
    // on by the given time when it returns (clock::delay does that on the real and on the virtual clock).
    virtual void delay(int milliseconds) = 0;
};

void install(FrontEnd* frontEnd);  // nullptr: no front end (unit tests)
FrontEnd* current();

void poll();                   // called by every yield of the main-loop task
void idle();                   // called by the key read when no key is waiting
// Called at the start of every idle wait, before the front end may sleep: for what must not stay held
// while the program waits for the user (nullptr: nothing).
void setBeforeIdle(void (*hook)());
void delay(int milliseconds);  // falls back to the clock without a front end

// The earliest time (clock milliseconds) at which the program has work to do without input, such as a
// timer falling due; an idle wait never sleeps past it. Several calls keep the earliest; host::idle clears it
// after the front end's idle has returned.
void wakeAt(uint64_t milliseconds);
uint64_t nextWake();           // UINT64_MAX when none is pending

// Set around the idle waits of a program running on the terminal: it runs on real time whatever the clock
// says, so a front end on the virtual clock (the headless machine) lets real time pass during its waits too.
void realTimeIdle(bool on);
bool realTimeIdling();

}  // namespace kob::host
