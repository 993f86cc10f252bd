// The shell's parts for the viewer benchmarks.
#include "viewer_shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/session.h"
#include "files/doslayer.h"
#include "platform/dos/drives.h"
#include "platform/machine/farheap.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/textlayer.h"
#include "viewer/install.h"
#include "viewer/viewer.h"
#include "window/colours.h"
#include "window/hooks.h"
#include "window/pictures.h"
#include "window/window.h"
#include "wm/dialog.h"
#include "wm/frame.h"

namespace kob::bench {

namespace fs = std::filesystem;

// A directory of n empty files with 8.3 names under the system's temporary directory, made once.
std::string directoryOf(int n) {
    const std::string dir = (fs::temp_directory_path() / ("kob_viewer_bench_" + std::to_string(n))).string();
    if (fs::exists(dir + "/done")) return dir;
    fs::create_directories(dir);
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "/F%07d.TXT", i);
        const int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
    }
    ::close(::open((dir + "/done").c_str(), O_CREAT | O_WRONLY, 0644));
    return dir;
}

// The window system with frames, the message window and the pictures, and drive A: on the directory.
bool startShellParts(const std::string& dir) {
    heap::setBudget(1ull << 30);
    text::reset();
    kbd::reset();
    win::resetColourRoles();
    if (win::startWindowSystem(4) != 0) return false;
    win::installWindowSystemServices({.frame = wm::frameProcedure});
    win::Window* mw = win::createWindow(win::desktop(), {.x = 184, .y = 176, .width = 300, .height = 48, .border = 2,
                                                         .foreColour = 11, .backColour = 15, .grid = win::GridCells,
                                                         .flags = win::WindowFlag::Hidden});
    wm::setMessageWindow(mw);
    win::setFixedWindowCount(1);
    win::loadPictures(KOB_PICTURES);
    if (!core::allocateSessionBuffers()) return false;
    dos::setDriveMap("A=" + dir);
    if (!files::changeDirectory("A:\\")) return false;
    core::setStartDirectory("A:\\");
    core::DesktopServices services;
    viewer::fillDesktopServices(services);
    core::installDesktopServices(services);
    return true;
}

void stopShellParts() {
    win::setFlags(win::screenRecord(), win::WindowFlag::Hidden);
    while (win::Window* v = win::findChildByType(win::desktop(), win::WindowType::Viewer, 0)) viewer::destroyViewer(v);
    wm::setMessageWindow(nullptr);
    win::shutDownWindowSystem();
}

}  // namespace kob::bench
