// Opening an entry by Return or a double click: a directory is entered, or opened in a new viewer when it
// is marked; a file goes to the core's open entry (association, program, colour file).
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::viewer {

void openEntry(win::Window* list, uint32_t k);
// Opens a new viewer filled from the list's viewer on the directory `path`, at (x, y) when given (the
// drop on the desktop), else where the copy of a viewer goes. The new window or null.
win::Window* openCopyOn(win::Window* viewer, const char* path, const int32_t* x, const int32_t* y);

}  // namespace kob::viewer
