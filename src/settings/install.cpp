// The colour and mouse settings' part of the desktop services.
#include "settings/install.h"

#include "settings/colourfile.h"
#include "settings/colourset.h"
#include "settings/mouseset.h"

namespace kob::settings {

namespace {

int openMouseApplication(uint8_t*, int, char**) { return openMouseSettings(); }

}  // namespace

void fillDesktopServices(core::DesktopServices& services) {
    // Neither has a desktop record: the table's record operation that does nothing stays.
    services.color = {openColourSettings, nullptr};
    services.mouseset = {openMouseApplication, nullptr};
    services.loadColourFile = loadPaletteFile;
}

}  // namespace kob::settings
