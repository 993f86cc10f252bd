// The window manager's side of the window system, and the desktop's services to the window manager.
#include "wm/install.h"

#include "wm/defaulthandler.h"
#include "wm/frame.h"

namespace kob::wm {

namespace {

ShellServices g_shell{};

}  // namespace

win::WindowSystemServices servicesForWindowSystem() {
    return {.frame = frameProcedure, .hitTest = frameHitTest, .keyMessage = keyMessageFor};
}

void installShellServices(const ShellServices& services) { g_shell = services; }
const ShellServices& shellServices() { return g_shell; }

}  // namespace kob::wm
