// The command window's one entry point for start-up.
#pragma once

#include "core/services.h"

namespace kob::cmd {

// Its part of the desktop services: "cmd" in the applications table.
void fillDesktopServices(core::DesktopServices& services);

}  // namespace kob::cmd
