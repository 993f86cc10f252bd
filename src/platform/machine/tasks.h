// The task kernel: four slots, stacks carved from one stack area, strict round robin at yield.
#pragma once
#include <cstdint>

namespace kob::tasks {

constexpr int SlotCount = 4;
using Entry = void (*)();

// Nominal sizes of the shell's two tasks; they drive the carve rule, the real stacks are larger and guarded.
constexpr uint16_t MainLoopStack = 14000;
constexpr uint16_t TimerStack = 8000;

// The nominal stack area that create() carves regions from, low end upwards. The start-up code's own stack
// sits at its top, so a region must end below CreatorStackPosition: 14000 + 8000 fit, a third 14000 does not.
constexpr uint32_t StackAreaSize = 32768;
constexpr uint32_t CreatorStackPosition = StackAreaSize - 2048;

// Every task really runs on a guarded fiber stack of this size, whatever its nominal size.
constexpr uint32_t RealStackBytes = 1024 * 1024;

int create(Entry entry, uint16_t size);  // 1, or 0 when the stack area has no room, all slots are used
                                         // or the kernel has already started
[[noreturn]] void start();               // runs slot 0; when every task has ended the process exits with 0
// start() that returns to its caller once a task calls stop() (the shell leaving for a program in its
// place); unwindAll() then ends every suspended task, running the destructors on its stack, and empties
// the table for a fresh start.
void runUntilStopped();
void stop();
void unwindAll();
void yield();                            // outside the kernel: polls the front end and returns at once
int current();                           // running task; before the start, the number of tasks created
bool started();                          // true while control is inside a task

// Test support. runForTests() is start() that returns: to the caller once a task calls stopForTests() or
// every task's entry has returned. Called again after a stop, it resumes the task that stopped.
// resetForTests() (outside the kernel only) unwinds every suspended task, running the destructors on its
// stack, and empties the table. A task must not swallow the unwinding with catch (...).
void runForTests();
void stopForTests();
void resetForTests();
uint16_t stackBase(int slot);  // the low end of a slot's nominal region
uint16_t stackLimit();         // the carve pointer before the start; the running task's base after

}  // namespace kob::tasks
