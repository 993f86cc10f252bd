// The waiting helpers of the window manager's loops: until no button is down and no key waits, until
// the buttons are released, and one idle pass of a wait.
#pragma once

namespace kob::wm {

// Returns when no pointer button is down and the keyboard buffer is empty, taking every waiting key (and
// the wheel's notches).
void waitUntilIdle();
// Returns when no pointer button is down (keys stay waiting).
void waitForRelease();
// One pass of a wait that reads no key: takes away the waiting keys and the wheel's notches, lets the
// front end deliver the next input, then yields.
void idlePass();

}  // namespace kob::wm
