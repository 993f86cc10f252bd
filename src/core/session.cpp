// The end of the session and the values start-up leaves for the rest of the shell.
#include "core/session.h"

#include <cstdio>
#include <cstdlib>

#include "files/doslayer.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::core {

namespace {

int (*desktopWriter)() = nullptr;
void (*endHook)() = nullptr;
char* startDirectoryBuffer = nullptr;  // files::DirectoryBytes
char* desktopPath = nullptr;           // files::PathBytes

void copyBounded(char* to, size_t capacity, const char* from) {
    if (to) std::snprintf(to, capacity, "%s", from ? from : "");
}

}  // namespace

void setDesktopWriter(int (*write)()) { desktopWriter = write; }
void setEndHook(void (*hook)()) { endHook = hook; }
const char* startDirectory() { return startDirectoryBuffer ? startDirectoryBuffer : ""; }
char* desktopPathBuffer() { return desktopPath; }

bool allocateSessionBuffers() {
    // The far heap serves these like every other record, so a tight budget fails here, clearly.
    startDirectoryBuffer = static_cast<char*>(heap::allocate(files::DirectoryBytes));
    desktopPath = static_cast<char*>(heap::allocate(files::PathBytes));
    return startDirectoryBuffer && desktopPath;
}

void setStartDirectory(const char* directory) { copyBounded(startDirectoryBuffer, files::DirectoryBytes, directory); }
void setDesktopPath(const char* path) { copyBounded(desktopPath, files::PathBytes, path); }

void endShell(int exitCode, const char* message, bool save) {
    if (endHook) endHook();
    if (save && desktopWriter) desktopWriter();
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

void endOnSignal(int signalNumber) { endShell(ExitSignalBase + signalNumber, "", true); }

}  // namespace kob::core
