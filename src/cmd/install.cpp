// Plugs the command window into the applications table.
#include "cmd/install.h"

#include "cmd/commandwindow.h"
#include "core/apps.h"

namespace kob::cmd {

void installCommandWindow() { core::registerApplication("cmd", openCommandWindow, commandRecord); }

}  // namespace kob::cmd
