// Start-up in its fixed order, and the end of the shell: the one way out of the process.
#include "core/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "accessories/accessorywindow.h"
#include "core/apps.h"
#include "core/config.h"
#include "core/desktopfile.h"
#include "core/desktopwin.h"
#include "core/input.h"
#include "core/mainloop.h"
#include "core/pictures.h"
#include "core/tasks.h"
#include "fileops/doslayer.h"
#include "fileops/driveprompt.h"
#include "core/timer.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/textlayer.h"
#include "settings/palette.h"
#include "viewer/quitdialog.h"
#include "window/colours.h"
#include "window/hittest.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"
#include "wm/frame.h"
#include "wm/install.h"

namespace kob::core {

namespace {

// Null until start-up installs one; endShell tests it before calling, so a start that fails
// earlier can still end.
int (*desktopWriter)() = nullptr;
win::Window* messageWindow = nullptr;
char* startDirectoryBuffer = nullptr;  // files::DirectoryBytes
char* desktopPath = nullptr;           // files::PathBytes

// None means no switch was given, which lets the loaded desktop file decide the colours.
enum class PaletteSwitch { None, Default, Unchanged };

// Only the first argument counts, and only its first two characters.
PaletteSwitch paletteSwitch(int argc, char** argv) {
    // A longer word with the same start also matches: "-next" counts as "-n", while "-N" or a "-n"
    // in second place gives None.
    if (argc < 2 || !argv[1]) return PaletteSwitch::None;
    if (std::strncmp(argv[1], "-i", 2) == 0) return PaletteSwitch::Default;
    if (std::strncmp(argv[1], "-n", 2) == 0) return PaletteSwitch::Unchanged;
    return PaletteSwitch::None;
}

// Cuts text that is too long to capacity - 1 characters plus the NUL, and turns null into an empty
// string. The target must already be allocated.
void copyBounded(char* to, size_t capacity, const char* from) {
    std::snprintf(to, capacity, "%s", from ? from : "");
}

// Passes save as false so that a half-finished start neither overwrites the desktop file nor
// clears the screen.
[[noreturn]] void failStartup(const char* message) { endShell(ExitStartupFailed, message, false); }

}  // namespace

void setDesktopWriter(int (*write)()) { desktopWriter = write; }
// Gives an empty string before the buffer exists, so callers need no null check; desktopPathBuffer
// does return null until then.
const char* startDirectory() { return startDirectoryBuffer ? startDirectoryBuffer : ""; }
char* desktopPathBuffer() { return desktopPath; }

// The order matters: windows and buffers exist before the files are read, and the tasks start
// last, once everything they use is set up.
int shellMain(int argc, char** argv) {
    pictures::setProgramDirectoryFromExecutable(argc > 0 ? argv[0] : nullptr);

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
    files::installDrivePrompt();
    viewer::installQuitDialog();

    // The far heap serves these like every other record, so a tight budget fails here, clearly.
    startDirectoryBuffer = static_cast<char*>(heap::allocate(files::DirectoryBytes));
    desktopPath = static_cast<char*>(heap::allocate(files::PathBytes));
    // Either allocation failing ends the start with code 88, before anything is copied into the
    // buffers.
    if (!startDirectoryBuffer || !desktopPath) failStartup("Cannot allocate memory.");

    setFixedWindowCount(1);
    emptyMarkedList();
    mouse::setPosition(0, 0);
    mouse::setMickeyRatio(4, 4);
    win::resetColourRoles();

    // A missing or unreadable desktop file only means a start with the defaults.
    const std::string desktopFile = desktopFilePath();
    // Stored before the read, whose result is ignored, so the path is known even when the file is
    // missing.
    copyBounded(desktopPath, files::PathBytes, desktopFile.c_str());
    readDesktopFile(desktopFile);

    const int config = readConfiguration(configurationPath());
    if (config != 0) failStartup(configurationMessage(config));

    copyBounded(startDirectoryBuffer, files::DirectoryBytes, files::currentDirectory());

    applyDesktopPointerSettings();

    // No break follows the failing cases because failStartup never returns; any result other than
    // the two named ones takes the default.
    switch (pictures::loadPictures(pictures::pictureDirectory())) {
    case pictures::LoadOk: break;
    case pictures::LoadNoMemory: failStartup("Cannot allocate icon graphic data memory.");
    default: failStartup("Cannot open icon graphic data files.");
    }
    win::setCursor(win::CursorKind::Normal);

    // "-i" forces the default palette even over a loaded desktop file, and "-n" leaves the palette
    // untouched.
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
    // The desktop and its client are separate records, so both need the colour; foreground and
    // background get the same value.
    desk->foreColour = desk->client->foreColour = static_cast<int16_t>(win::colourRole(win::RoleRootWindow));
    desk->backColour = desk->client->backColour = static_cast<int16_t>(win::colourRole(win::RoleRootWindow));

    acc::registerMemoryAndClock();
    openApplications();

    win::setTarget(desk, win::TargetMode::FrameColumns);
    win::fullRepaint(desk);
    mouse::show();

    input().key = NoKey;
    input().shift = 0;

    // The timer task is created only if the main loop got its stack; either refusal ends with 111,
    // without saving.
    if (tasks::create(mainLoop, tasks::MainLoopStack) != 1 || tasks::create(timerTask, tasks::TimerStack) != 1)
        endShell(ExitEnd, "", false);
    tasks::start();
}

void endShell(int exitCode, const char* message, bool save) {
    // Runs while the windows still exist, and its result is ignored: a failed write does not stop
    // the exit.
    if (save && desktopWriter) desktopWriter();
    // Null when the window system is not up, in which case there is nothing to tear down.
    if (win::screenRecord()) {
        win::setTarget(win::screenRecord(), win::TargetMode::Client);
        mouse::hide();
        win::shutDownWindowSystem();
    }
    if (save) {
        // The view and the text window are widened to the full screen first, since a smaller one
        // left by a window would limit the clearing.
        gfx::setView(0, 0, gfx::ScreenWidth - 1, gfx::ScreenHeight - 1);
        gfx::fillBox(0, 0, gfx::ScreenWidth - 1, gfx::ScreenHeight - 1, 0);
        text::setWindow(1, 1, text::Columns, text::Rows);
        text::clearWindow();
    }
    // Printed after the clearing, which would otherwise wipe it off the screen.
    if (message && *message) {
        std::fputs(message, stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Exit does not unwind the stack, so destructors of locals in shellMain or in the calling task
    // do not run.
    std::exit(exitCode);
}

}  // namespace kob::core
