// Plugs the window manager into the window system and the main loop: the decorated frame procedure,
// the decorated hit test, the key-message rule, the message window and the critical-error box.
#pragma once

#include "window/window.h"

namespace kob::wm {

// Call once after the window system has started and the hidden message window exists, before any
// decorated window is made (the frame hook computes their frames from creation on).
void installWindowManager(win::Window* messageWindow);

}  // namespace kob::wm
