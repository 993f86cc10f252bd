// Start-up in its fixed order: the window system and the services that wire the layers together, the
// message window, the desktop file and the configuration, the pictures and the palette, the applications'
// windows, and the two tasks.
#include "startup/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "accessories/install.h"
#include "cmd/install.h"
#include "core/apps.h"
#include "core/config.h"
#include "core/desktopdir.h"
#include "core/desktopfile.h"
#include "core/desktopwin.h"
#include "window/hooks.h"
#include "window/input.h"
#include "core/mainloop.h"
#include "window/pictures.h"
#include "platform/machine/tasks.h"
#include "files/doslayer.h"
#include "core/session.h"
#include "core/timer.h"
#include "platform/dos/exec.h"
#include "platform/dos/path.h"
#include "platform/machine/endsignals.h"
#include "platform/machine/host.h"
#include "platform/machine/graphics.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "settings/install.h"
#include "settings/palette.h"
#include "viewer/install.h"
#include "platform/terminal/terminal.h"
#include "core/quitdialog.h"
#include "core/runcommand.h"
#include "window/colours.h"
#include "window/hittest.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/criterr.h"
#include "wm/dialog.h"
#include "wm/install.h"

namespace kob::startup {

using namespace core;

namespace {

// -i: the default palette, -n: the palette as it is; otherwise the desktop file's colours. Only the first
// argument counts, and only its first two characters.
StartPalette startPalette(int argc, char** argv) {
    if (argc < 2 || !argv[1]) return StartPalette::FromDesktop;
    if (std::strncmp(argv[1], "-i", 2) == 0) return StartPalette::Default;
    if (std::strncmp(argv[1], "-n", 2) == 0) return StartPalette::Unchanged;
    return StartPalette::FromDesktop;
}

[[noreturn]] void failStartup(const char* message) { endShell(ExitStartupFailed, message, false); }

// The applications' part of the desktop, each application filling in its own.
DesktopServices applicationServices() {
    DesktopServices services;
    acc::fillDesktopServices(services);
    cmd::fillDesktopServices(services);
    viewer::fillDesktopServices(services);
    settings::fillDesktopServices(services);
    return services;
}

// The wiring between the layers, in one place: each boundary's services, filled by the layer above it.
void installServices(const StartOptions& options) {
    if (options.windowManager) {
        win::installWindowSystemServices(wm::servicesForWindowSystem());  // decorated frames, hit test, keys
        wm::installCriticalErrorHandler();                                 // the DOS layer's critical-error box
    }
    if (options.shellHooks) {
        win::setHandler(win::desktop(), desktopHandler);
        setDesktopWriter(writeDesktop);
        wm::installShellServices({.quitDialog = quitDialog});
        viewer::installFileLayerHooks();  // the file layer's drive prompt
        // Directories the file layer holds open would keep a removable disk from being unmounted while
        // the shell waits for the user.
        host::setBeforeIdle(dos::releaseHeldDirectories);
    }
    if (options.applications) {
        installDesktopServices(applicationServices());
    }
}

}  // namespace

const char* startDesktop(const StartOptions& options) {
    // The PC-98's COPY and STOP interrupts have no counterpart here; nothing to silence.
    mouse::reset();
    mouse::setPosition(0, 0);
    while (kbd::readKey(kbd::ReadMode::Peek) != NoKey) kbd::readKey(kbd::ReadMode::Discard);

    if (win::startWindowSystem(4) != 0) return "";
    gfx::screenMode(3, 1, 0, 1);
    installServices(options);

    win::Window* const messageWindow =
        win::createWindow(win::desktop(), {.x = 184, .y = 176, .width = 300, .height = 48, .border = 2, .foreColour = 11,
                                           .backColour = 15, .grid = win::GridCells, .flags = win::WindowFlag::Hidden});
    if (!messageWindow) return "";
    wm::setMessageWindow(messageWindow);

    if (options.session && !allocateSessionBuffers()) return "Cannot allocate memory.";

    win::setFixedWindowCount(1);
    emptyMarkedList();
    mouse::setPosition(0, 0);
    mouse::setMickeyRatio(4, 4);
    win::resetColourRoles();

    if (options.session) {
        // A missing or unreadable desktop file only means a start with the defaults.
        // Without KOBDAT the state directory is made, and a kob.dat from the former place moved there.
        const std::string desktopFile = settleDesktopFile();
        setDesktopPath(desktopFile.c_str());
        readDesktopFile(desktopFile);

        const int config = readConfiguration(configurationPath());
        if (config != 0) return configurationMessage(config);

        setStartDirectory(files::currentDirectory());

        applyDesktopPointerSettings();
    }

    if (options.pictureDirectory) {
        switch (win::loadPictures(options.pictureDirectory)) {
        case win::LoadOk: break;
        case win::LoadNoMemory: return "Cannot allocate icon graphic data memory.";
        default: return "Cannot open icon graphic data files.";
        }
        win::setCursor(win::CursorKind::Normal);
    }

    switch (options.palette) {
    case StartPalette::Unchanged: break;
    case StartPalette::Default: settings::setDefaultPalette(); break;
    case StartPalette::FromDesktop:
        if (desktopLoaded())
            applyDesktopColours();
        else
            settings::setDefaultPalette();
        break;
    }

    win::Window* desk = win::desktop();
    desk->foreColour = desk->client->foreColour = static_cast<int16_t>(win::colourRole(win::RoleRootWindow));
    desk->backColour = desk->client->backColour = static_cast<int16_t>(win::colourRole(win::RoleRootWindow));

    if (options.applications) openApplications();

    if (options.show) {
        win::setTarget(desk, win::TargetMode::FrameColumns);
        win::fullRepaint(desk);
        mouse::show();
    }

    win::input().key = NoKey;
    win::input().shift = 0;
    return nullptr;
}

namespace {

// A program that took the shell's place runs on the same screen; when the host window is closed meanwhile,
// the shell ends as "end" does (the desktop file was written before the program started). One that could
// not be started leaves its reason on the screen, and the prompt after a program lets the user read it.
void runProgramInPlace(dos::HostRun& run) {
    term::begin();
    const int code = term::run(run.argv, run.directory, endIsRequested);
    dos::endHostRun(&run);
    const bool stopped = code == term::RunStopped || endIsRequested();
    if (!stopped && code == term::RunNotStarted && !answerAfterProgram()) endShell(ExitChange, "", false);
    term::end();
    if (stopped || endIsRequested()) endShell(ExitEnd, "", false);
    text::reset();
    kbd::reset();
}

}  // namespace

int shellMain(int argc, char** argv) {
    win::setProgramDirectoryFromExecutable(argc > 0 ? argv[0] : nullptr);
    // SIGTERM, SIGHUP and SIGINT end the shell from any state, writing the desktop file as "end" does.
    // Started by the launcher (it names the mark), the parent passes on the signals it is sent.
    const char* mark = std::getenv("KOB_EXEC_MARK");
    host::installEndSignals(endOnSignal, mark && *mark ? ::getppid() : 0);

    const std::string pictures = win::pictureDirectory();
    // Each pass is one session of the desktop; a program in the shell's place ends it, runs, and the next
    // pass starts the desktop again from kob.dat as a fresh start does.
    for (;;) {
        const char* failure = startDesktop({
            .windowManager = true,
            .shellHooks = true,
            .session = true,
            .pictureDirectory = pictures.c_str(),
            .palette = startPalette(argc, argv),
            .applications = true,
            .show = true,
        });
        if (failure) failStartup(failure);

        if (tasks::create(mainLoop, tasks::MainLoopStack) != 1 || tasks::create(timerTask, tasks::TimerStack) != 1)
            endShell(ExitEnd, "", false);
        tasks::runUntilStopped();
        tasks::unwindAll();
        dos::HostRun program;
        if (!takeProgramInPlace(program)) std::exit(0);  // every task has ended
        runProgramInPlace(program);
    }
}

}  // namespace kob::startup
