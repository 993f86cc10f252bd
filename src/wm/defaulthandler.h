// The default window handler of decorated windows (frame presses, moving, sizing, the buttons and the
// system menu) and the rule that turns a keystroke into a message.
#pragma once
#include <cstdint>

#include "platform/machine/keys.h"
#include "window/messages.h"
#include "window/window.h"

namespace kob::wm {

// Acts on the four Resize* corners, MoveArea, SystemMenu, MaximiseButton, MinimiseButton and FramePress
// when the left button is down or a key is waiting, and returns the code (SystemMenu: the system menu's
// result; FramePress: the hit-test code acted on). Every other code comes back as is.
uint16_t defaultHandler(win::Window* window, win::Msg code);

// Msg::Idle for no key, SystemMenu for ESC, Key for any other key; inside a minimised window every key but
// ESC gives Idle.
win::Msg keyMessageFor(win::Window* window, KeyWord key);

// Whether the window or an ancestor below the root is minimised.
bool insideMinimised(const win::Window* window);

}  // namespace kob::wm
