// The program's own start of the desktop for test fixtures, and its undoing.
#include "support/desktop.h"

#include "core/session.h"
#include "files/doslayer.h"
#include "platform/dos/error.h"
#include "platform/machine/farheap.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/hooks.h"
#include "window/input.h"
#include "window/pictures.h"
#include "window/window.h"
#include "wm/dialog.h"
#include "wm/install.h"

namespace kob::testsupport {

void resetMachine(bool pointerPresent) {
    heap::setBudget(64ull * 1024 * 1024);
    text::reset();
    kbd::reset();
    kbd::hostSetShift(0);
    mouse::hostSetPresent(pointerPresent);
    mouse::hostButton(mouse::ButtonLeft, false);
    mouse::hostButton(mouse::ButtonRight, false);
    win::input() = win::InputState{};
}

::testing::AssertionResult startTestDesktop(const startup::StartOptions& options, bool pointerPresent) {
    resetMachine(pointerPresent);
    if (const char* failure = startup::startDesktop(options))
        return ::testing::AssertionFailure() << "the start of the desktop failed: \"" << failure << "\"";
    return ::testing::AssertionSuccess();
}

void stopTestDesktop() {
    win::installWindowSystemServices({});
    dos::setCriticalBox(nullptr);
    files::setDirectoryPrompt(nullptr);
    wm::installShellServices({});
    wm::setMessageWindow(nullptr);
    core::setDesktopWriter(nullptr);
    win::releasePictures();
    win::shutDownWindowSystem();
    kbd::reset();
    kbd::hostSetShift(0);
}

}  // namespace kob::testsupport
