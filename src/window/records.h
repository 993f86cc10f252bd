// Internal helpers of the window system: far-heap records and ring links.
#pragma once
#include "window/window.h"

namespace kob::win::detail {

// A ring head for the owner's control ring (index 0, pointing to itself).
Control* makeControlHead(Window* owner);
// Removes every control and frees the head.
void releaseControlRing(Control* head);

// The window's frame rectangle on the screen.
Rect screenFrame(const Window* window);
// Whether the screen record is Hidden (another program owns the screen).
bool screenHidden();

}  // namespace kob::win::detail
