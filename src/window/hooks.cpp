// The window manager's services with their defaults, and the count of fixed windows.
#include "window/hooks.h"

#include "window/hittest.h"

namespace kob::win {

namespace {

WindowSystemServices g_services{};
int fixedWindows = 1;

}  // namespace

void installWindowSystemServices(const WindowSystemServices& services) { g_services = services; }
const WindowSystemServices& windowSystemServices() { return g_services; }

Msg keyMessage(Window* window, KeyWord key) {
    if (g_services.keyMessage) return g_services.keyMessage(window, key);
    if (key == NoKey) return Msg::Idle;
    return scanOf(key) == ScanEsc ? Msg::SystemMenu : Msg::Key;
}

Hit hitTest(Window* window, int32_t x, int32_t y) {
    if (g_services.hitTest) return g_services.hitTest(window, x, y);
    return plainHitTest(window, x, y);
}

int fixedWindowCount() { return fixedWindows; }
void setFixedWindowCount(int count) { fixedWindows = count; }

}  // namespace kob::win
