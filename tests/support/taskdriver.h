// The task driver: the real main loop runs as the first task while a second task plays a test's script,
// on the machine's task switcher (tasks::runForTests / stopForTests).
#pragma once

#include <functional>

namespace kob::testsupport {

// Starts the main loop and a driver task running `script`; returns once the script is done (a fatal
// assertion inside it only ends the script early). Resets the task switcher first; the fixture resets it again
// in its tear-down, after its checks.
void runMainLoopWith(std::function<void()> script);

// From the script: lets the other task run until `done` holds, at most `turns` times (a fault fails
// instead of hanging); the last answer of `done`.
bool yieldUntil(const std::function<bool()>& done, int turns = 4000);
void yieldTimes(int turns);

}  // namespace kob::testsupport
