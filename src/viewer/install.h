// The directory viewer's entry points for start-up.
#pragma once

#include "core/services.h"

namespace kob::viewer {

// Its part of the desktop services: "fw" in the applications table, the marked list and the file-list hooks.
void fillDesktopServices(core::DesktopServices& services);
// Makes the viewer's drive and directory prompt the one the file layer asks with when the current directory
// is lost: the shell's own start does it before kob.dat is read; a test's viewer goes without.
void installFileLayerHooks();

}  // namespace kob::viewer
