// The desk accessories' one entry point for start-up.
#pragma once

#include "core/services.h"

namespace kob::acc {

// Their part of the desktop services: "memory", "dclock" and "wmap" in the applications table, and the Task
// List and Window Map openers.
void fillDesktopServices(core::DesktopServices& services);

}  // namespace kob::acc
