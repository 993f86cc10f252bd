// The critical-error box: shows the error the DOS layer recorded (drive and kind, or a device error)
// on the shell's message window and waits for any key or button.
#pragma once

namespace kob::wm {

// Installs the DOS layer's recording handler in the critical-error hook and registers the box with it.
void installCriticalErrorHandler();
void showCriticalErrorBox();
// Waits until idle, then for a key or a pointer button (left in the shared input state), then until
// idle again so the press is consumed.
void waitForAnyInput();

}  // namespace kob::wm
