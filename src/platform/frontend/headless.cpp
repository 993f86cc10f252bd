// The headless machine: script commands become host events stamped with virtual times, delivered one per
// idle call (or all that fall due during a delay; a key also at a poll), so runs are reproducible to the
// millisecond.
#include "platform/frontend/headless.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/machine/clock.h"
#include "platform/machine/compose.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"

namespace kob {

namespace headless {

namespace {

// Script commands become queued events in runCommand, and idle and delay pass them through deliver
// to the keyboard and mouse, moving the virtual clock to an event's stamp before it goes in. idle
// empties the queue first, then works off a pending wait, and only then fetches a command, which
// keeps script order. delay fetches nothing and delivers just what is already queued.
// runHeadlessScript loads the script, switches to the virtual clock and installs the machine
// before the program starts.
void endProcessQuietly() {
    // _exit leaves stdio buffers unwritten, so all output streams are flushed by hand first.
    std::fflush(nullptr);
    _exit(0);
}

void reportFault(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    _exit(2);
}

// The value-initialised Event leaves the fields its kind does not use at 0.
Event baseEvent(EventKind kind, uint64_t at) {
    Event e{};
    e.at = at;
    e.kind = kind;
    return e;
}

// Lets virtual time reach `at`; it never runs backwards.
void advanceTo(uint64_t at) {
    uint64_t now = clock::milliseconds();
    if (at > now) clock::advance(at - now);
}

}  // namespace

Machine::Machine(std::string scriptPath, std::vector<script::Command> commands)
    : path_(std::move(scriptPath)), commands_(std::move(commands)) {}

// A busy program's look at the keyboard: the next key goes in when it is due, as it would from the host.
void Machine::poll() {
    ++polls_;
    if (queue_.empty()) return;
    const Event& event = queue_.front();
    if (event.kind != EventKind::Key || event.at > clock::milliseconds() || event.atPoll > polls_) return;
    deliverFront();
}

void Machine::deliverFront() {
    Event event = queue_.front();
    queue_.pop_front();
    advanceTo(event.at);
    deliver(event);
}

void Machine::fault(const std::string& message) { (onFault_ ? onFault_ : reportFault)(message); }

void Machine::idle() {
    for (;;) {
        if (!queue_.empty()) {
            const Event& event = queue_.front();
            if (event.atPoll > polls_) {
                const std::string line = std::to_string(event.line);
                const uint64_t early = event.atPoll - polls_;
                queue_.pop_front();  // a fault hook that comes back goes on without it
                fault(path_ + ":" + line + ": the program waited for input " + std::to_string(early) +
                      " poll(s) before the key was due");
                continue;
            }
            deliverFront();
            return;
        }
        if (waiting_) {
            uint64_t now = clock::milliseconds();
            if (now < waitUntil_) {
                // A program on the terminal runs on real time: the script's wait gives it that time, a step
                // at a time, so its output is taken as it comes. Otherwise a program whose next wake is
                // further off than a step sleeps until it, as on the window: no idle passes in between
                // that would find nothing to do.
                const bool realTime = host::realTimeIdling();
                const uint64_t wake = host::nextWake();
                const bool wakeAhead =
                    !realTime && wake != std::numeric_limits<uint64_t>::max() && wake > now + WaitStepMs;
                const uint64_t ahead = wakeAhead ? wake - now : WaitStepMs;
                uint64_t step = std::min<uint64_t>(ahead, waitUntil_ - now);
                if (realTime) ::usleep(static_cast<useconds_t>(step * 1000));
                clock::advance(step);
                return;
            }
            waiting_ = false;
        }
        if (next_ >= commands_.size()) {
            (onEnd_ ? onEnd_ : endProcessQuietly)();
            return;  // only a test's end hook comes back
        }
        const script::Command& command = commands_[next_++];
        runCommand(command);
        runHeldInput();
        // A signal comes while the program waits: the wait ends, and the program acts on it at once.
        if (command.op == script::Op::Signal) return;
    }
}

void Machine::delay(int milliseconds) {
    uint64_t target = clock::milliseconds() + static_cast<uint64_t>(milliseconds > 0 ? milliseconds : 0);
    while (!queue_.empty() && queue_.front().at <= target && queue_.front().atPoll <= polls_) deliverFront();
    advanceTo(target);
}

// The `polls` lines after a command, each with the key or text it holds back, are queued with that
// command's input: they are to arrive while the program works on it.
void Machine::runHeldInput() {
    while (next_ + 1 < commands_.size() && commands_[next_].op == script::Op::Polls) {
        const script::Command& polls = commands_[next_++];
        holdUntil_ = polls_ + static_cast<uint64_t>(polls.polls);
        holdLine_ = polls.line;
        runCommand(commands_[next_++]);
        holdUntil_ = 0;
    }
}

void Machine::enqueueKey(int key, uint8_t shift, uint64_t at) {
    Event e = baseEvent(EventKind::Key, at);
    e.key = key;
    e.shift = shift;
    // Only the first key of a held text waits for its poll; the rest follow it.
    e.atPoll = holdUntil_;
    e.line = holdLine_;
    holdUntil_ = 0;
    queue_.push_back(e);
    shift_ = shift;
}

void Machine::runCommand(const script::Command& command) {
    uint64_t now = clock::milliseconds();
    switch (command.op) {
        case script::Op::Key:
            enqueueKey(keyWordFor(command.scan, command.shift), command.shift, now);
            break;
        case script::Op::Type:
            for (const TypedWord& typed : keyWordsForText(command.text)) enqueueKey(typed.key, typed.shift, now);
            break;
        case script::Op::Move:
        case script::Op::Nudge:
        case script::Op::Wheel: {
            const EventKind kind = command.op == script::Op::Move    ? EventKind::Move
                                   : command.op == script::Op::Nudge ? EventKind::Nudge
                                                                     : EventKind::Wheel;
            Event e = baseEvent(kind, now);
            e.x = command.x;
            e.y = command.y;
            queue_.push_back(e);
            break;
        }
        case script::Op::Press:
        case script::Op::Release: {
            Event e = baseEvent(EventKind::Button, now);
            e.button = command.button;
            e.down = command.op == script::Op::Press;
            queue_.push_back(e);
            break;
        }
        case script::Op::Click:
        case script::Op::DoubleClick: {
            Event move = baseEvent(EventKind::Move, now);
            move.x = command.x;
            move.y = command.y;
            queue_.push_back(move);
            int presses = command.op == script::Op::Click ? 1 : 2;
            uint64_t at = now;
            for (int i = 0; i < presses; ++i) {
                for (bool down : {true, false}) {
                    Event e = baseEvent(EventKind::Button, at);
                    e.button = command.button;
                    e.down = down;
                    queue_.push_back(e);
                    at += ClickGapMs;
                }
            }
            break;
        }
        case script::Op::Wait:
            waiting_ = true;
            waitUntil_ = now + static_cast<uint64_t>(command.hundredths) * WaitStepMs;
            break;
        case script::Op::Time:
            clock::setTimeOfDay(command.hour, command.minute, command.second);
            break;
        case script::Op::Signal:
            // As from outside: the handler notes it, and the program acts on it at its next wait.
            std::raise(command.signal);
            break;
        case script::Op::Snap:
            if (!screen::snapshot(command.text))
                fault(path_ + ":" + std::to_string(command.line) + ": cannot write " + command.text + ".png or " +
                      command.text + ".txt");
            break;
        case script::Op::Polls:
            break;  // run with the command before it (runHeldInput)
    }
    // A key typed with SHIFT or CTRL lets go of them afterwards, as fingers do.
    if (shift_ != 0 && (command.op == script::Op::Key || command.op == script::Op::Type)) {
        Event e = baseEvent(EventKind::Shift, now);
        e.shift = 0;
        queue_.push_back(e);
        shift_ = 0;
    }
}

void Machine::deliver(const Event& event) {
    switch (event.kind) {
        case EventKind::Key:
            kbd::hostSetShift(event.shift);
            kbd::hostPush(event.key);
            break;
        case EventKind::Shift:
            kbd::hostSetShift(event.shift);
            break;
        case EventKind::Move:
            mouse::hostMoveTo(event.x, event.y);
            break;
        case EventKind::Nudge:
            mouse::hostMoveBy(event.x, event.y);  // at the pointer speed the mouse settings chose
            break;
        case EventKind::Button:
            mouse::hostButton(event.button, event.down);
            break;
        case EventKind::Wheel:
            mouse::hostWheel(event.x, event.y);
            break;
    }
}

}  // namespace headless

int runHeadlessScript(const char* scriptPath, ProgramMain program, int argc, char** argv, void (*onScriptEnd)()) {
    std::vector<script::Command> commands;
    std::string error;
    // A script that fails to load returns before the clock, the mouse or the host is touched.
    if (!script::load(scriptPath, commands, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    clock::useVirtual(true);
    mouse::hostSetPresent(true);
    // Lives as long as the process: the program ends it from inside a task.
    static headless::Machine* machine = nullptr;
    machine = new headless::Machine(scriptPath, std::move(commands));
    if (onScriptEnd) machine->setOnScriptEnd(onScriptEnd);
    host::install(machine);
    int code = program(argc, argv);
    // Uninstalled before the delete, so the host never holds a pointer to a freed machine.
    host::install(nullptr);
    delete machine;
    machine = nullptr;
    return code;
}

}  // namespace kob
