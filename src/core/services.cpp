// The applications' services to the desktop core, kept in one place.
#include "core/services.h"

namespace kob::core {

namespace {

DesktopServices g_services{};

void plug(const char* keyword, const ApplicationOperations& operations) {
    if (operations.open) registerApplication(keyword, operations.open, operations.record);
}

}  // namespace

void installDesktopServices(const DesktopServices& services) {
    g_services = services;
    plug("fw", services.fw);
    plug("memory", services.memory);
    plug("dclock", services.dclock);
    plug("wmap", services.wmap);
    plug("cmd", services.cmd);
    plug("color", services.color);
    plug("mouseset", services.mouseset);
}

const DesktopServices& desktopServices() { return g_services; }

}  // namespace kob::core
