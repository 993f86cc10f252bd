// The registered viewer services and File menu.
#include "core/viewerlink.h"

namespace kob::core {

namespace {

ViewerLink g_link;
FileMenu g_fileMenu = nullptr;
DropHandler g_drop = nullptr;

}  // namespace

void setViewerLink(const ViewerLink& link) { g_link = link; }
const ViewerLink& viewerLink() { return g_link; }

void setFileMenu(FileMenu menu) { g_fileMenu = menu; }

int openFileMenu(win::Window* viewer, win::Window* menuBar, int32_t itemX) {
    return g_fileMenu ? g_fileMenu(viewer, menuBar, itemX) : -1;
}

void setDropHandler(DropHandler handler) { g_drop = handler; }

int dropEntries(win::Window* source, uint32_t k, const char* destination, uint16_t buttons) {
    return g_drop ? g_drop(source, k, destination, buttons) : -1;
}

}  // namespace kob::core
