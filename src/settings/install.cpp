// Plugs the colour and mouse settings into the applications table.
#include "settings/install.h"

#include "core/apps.h"
#include "settings/colourset.h"
#include "settings/mouseset.h"

namespace kob::settings {

namespace {

int openMouseApplication(uint8_t*, int, char**) { return openMouseSettings(); }

}  // namespace

void installSettings() {
    // Neither has a desktop record: the table's record operation that does nothing stays.
    core::registerApplication("color", openColourSettings, nullptr);
    core::registerApplication("mouseset", openMouseApplication, nullptr);
}

}  // namespace kob::settings
