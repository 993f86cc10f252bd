// The system menu of decorated windows: its nine items, the rules that leave items out, where it opens,
// the double-click shortcut, and what each item does.
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::wm {

enum class SystemItem : int { Restore, Move, Size, Minimise, Maximise, Open, Close, About, Quit };
constexpr int SystemItemCount = 9;

// The items the window's menu offers, in menu order; returns how many were written.
int systemMenuItems(const win::Window* window, SystemItem out[SystemItemCount]);
const char* systemItemLabel(SystemItem item);  // " Restore", " Move", ...
char systemItemLetter(SystemItem item);        // 'R', 'M', 'S', 'N', 'X', 'O', 'C', 'A', 'Q'

// How a system menu ended: Nothing chosen or done that says more, Moved after Move, Sized after Size,
// WindowGone when the window went (a Close carried out); Failed when the menu could not be made.
enum class SystemMenuEnd : uint8_t { Failed, Nothing, Moved, Sized, WindowGone };

// Runs the menu as a modal loop of its own: it reads the pointer and the buttons from the input state.
SystemMenuEnd systemMenu(win::Window* window);

constexpr int32_t SystemMenuWidth = 80;
constexpr int32_t SystemItemWidth = 78;

}  // namespace kob::wm
