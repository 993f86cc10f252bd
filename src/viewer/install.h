// The directory viewer's entry points for start-up.
#pragma once

#include "core/services.h"

namespace kob::viewer {

// Its part of the desktop services: "fw" in the applications table, the marked list and the file-list hooks.
void fillDesktopServices(core::DesktopServices& services);
// Registers the viewer's services with the file operations (viewerlink.h).
void installViewer();

}  // namespace kob::viewer
