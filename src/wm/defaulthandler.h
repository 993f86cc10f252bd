// The default window handler of decorated windows (frame presses, moving, sizing, the buttons and the
// system menu) and the rule that turns a keystroke into a message.
#pragma once
#include <cstdint>

#include "platform/machine/keys.h"
#include "window/messages.h"
#include "window/window.h"

namespace kob::wm {

// Acts on the four Resize* corners, MoveArea, SystemMenu, MaximiseButton, MinimiseButton and FramePress
// (hit-tested again at the message's pointer) when the message has the left button down or a key.
// Replies Default to everything.
win::Reply defaultHandler(win::Window* window, const win::Message& message);

// The frame messages every decorated window hands to defaultHandler unchanged: the four Resize* corners,
// MoveArea, SystemMenu and MinimiseButton. MaximiseButton and FramePress are left to the windows that take them.
bool isFrameMessage(win::Msg code);

// Msg::Idle for no key, SystemMenu for ESC, Key for any other key; inside a minimised window every key but
// ESC gives Idle.
win::Msg keyMessageFor(win::Window* window, KeyWord key);

// Whether the window or an ancestor below the root is minimised.
bool insideMinimised(const win::Window* window);

}  // namespace kob::wm
