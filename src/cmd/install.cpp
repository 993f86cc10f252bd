// The command window's part of the desktop services.
#include "cmd/install.h"

#include "cmd/commandwindow.h"

namespace kob::cmd {

void fillDesktopServices(core::DesktopServices& services) { services.cmd = {openCommandWindow, commandRecord}; }

}  // namespace kob::cmd
