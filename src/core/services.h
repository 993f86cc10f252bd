// What the applications give the desktop core, in one record that start-up installs: their operations in the
// applications table, the Task List and Window Map openers, the viewers' marked files and file lists, and the
// colour file loader. Each application fills its own part (its install.h); whatever is left null is not there.
#pragma once

#include "core/apps.h"
#include "core/desktopwin.h"
#include "core/runcommand.h"

namespace kob::core {

// An application's entry in the applications table; a null record operation keeps the table's default.
struct ApplicationOperations {
    OpenOperation open = nullptr;
    RecordOperation record = nullptr;
};

struct DesktopServices {
    // The applications table, by keyword.
    ApplicationOperations fw{}, memory{}, dclock{}, wmap{}, cmd{}, color{}, mouseset{};
    // The desktop's double clicks (left, right) and the main loop's CTRL+ESC and SHIFT+CTRL+ESC.
    void (*openTaskList)() = nullptr;
    void (*openWindowMap)() = nullptr;
    // The program-wide list of marked files: emptied (emptyMarkedList) and read by run command.
    void (*emptyMarkedList)() = nullptr;
    MarkedFiles markedFiles{};
    // A viewer's file list, for drops on the desktop and on the colour settings.
    FileListHooks fileList{};
    // A ".rgb" entry opened from a viewer; 0 when it was loaded.
    int (*loadColourFile)(const char* path) = nullptr;
};

// Replaces the record. Table entries with an open operation take theirs; the others keep what the table
// holds (registerApplication). The table is where the application operations are read from afterwards.
void installDesktopServices(const DesktopServices& services);
const DesktopServices& desktopServices();

}  // namespace kob::core
