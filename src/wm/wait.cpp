// The waiting helpers of the window manager's loops.
#include "wm/wait.h"

#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/tasks.h"

namespace kob::wm {

namespace {

constexpr kbd::ReadMode DiscardKeys = kbd::ReadMode::Discard;

}  // namespace

void idlePass() {
    // A key left waiting would keep the front end from delivering the next event: the wait would spin for
    // ever (headless) or take a whole core until the button is let go (SDL).
    while (kbd::pending() > 0) kbd::readKey(DiscardKeys);
    mouse::takeWheel();  // turned while no list takes it
    host::idle();
    tasks::yield();
}

void waitUntilIdle() {
    for (;;) {
        while (kbd::pending() > 0) kbd::readKey(DiscardKeys);
        mouse::takeWheel();
        if (mouse::read().buttons == 0) return;
        idlePass();
    }
}

void waitForRelease() {
    while (mouse::read().buttons != 0) {
        host::idle();
        tasks::yield();
    }
}

}  // namespace kob::wm
