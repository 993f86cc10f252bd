// The main event loop (task 0), activation and cycling, and drag-and-drop.
#pragma once
#include <cstdint>

#include "platform/keys.h"
#include "window/window.h"

namespace kob::core {

enum class ActivateHow : int { Window = 5, Cycle = 6 };

[[noreturn]] void mainLoop();

// With a window: bring it to the front (nothing at all when it is Hidden); without one and Cycle:
// cycle the top-level windows. Then buttons 0, key -1, target the window's client area, message 30.
void activation(win::Window* window, ActivateHow how);
// 1 when a press on the window should activate it first.
int needsActivation(win::Window* window);
// The last reply to message 85 (1 = accepted), or -1 when no drag could start.
int dragLoop();
// Runs the drag loop and delivers the drop (message 86) when the target accepted.
void dragSequence();
void setAcceptCursor();

// The key message for a window and a key word: 35 no key, 29 ESC, 38 any other key; a minimised
// window gets 35 for keys other than ESC. Installed by the window manager; the default follows the
// rule without the minimised case.
using KeyMessageFn = win::Msg (*)(win::Window* window, KeyWord key);
void setKeyMessageFunction(KeyMessageFn fn);
win::Msg keyMessage(win::Window* window, KeyWord key);

// The hit test for the window under the pointer. Installed by the window manager (the decorated
// frame's hit test); the default is the plain hit test.
using HitTestFn = win::Msg (*)(win::Window* window, int32_t x, int32_t y);
void setHitTestFunction(HitTestFn fn);
win::Msg hitTest(win::Window* window, int32_t x, int32_t y);

// Asks the loop to end the shell as "end" does (desktop file written, code 111) at the end of the
// current pass: the host window's close button.
void requestEnd();

// The windows that are not applications (the hidden message window).
int fixedWindowCount();
void setFixedWindowCount(int count);

// Hooks for the Window Map (SHIFT+CTRL+ESC) and the Task List (CTRL+ESC); installed by the accessories.
void setWindowMapOpener(void (*open)());
void setTaskListOpener(void (*open)());

}  // namespace kob::core
