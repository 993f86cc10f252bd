// The main event loop (task 0), activation and cycling, and drag-and-drop.
#pragma once
#include <cstdint>
#include <optional>

#include "window/window.h"

namespace kob::core {

enum class ActivateHow : int { Window = 5, Cycle = 6 };

[[noreturn]] void mainLoop();

// With a window: bring it to the front (nothing at all when it is Hidden); without one and Cycle:
// cycle the top-level windows. Then buttons 0, key -1, target the window's client area, Msg::BroughtToFront.
void activation(win::Window* window, ActivateHow how);
// 1 when a press on the window should activate it first.
int needsActivation(win::Window* window);
// The last reply to Msg::DragQuery (Accept = accepted); none when no drag could start or no window was
// asked before the buttons were released.
std::optional<win::Reply> dragLoop();
// Runs the drag loop and delivers the drop (Msg::Drop) when the target accepted.
void dragSequence();
void setAcceptCursor();

// Asks the loop to end the shell as "end" does (desktop file written, code 111) at the end of the
// current pass: the host window's close button.
void requestEnd();
// True once requestEnd was called (a program on the terminal ends, then the shell).
bool endIsRequested();

}  // namespace kob::core
