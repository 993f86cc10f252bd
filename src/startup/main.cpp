// The program entry: picks the front end and hands over to the shell's start-up.
//   kob [-i|-n]                   the shell in an SDL window
//   kob --headless SCRIPT [ARGS]  the shell on the headless machine, input from SCRIPT
//   kob --screen-check FILE.png   draws the screen check and writes it as a PNG
//   kob --input-demo              the input demo in an SDL window (smoke tests, benchmarks)
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/mainloop.h"
#include "core/session.h"
#include "startup/startup.h"
#include "platform/machine/compose.h"
#include "platform/machine/tasks.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/inputdemo.h"
#include "platform/frontend/screencheck.h"
#include "platform/frontend/sdl_frontend.h"
#include "window/treecheck.h"
#include "window/window.h"

#if defined(KOB_SANITIZE)
// The leak checker of a sanitized build looks at our code only: the system libraries behind SDL keep
// caches of their own until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\nleak:libSDL2-2.0.so\nleak:libGLX\nleak:libGL.so\n"
           "leak:libEGL\nleak:libgallium\nleak:dri.so\nleak:libLLVM\nleak:libfontconfig\n";
}
#endif

namespace {

constexpr int ExitTreeFault = 3;

// On the headless machine the window tree is checked whenever the run ends, by the program or by the
// script; a fault is reported on standard error and ends the run with ExitTreeFault.
void checkWindowTree() {
    // A start-up that failed (exit 88) ends before the tree is whole: only a running shell is checked.
    if (!kob::tasks::started()) return;
    std::string report;
    if (kob::win::checkTree(report) == 0) return;
    std::fprintf(stderr, "kob: window tree:\n%s", report.c_str());
    std::fflush(nullptr);
    _exit(ExitTreeFault);
}

void endOfScript() {
    checkWindowTree();
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--headless") == 0) {
        // The program sees its own name followed by the arguments after the script.
        const char* scriptPath = argv[2];
        argv[2] = argv[0];
        kob::core::setEndHook(checkWindowTree);
        return kob::runHeadlessScript(scriptPath, kob::startup::shellMain, argc - 2, argv + 2, endOfScript);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--screen-check") == 0) {
        kob::drawScreenCheck();
        std::string name = argv[2];
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
        if (!kob::screen::snapshot(name)) {
            std::fprintf(stderr, "kob: cannot write %s.png\n", name.c_str());
            return 1;
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--input-demo") == 0) return kob::runSdl(kob::inputDemo, argc - 1, argv + 1);
    // Closing the host window ends the shell the way "end" does, keeping the desktop.
    kob::sdl::setQuitHandler(kob::core::requestEnd);
    return kob::runSdl(kob::startup::shellMain, argc, argv);
}
