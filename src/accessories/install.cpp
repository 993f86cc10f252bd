// Plugs the desk accessories into the applications table.
#include "accessories/install.h"

#include "accessories/clock.h"
#include "accessories/memory.h"
#include "accessories/tasklist.h"
#include "accessories/windowmap.h"
#include "core/apps.h"
#include "core/desktopfile.h"
#include "core/desktopwin.h"

namespace kob::acc {

namespace {

int openMemoryApplication(uint8_t* record, int, char**) { return openMemoryWindow(record); }
int openClockApplication(uint8_t* record, int, char**) { return openClock(record); }
int openWindowMapApplication(uint8_t* record, int, char**) { return openWindowMap(record); }

}  // namespace

void installAccessories() {
    core::registerApplication("memory", openMemoryApplication, core::commonPart);
    core::registerApplication("dclock", openClockApplication, core::commonPart);
    core::registerApplication("wmap", openWindowMapApplication, windowMapRecord);
    // The desktop's double clicks and the main loop's CTRL+ESC and SHIFT+CTRL+ESC.
    core::setAccessoryOpeners(openTaskListFromDesktop, openWindowMapFromDesktop);
}

}  // namespace kob::acc
