// The end of the session and the values start-up leaves for the rest of the shell.
#include "core/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "files/doslayer.h"
#include "platform/machine/tasks.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/dialog.h"

namespace kob::core {

namespace {

int (*desktopWriter)() = nullptr;
void (*endHook)() = nullptr;
char* startDirectoryBuffer = nullptr;  // files::DirectoryBytes
char* desktopPath = nullptr;           // files::PathBytes
bool programWaiting = false;
dos::HostRun programRun;

void copyBounded(char* to, size_t capacity, const char* from) {
    if (to) std::snprintf(to, capacity, "%s", from ? from : "");
}

void closeApplicationWindows() {
    win::Window* desk = win::desktop();
    if (!desk) return;
    std::vector<uint16_t> ids;
    for (win::Window* w = win::frontChild(desk); w && !win::isClientRecord(w); w = w->next)
        if (w->type != win::WindowType::None) ids.push_back(w->id);
    for (uint16_t id : ids) {
        if (win::Window* w = win::findChildById(desk, id, 0)) {
            win::setTarget(w, win::TargetMode::Client);
            win::send(w, win::Msg::Close);
        }
    }
}

}  // namespace

void setDesktopWriter(int (*write)()) { desktopWriter = write; }
void setEndHook(void (*hook)()) { endHook = hook; }
const char* startDirectory() { return startDirectoryBuffer ? startDirectoryBuffer : ""; }
char* desktopPathBuffer() { return desktopPath; }

bool allocateSessionBuffers() {
    // A fresh start after a program keeps the buffers of the first.
    if (startDirectoryBuffer && desktopPath) return true;
    // The far heap serves these like every other record, so a tight budget fails here, clearly.
    startDirectoryBuffer = static_cast<char*>(heap::allocate(files::DirectoryBytes));
    desktopPath = static_cast<char*>(heap::allocate(files::PathBytes));
    return startDirectoryBuffer && desktopPath;
}

void setStartDirectory(const char* directory) { copyBounded(startDirectoryBuffer, files::DirectoryBytes, directory); }
void setDesktopPath(const char* path) { copyBounded(desktopPath, files::PathBytes, path); }

void endShellForProgram(const dos::HostRun& run) {
    programRun = run;
    programWaiting = true;
    if (win::screenRecord()) {
        win::setTarget(win::screenRecord(), win::TargetMode::Client);
        mouse::hide();
        // Every application ends on Close as it does itself (each window frees its state); the shut-down
        // frees the rest. Nothing is drawn meanwhile: the screen is the program's.
        win::setFlags(win::screenRecord(), win::WindowFlag::Hidden);
        closeApplicationWindows();
        win::shutDownWindowSystem();
    }
    tasks::stop();
    // No start-up to come back to.
    programWaiting = false;
    endShell(ExitEnd, "", false);
}

bool takeProgramInPlace(dos::HostRun& run) {
    if (!programWaiting) return false;
    programWaiting = false;
    run = std::move(programRun);
    programRun = {};
    return true;
}

namespace {

// The desktop file through the writer, which tells a failure on standard error: 0, or why it failed.
int saveDesktop() {
    if (!desktopWriter || desktopWriter() == 0) return 0;
    return errno != 0 ? errno : EIO;
}

// The end after the desktop file was written or not: the windows go, the screens are cleared when the
// file was to be saved, the message goes to standard error, and the process exits with the code.
[[noreturn]] void leave(int exitCode, const char* message, bool save) {
    if (win::screenRecord()) {
        win::setTarget(win::screenRecord(), win::TargetMode::Client);
        mouse::hide();
        win::shutDownWindowSystem();
    }
    if (save) {
        gfx::setView(0, 0, gfx::ScreenWidth - 1, gfx::ScreenHeight - 1);
        gfx::fillBox(0, 0, gfx::ScreenWidth - 1, gfx::ScreenHeight - 1, 0);
        text::setWindow(1, 1, text::Columns, text::Rows);
        text::clearWindow();
    }
    if (message && *message) {
        std::fputs(message, stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(exitCode);
}

}  // namespace

void endShell(int exitCode, const char* message, bool save) {
    if (endHook) endHook();
    if (save) saveDesktop();
    leave(exitCode, message, save);
}

void endShellByUser(int exitCode) {
    if (endHook) endHook();
    if (const int why = saveDesktop(); why != 0) {
        // One line of the alert box, which must fit the screen.
        char line[DesktopAlertColumns + 1];
        std::snprintf(line, sizeof line, "%s%s", DesktopNotSaved, std::strerror(why));
        wm::showAlert(line);
    }
    leave(exitCode, "", true);
}

void endOnSignal(int signalNumber) { endShell(ExitSignalBase + signalNumber, "", true); }

}  // namespace kob::core
