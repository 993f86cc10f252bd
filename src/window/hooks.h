// The window system's services that the window manager fills (the decorated frames, the hit test of the
// window under the pointer, the key message a window gets for a key word), and how many windows are not
// applications.
#pragma once
#include <cstdint>

#include "platform/machine/keys.h"
#include "window/messages.h"
#include "window/window.h"

namespace kob::win {

struct Window;
enum class Hit : uint8_t;

// The key message for a window and a key word: Msg::Idle no key, Msg::SystemMenu ESC, Msg::Key any other
// key; a minimised window gets Msg::Idle for keys other than ESC.
using KeyMessageFn = Msg (*)(Window* window, KeyWord key);
// The hit test for the window under the pointer.
using HitTestFn = Hit (*)(Window* window, int32_t x, int32_t y);

// Each one left null has its default: decorated frames drawn plain, the plain hit test, the key-message
// rule without the minimised case. The start and the shut-down of the window system put the defaults back.
struct WindowSystemServices {
    FrameProc frame = nullptr;          // the decorated frame procedure (frame.h)
    HitTestFn hitTest = nullptr;        // the decorated frame's hit test
    KeyMessageFn keyMessage = nullptr;  // the window manager's key-message rule
};
void installWindowSystemServices(const WindowSystemServices& services);
const WindowSystemServices& windowSystemServices();

Msg keyMessage(Window* window, KeyWord key);
Hit hitTest(Window* window, int32_t x, int32_t y);

// The top-level windows that are not applications (the hidden message window).
int fixedWindowCount();
void setFixedWindowCount(int count);

}  // namespace kob::win
