// The key-message and hit-test hooks with their defaults, and the count of fixed windows.
#include "window/hooks.h"

#include "window/hittest.h"

namespace kob::win {

namespace {

KeyMessageFn keyMessageFn = nullptr;
HitTestFn hitTestFn = nullptr;
int fixedWindows = 1;

}  // namespace

void setKeyMessageFunction(KeyMessageFn fn) { keyMessageFn = fn; }
void setHitTestFunction(HitTestFn fn) { hitTestFn = fn; }

Msg keyMessage(Window* window, KeyWord key) {
    if (keyMessageFn) return keyMessageFn(window, key);
    if (key == NoKey) return Msg::Idle;
    return scanOf(key) == ScanEsc ? Msg::SystemMenu : Msg::Key;
}

Hit hitTest(Window* window, int32_t x, int32_t y) {
    if (hitTestFn) return hitTestFn(window, x, y);
    return plainHitTest(window, x, y);
}

int fixedWindowCount() { return fixedWindows; }
void setFixedWindowCount(int count) { fixedWindows = count; }

}  // namespace kob::win
