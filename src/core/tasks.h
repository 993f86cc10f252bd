// The task kernel: four slots, stacks carved from one stack area, strict round robin at yield.
#pragma once
#include <cstdint>

namespace kob::tasks {

constexpr int SlotCount = 4;
using Entry = void (*)();

// Nominal sizes of the shell's two tasks; they drive the carve rule, the real stacks are larger and guarded.
constexpr uint16_t MainLoopStack = 14000;
constexpr uint16_t TimerStack = 8000;

int create(Entry entry, uint16_t size);  // 1, or 0 when the stack area has no room
[[noreturn]] void start();
void yield();
int current();
bool started();

}  // namespace kob::tasks
