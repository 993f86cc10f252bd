// The file list window's drag messages (may I take it, the drag left, dropped here).
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::viewer {

// Message 85: 1 when the drag carries a viewer entry, with the accept cursor and the hover highlight.
win::Reply fileListDragQuery(win::Window* list);
// Message 92: the hover highlight goes.
void fileListDragLeave(win::Window* list);
// Message 86: the drop onto this list, a directory entry of it, or the list itself; asks, then copies or
// moves through the File menu's engine run (filemenu.h).
void fileListDrop(win::Window* list);

}  // namespace kob::viewer
