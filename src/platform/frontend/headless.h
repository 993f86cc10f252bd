// The headless machine: no window, the virtual clock, input from a script and read-back of the screen.
// Used by `kob --headless SCRIPT` and by the end-to-end tests.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/machine/host.h"
#include "platform/frontend/script.h"

namespace kob {

// The program's start-up: it ends the process with exit(code); a return counts as its exit code.
using ProgramMain = int (*)(int argc, char** argv);

// Runs `program` with input from the script at `scriptPath`. The process ends with the program's exit
// status, or with 0 (nothing written, stdio flushed, no exit handlers) when the script runs out first.
// A script that does not parse gives "SCRIPT:LINE: message" on stderr and a return of 2 before the program
// starts; a fault while it runs (a snapshot that cannot be written) ends the process with 2.
// Returns the program's own return value when it returns.
// `onScriptEnd`, when given, replaces the default end of a script that ran out (it must end the process).
int runHeadlessScript(const char* scriptPath, ProgramMain program, int argc, char** argv,
                      void (*onScriptEnd)() = nullptr);

namespace headless {

// Between its input events a double click leaves this gap, well inside the default 200 ms double-click time.
constexpr int ClickGapMs = 30;
// A `wait` lets virtual time pass in steps of one hundredth, one step per idle call; when the program's next
// wake (host::nextWake) is further off, the step goes straight to it, as the window's idle sleeps until it.
constexpr int WaitStepMs = 10;

enum class EventKind { Key, Shift, Move, Nudge, Button, Wheel };

// One host event waiting for its virtual time.
struct Event {
    uint64_t at;      // clock milliseconds
    EventKind kind;
    int key;          // Key: the key word
    uint8_t shift;    // Key, Shift: the shift state that holds while the key goes in
    int x, y;         // Move: screen pixels; Nudge: mickeys; Wheel: notches (x right, y up)
    int button;       // Button: mouse::Buttons value
    bool down;        // Button
    uint64_t atPoll;  // Key after `polls`: goes in at this poll of the program (Machine::polls), else 0
    int line;         // Key after `polls`: the script's line, for a fault
};

// The scripted front end. The script's commands run while the program waits (idle); their events go in
// one per idle, or all that fall due during a delay. A key that is due goes in at a poll too (a busy
// program's yield or key peek), one per poll; pointer and shift changes wait for the next idle or delay.
// A key after `polls N` goes in only at the program's N-th poll after its command ran: the key arrives
// while the program works on the input before it, deterministically; a program that waits for input
// before that poll is a fault of the script.
class Machine : public host::FrontEnd {
public:
    Machine(std::string scriptPath, std::vector<script::Command> commands);
    void poll() override;
    void idle() override;
    void delay(int milliseconds) override;

    // What happens when the script has no command left; the default flushes stdio and ends the process with 0.
    void setOnScriptEnd(void (*onEnd)()) { onEnd_ = onEnd; }
    // What happens on a fault while the script runs; the default prints it and ends the process with 2.
    void setOnFault(void (*onFault)(const std::string& message)) { onFault_ = onFault; }

    const std::deque<Event>& queued() const { return queue_; }
    uint64_t polls() const { return polls_; }

private:
    void runCommand(const script::Command& command);
    void runHeldInput();
    void enqueueKey(int key, uint8_t shift, uint64_t at);
    void deliverFront();
    void deliver(const Event& event);
    void fault(const std::string& message);

    std::string path_;
    std::vector<script::Command> commands_;
    size_t next_ = 0;
    std::deque<Event> queue_;
    bool waiting_ = false;
    uint64_t waitUntil_ = 0;
    uint8_t shift_ = 0;  // shift state the queued key events leave behind
    uint64_t polls_ = 0;  // polls of the program so far
    uint64_t holdUntil_ = 0;  // while a `polls` line's key is queued: the poll it goes in at
    int holdLine_ = 0;
    void (*onEnd_)() = nullptr;
    void (*onFault_)(const std::string&) = nullptr;
};

}  // namespace headless

}  // namespace kob
