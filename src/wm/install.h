// The window manager's wiring: what it gives the window system (the decorated frame procedure, the
// decorated hit test, the key-message rule), and what the desktop gives it (the quit dialog).
#pragma once

#include "window/hooks.h"

namespace kob::wm {

// The window manager's part of the window system; installed right after the window system starts, before
// any decorated window is made (the frame procedure computes their frames from creation on).
win::WindowSystemServices servicesForWindowSystem();

// What the desktop gives the window manager; whatever is left null is not there.
struct ShellServices {
    // The quit dialog: the system menu's Quit and Close on the last window; nothing without it.
    void (*quitDialog)() = nullptr;
};
void installShellServices(const ShellServices& services);
const ShellServices& shellServices();

}  // namespace kob::wm
