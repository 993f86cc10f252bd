// The desk accessories' part of the desktop services.
#include "accessories/install.h"

#include "accessories/clock.h"
#include "accessories/memory.h"
#include "accessories/tasklist.h"
#include "accessories/windowmap.h"
#include "core/desktopfile.h"

namespace kob::acc {

namespace {

int openMemoryApplication(uint8_t* record, int, char**) { return openMemoryWindow(record); }
int openClockApplication(uint8_t* record, int, char**) { return openClock(record); }
int openWindowMapApplication(uint8_t* record, int, char**) { return openWindowMap(record); }

}  // namespace

void fillDesktopServices(core::DesktopServices& services) {
    services.memory = {openMemoryApplication, core::commonPart};
    services.dclock = {openClockApplication, core::commonPart};
    services.wmap = {openWindowMapApplication, windowMapRecord};
    services.openTaskList = openTaskListFromDesktop;
    services.openWindowMap = openWindowMapFromDesktop;
}

}  // namespace kob::acc
