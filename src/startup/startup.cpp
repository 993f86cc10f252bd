// Start-up in its fixed order: the window system, the window manager, the files, the desktop core, the
// applications, the desktop file and the configuration, and the two tasks.
#include "startup/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "accessories/install.h"
#include "core/apps.h"
#include "core/config.h"
#include "core/desktopfile.h"
#include "core/desktopwin.h"
#include "window/hooks.h"
#include "window/input.h"
#include "core/mainloop.h"
#include "window/pictures.h"
#include "platform/machine/tasks.h"
#include "files/doslayer.h"
#include "fileops/install.h"
#include "core/session.h"
#include "core/timer.h"
#include "platform/machine/endsignals.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "settings/palette.h"
#include "core/quitdialog.h"
#include "window/colours.h"
#include "window/hittest.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"
#include "wm/frame.h"
#include "wm/install.h"

namespace kob::startup {

using namespace core;


namespace {

win::Window* messageWindow = nullptr;

enum class PaletteSwitch { None, Default, Unchanged };

// Only the first argument counts, and only its first two characters.
PaletteSwitch paletteSwitch(int argc, char** argv) {
    if (argc < 2 || !argv[1]) return PaletteSwitch::None;
    if (std::strncmp(argv[1], "-i", 2) == 0) return PaletteSwitch::Default;
    if (std::strncmp(argv[1], "-n", 2) == 0) return PaletteSwitch::Unchanged;
    return PaletteSwitch::None;
}

[[noreturn]] void failStartup(const char* message) { endShell(ExitStartupFailed, message, false); }

}  // namespace

int shellMain(int argc, char** argv) {
    win::setProgramDirectoryFromExecutable(argc > 0 ? argv[0] : nullptr);
    // SIGTERM, SIGHUP and SIGINT end the shell from any state, writing the desktop file as "end" does.
    host::installEndSignals(endOnSignal);

    // The PC-98's COPY and STOP interrupts have no counterpart here; nothing to silence.
    mouse::reset();
    mouse::setPosition(0, 0);
    while (kbd::readKey(kbd::ReadPeek) != NoKey) kbd::readKey(0);

    if (win::startWindowSystem(4, wm::frameProcedure) != 0) failStartup("");
    gfx::screenMode(3, 1, 0, 1);
    win::setHandler(win::desktop(), desktopHandler);
    setDesktopWriter(writeDesktop);

    messageWindow = win::createWindow(win::desktop(), 184, 176, 300, 48, 2, 11, 15, win::GridCells, win::Hidden);
    if (!messageWindow) failStartup("");
    wm::installWindowManager(messageWindow);
    fileops::installFileOperations();
    installQuitDialog();

    if (!allocateSessionBuffers()) failStartup("Cannot allocate memory.");

    win::setFixedWindowCount(1);
    emptyMarkedList();
    mouse::setPosition(0, 0);
    mouse::setMickeyRatio(4, 4);
    win::resetColourRoles();

    // A missing or unreadable desktop file only means a start with the defaults.
    const std::string desktopFile = desktopFilePath();
    setDesktopPath(desktopFile.c_str());
    readDesktopFile(desktopFile);

    const int config = readConfiguration(configurationPath());
    if (config != 0) failStartup(configurationMessage(config));

    setStartDirectory(files::currentDirectory());

    applyDesktopPointerSettings();

    switch (win::loadPictures(win::pictureDirectory())) {
    case win::LoadOk: break;
    case win::LoadNoMemory: failStartup("Cannot allocate icon graphic data memory.");
    default: failStartup("Cannot open icon graphic data files.");
    }
    win::setCursor(win::CursorKind::Normal);

    switch (paletteSwitch(argc, argv)) {
    case PaletteSwitch::Unchanged: break;
    case PaletteSwitch::Default: settings::setDefaultPalette(); break;
    case PaletteSwitch::None:
        if (desktopLoaded())
            applyDesktopColours();
        else
            settings::setDefaultPalette();
        break;
    }

    win::Window* desk = win::desktop();
    desk->foreColour = desk->client->foreColour = static_cast<int16_t>(win::colourRole(win::RoleRootWindow));
    desk->backColour = desk->client->backColour = static_cast<int16_t>(win::colourRole(win::RoleRootWindow));

    acc::installAccessories();
    openApplications();

    win::setTarget(desk, win::TargetMode::FrameColumns);
    win::fullRepaint(desk);
    mouse::show();

    win::input().key = NoKey;
    win::input().shift = 0;

    if (tasks::create(mainLoop, tasks::MainLoopStack) != 1 || tasks::create(timerTask, tasks::TimerStack) != 1)
        endShell(ExitEnd, "", false);
    tasks::start();
}

}  // namespace kob::startup
