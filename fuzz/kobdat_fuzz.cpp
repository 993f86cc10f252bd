// Fuzz target: a kob.dat of any content is read, its settings applied, the desktop restored through the
// real memory window, clock, Window Map, command window and directory viewer (on the drives of the
// default map, read only), painted, written and read back. Nothing may crash, hang or trip a sanitizer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/core/app_doubles.h"
#include "accessories/install.h"
#include "cmd/install.h"
#include "viewer/install.h"
#include "core/apps.h"
#include "core/desktopfile.h"
#include "core/mainloop.h"
#include "platform/machine/clock.h"
#include "platform/machine/farheap.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "startup/startup.h"
#include "window/colours.h"
#include "window/hooks.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "workdir.h"

using namespace kob;

namespace {

std::string workDirectory() {
    static const std::string dir = fuzz::workDirectory("dat");
    return dir;
}

// A user who answers every box at once: whenever the program waits for input it gets RETURN, so an alert
// raised while restoring (a command window whose directory has gone) closes instead of waiting forever.
class ImpatientUser : public host::FrontEnd {
public:
    void poll() override {}
    void idle() override { kbd::hostPush(makeKey(ScanReturn, '\r')); }
    void delay(int milliseconds) override { clock::advance(static_cast<uint64_t>(milliseconds > 0 ? milliseconds : 0)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        heap::setBudget(64ull * 1024 * 1024);
        text::reset();
        mouse::hostSetPresent(true);
        testing::registerDoubles();
        core::DesktopServices services;
        acc::fillDesktopServices(services);
        cmd::fillDesktopServices(services);
        viewer::fillDesktopServices(services);
        core::installDesktopServices(services);
        clock::useVirtual(true);
        static ImpatientUser user;
        host::install(&user);
        return true;
    }();
    (void)once;
    const std::string path = workDirectory() + "kob.dat";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    kbd::reset();  // no answer left over from the last input
    if (startup::startDesktop({}) != nullptr) return 0;
    testing::openLog().clear();

    if (core::readDesktopFile(path) == core::DesktopOk) {
        core::applyDesktopPointerSettings();
        core::applyDesktopColours();
    }
    core::restoreApplications();
    win::setTarget(win::desktop(), win::TargetMode::FrameColumns);
    win::fullRepaint(win::desktop());
    if (core::writeDesktopFile(path) == 0 && core::readDesktopFile(path) != core::DesktopOk) std::abort();
    core::resetDesktopFile();
    // Close every application window as the user would, so each releases its own state.
    testing::closeApplicationWindows();
    win::shutDownWindowSystem();
    return 0;
}
