// Moving and resizing a window by an inverted outline, following the pointer or the arrow keys.
#pragma once

#include "window/messages.h"
#include "window/window.h"

namespace kob::wm {

// The message that starts it: code Msg::MoveArea moves; Msg::ResizeTopLeft .. Msg::ResizeBottomRight
// resize from that corner. Keyboard mode when the message has no button down (an arrow moves 16 pixels, 1
// with CTRL, 32 with SHIFT; ESC and RETURN end); else the outline follows the pointer from the message's
// position. The result is always applied.
void moveResizeOutline(win::Window* window, const win::Message& start);

}  // namespace kob::wm
