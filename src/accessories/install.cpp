// Plugs the desk accessories into the applications table.
#include "accessories/install.h"

#include "accessories/clock.h"
#include "accessories/memory.h"
#include "core/apps.h"
#include "core/desktopfile.h"

namespace kob::acc {

namespace {

int openMemoryApplication(uint8_t* record, int, char**) { return openMemoryWindow(record); }
int openClockApplication(uint8_t* record, int, char**) { return openClock(record); }

}  // namespace

void installAccessories() {
    core::registerApplication("memory", openMemoryApplication, core::commonPart);
    core::registerApplication("dclock", openClockApplication, core::commonPart);
}

}  // namespace kob::acc
