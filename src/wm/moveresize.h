// Moving and resizing a window by an inverted outline, following the pointer or the arrow keys.
#pragma once

#include "window/messages.h"
#include "window/window.h"

namespace kob::wm {

// code Msg::MoveArea moves; Msg::ResizeTopLeft .. Msg::ResizeBottomRight resize from that corner.
// Keyboard mode when no pointer button is down at the start (an arrow moves 16 pixels, 1 with CTRL, 32 with
// SHIFT; ESC and RETURN end). The result is always applied.
void moveResizeOutline(win::Window* window, win::Msg code);

}  // namespace kob::wm
