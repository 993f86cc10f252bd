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

// The number of Msg::Idle normally, MoveArea after Move, ResizeBottomRight after Size, SystemMenu after a
// Close that was carried out; -1 when the menu could not be made.
int systemMenu(win::Window* window);

constexpr int32_t SystemMenuWidth = 80;
constexpr int32_t SystemItemWidth = 78;

}  // namespace kob::wm
