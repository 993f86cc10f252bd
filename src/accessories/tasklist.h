// The Task List: one line per titled top-level window, front to back, and a button bar with CHANGE and
// CLOSE that bring the chosen window to the front or close it. At most one exists; it closes itself after
// each action.
//
// More windows than fit on the screen: the list shows TaskListRows lines at a time and scrolls with the
// selection, so every window can still be picked with the arrow keys (which wrap around the whole list).
#pragma once
#include <cstddef>
#include <cstdint>

#include "window/window.h"

namespace kob::acc {

constexpr char TaskListTitle[] = "Task List";
constexpr int32_t TaskListWidth = 320;
constexpr int32_t TaskListItemWidth = 318;
constexpr int32_t TaskListRowHeight = 16;
constexpr int32_t TaskListBarHeight = 32;
constexpr int TaskListRows = 20;  // lines shown at most
constexpr size_t TaskTitleBytes = 36;  // the part of a title the 320-pixel line can show, with its NUL
constexpr char TaskLineFormat[] = " %-4d %s";

enum TaskButton : uint16_t { ChangeButton = 1, CloseButton = 2 };

struct TaskEntry {
    uint16_t id;
    char title[TaskTitleBytes];  // a copy: the window may go while the list is open
};

struct TaskListState {
    static constexpr win::WindowType Type = win::WindowType::TaskList;
    int count;          // listed windows
    int top;            // the entry on the first line
    int selection;      // 1-based over all entries
    uint16_t button;    // the bar's selection
    TaskEntry entries[1];  // `count` of them
};

// 0, or -1 when the window, its items or the bar cannot be made. An existing Task List is brought to the
// front and moved to the pointer (a button down) or the screen's centre instead.
int openTaskList();
// The opener the main loop and the desktop call.
void openTaskListFromDesktop();
win::Reply taskListHandler(win::Window* window, const win::Message& message);
win::Reply taskBarHandler(win::Window* bar, const win::Message& message);

// The Task List and its state (null when none is open).
win::Window* taskListWindow();
TaskListState* taskListState(win::Window* window);

}  // namespace kob::acc
