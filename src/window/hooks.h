// The window system's hooks that the window manager fills: the key message a window gets for a key word,
// the hit test of the window under the pointer, and how many windows are not applications.
#pragma once
#include <cstdint>

#include "platform/machine/keys.h"
#include "window/messages.h"

namespace kob::win {

struct Window;
enum class Hit : uint8_t;

// The key message for a window and a key word: Msg::Idle no key, Msg::SystemMenu ESC, Msg::Key any other
// key; a minimised window gets Msg::Idle for keys other than ESC. Installed by the window manager; the
// default follows the rule without the minimised case.
using KeyMessageFn = Msg (*)(Window* window, KeyWord key);
void setKeyMessageFunction(KeyMessageFn fn);
Msg keyMessage(Window* window, KeyWord key);

// The hit test for the window under the pointer. Installed by the window manager (the decorated
// frame's hit test); the default is the plain hit test.
using HitTestFn = Hit (*)(Window* window, int32_t x, int32_t y);
void setHitTestFunction(HitTestFn fn);
Hit hitTest(Window* window, int32_t x, int32_t y);

// The top-level windows that are not applications (the hidden message window).
int fixedWindowCount();
void setFixedWindowCount(int count);

}  // namespace kob::win
