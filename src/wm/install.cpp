// The window manager's hooks into the window system, the main loop and the DOS layer.
#include "wm/install.h"

#include "window/hooks.h"
#include "window/frame.h"
#include "wm/criterr.h"
#include "wm/defaulthandler.h"
#include "wm/dialog.h"
#include "wm/frame.h"

namespace kob::wm {

void installWindowManager(win::Window* messageWindow) {
    win::setFrameHook(frameProcedure);
    win::setHitTestFunction(frameHitTest);
    win::setKeyMessageFunction(keyMessageFor);
    setMessageWindow(messageWindow);
    installCriticalErrorHandler();
}

}  // namespace kob::wm
