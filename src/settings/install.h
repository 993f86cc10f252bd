// The settings' one entry point for start-up.
#pragma once

#include "core/services.h"

namespace kob::settings {

// Their part of the desktop services: "color" and "mouseset" in the applications table, and the colour file
// loader a viewer's ".rgb" entries go to.
void fillDesktopServices(core::DesktopServices& services);

}  // namespace kob::settings
