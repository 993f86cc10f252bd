// Mouse services modelled on the common driver: pointer state, speed, confinement, shape and press counts,
// fed by the front end; and the double-click test on top of them.
#include "platform/machine/mouse.h"

#include <algorithm>

#include "platform/machine/tasks.h"
#include "platform/machine/host.h"

namespace kob::mouse {

namespace {

constexpr int ScreenRight = 639;
constexpr int ScreenBottom = 399;
constexpr int DefaultRatio = 4;  // mickeys per pixel times 4: at 4 one mickey moves one pixel
constexpr int DefaultDoubleClickTime = 200;
constexpr int DoubleClickSteps = 10;

struct Driver {
    bool hostPresent = true;  // the device the front end offers
    bool present = true;      // what the last reset found
    bool shown = false;
    int x = 0, y = 0;
    int buttons = ButtonNone;
    int left = 0, top = 0, right = ScreenRight, bottom = ScreenBottom;  // confinement, inclusive
    int ratioX = DefaultRatio, ratioY = DefaultRatio;
    int remainderX = 0, remainderY = 0;  // motion not yet worth a whole pixel, in quarter mickeys
    int presses[2] = {0, 0};
    const uint8_t* shape = nullptr;
    int hotX = 0, hotY = 0;
    int doubleClickTime = DefaultDoubleClickTime;
    uint64_t generation = 0;
    bool unreadButton = false;  // a button change the program has not read yet
    bool unreadMove = false;    // a move by the host the program has not read yet
    int wheelX = 0, wheelY = 0;  // notches not yet taken
};

Driver driver;

void changed() { ++driver.generation; }

// Moves the pointer inside the confinement; a visible change bumps the generation.
void place(int x, int y) {
    x = std::clamp(x, driver.left, driver.right);
    y = std::clamp(y, driver.top, driver.bottom);
    if (x == driver.x && y == driver.y) return;
    driver.x = x;
    driver.y = y;
    changed();
}

// Whole pixels in `mickeys` at `ratio`, keeping the fraction for the next motion.
int scale(int mickeys, int ratio, int& remainder) {
    remainder += mickeys * DefaultRatio;
    int pixels = remainder / ratio;
    remainder -= pixels * ratio;
    return pixels;
}

bool moved(const State& s, int x, int y) { return s.x != x || s.y != y; }

}  // namespace

int reset() {
    driver.present = driver.hostPresent;
    if (driver.shown) changed();
    driver.shown = false;
    driver.left = 0;
    driver.top = 0;
    driver.right = ScreenRight;
    driver.bottom = ScreenBottom;
    driver.presses[0] = driver.presses[1] = 0;
    driver.remainderX = driver.remainderY = 0;
    driver.wheelX = driver.wheelY = 0;
    place(driver.x, driver.y);
    return driver.present ? 1 : 0;
}

void show() {
    if (!driver.present || driver.shown) return;
    driver.shown = true;
    changed();
}

void hide() {
    if (!driver.present || !driver.shown) return;
    driver.shown = false;
    changed();
}

int query() {
    if (!driver.present) return -1;
    return driver.shown ? 1 : 0;
}

State read() {
    // The timer task's readings (a clock repainting near the pointer) do not count: the main loop has
    // not seen the change yet.
    if (!tasks::started() || tasks::current() == 0) {
        driver.unreadButton = false;
        driver.unreadMove = false;
    }
    return hostState();
}

State hostState() {
    if (!driver.present) return State{-1, -1, ButtonNone};
    return State{driver.x, driver.y, driver.buttons};
}

void setPosition(int x, int y) {
    if (!driver.present) return;
    place(x, y);
}

void setMickeyRatio(int horizontal, int vertical) {
    if (!driver.present || horizontal < 1 || vertical < 1) return;
    driver.ratioX = horizontal;
    driver.ratioY = vertical;
    driver.remainderX = driver.remainderY = 0;
}

void mickeyRatio(int& horizontal, int& vertical) {
    horizontal = driver.ratioX;
    vertical = driver.ratioY;
}

void setCursorShape(int hotX, int hotY, const uint8_t* shape64) {
    if (!driver.present) return;
    bool wasShown = driver.shown;
    hide();
    driver.shape = shape64;
    driver.hotX = hotX;
    driver.hotY = hotY;
    changed();
    if (wasShown) show();
}

const uint8_t* cursorShape() { return driver.shape; }

void cursorHotSpot(int& hotX, int& hotY) {
    hotX = driver.hotX;
    hotY = driver.hotY;
}

void confineX(int x1, int x2) {
    if (!driver.present) return;
    if (x1 > x2) std::swap(x1, x2);
    driver.left = std::clamp(x1, 0, ScreenRight);
    driver.right = std::clamp(x2, 0, ScreenRight);
    place(driver.x, driver.y);
}

void confineY(int y1, int y2) {
    if (!driver.present) return;
    if (y1 > y2) std::swap(y1, y2);
    driver.top = std::clamp(y1, 0, ScreenBottom);
    driver.bottom = std::clamp(y2, 0, ScreenBottom);
    place(driver.x, driver.y);
}

int pressCount(int buttonIndex) {
    if (!driver.present || buttonIndex < 0 || buttonIndex > 1) return 0;
    int count = driver.presses[buttonIndex];
    driver.presses[buttonIndex] = 0;
    return count;
}

Wheel takeWheel() {
    const Wheel turned{driver.wheelX, driver.wheelY};
    driver.wheelX = driver.wheelY = 0;
    return turned;
}

int doubleClickTime() { return driver.doubleClickTime; }

void setDoubleClickTime(int milliseconds) {
    if (milliseconds >= 0) driver.doubleClickTime = milliseconds;
}

ClickAnswer doubleClickTest(int x, int y, int button) {
    if (!driver.present || (button != ButtonLeft && button != ButtonRight)) return ClickAnswer::NotHeld;
    if (read().buttons != button) return ClickAnswer::NotHeld;
    const int index = button == ButtonLeft ? 0 : 1;
    const int step = driver.doubleClickTime / DoubleClickSteps;
    pressCount(index);

    // Wait for the release; moving or holding on means no click.
    bool released = false;
    for (int i = 0; i < DoubleClickSteps && !released; ++i) {
        host::delay(step);
        State s = read();
        if (s.buttons == ButtonNone)
            released = true;
        else if (moved(s, x, y))
            return ClickAnswer::None;
    }
    if (!released) return ClickAnswer::None;

    // Wait for the second press at the same spot.
    for (int i = 0; i < DoubleClickSteps; ++i) {
        host::delay(step);
        if (pressCount(index) != 0) return ClickAnswer::Double;
        if (moved(read(), x, y)) return ClickAnswer::Single;
    }
    return ClickAnswer::Single;
}

void hostSetPresent(bool present) { driver.hostPresent = present; }

void hostMoveTo(int x, int y) {
    const uint64_t before = driver.generation;
    place(x, y);
    if (driver.generation != before) driver.unreadMove = true;
}

void hostMoveBy(int mickeysX, int mickeysY) {
    int dx = scale(mickeysX, driver.ratioX, driver.remainderX);
    int dy = scale(mickeysY, driver.ratioY, driver.remainderY);
    hostMoveTo(driver.x + dx, driver.y + dy);
}

void hostButton(int button, bool down) {
    if (button != ButtonLeft && button != ButtonRight) return;
    const int index = button == ButtonLeft ? 0 : 1;
    bool wasDown = (driver.buttons & button) != 0;
    if (down && !wasDown) ++driver.presses[index];
    if (down != wasDown) driver.unreadButton = true;
    driver.buttons = down ? (driver.buttons | button) : (driver.buttons & ~button);
}

void hostWheel(int notchesX, int notchesY) {
    if (!driver.present) return;
    // A wheel spun while the program was busy moves a screenful at most, not for ever after.
    driver.wheelX = std::clamp(driver.wheelX + std::clamp(notchesX, -MaxWheelNotches, MaxWheelNotches),
                               -MaxWheelNotches, MaxWheelNotches);
    driver.wheelY = std::clamp(driver.wheelY + std::clamp(notchesY, -MaxWheelNotches, MaxWheelNotches),
                               -MaxWheelNotches, MaxWheelNotches);
}

bool hostButtonChangeUnread() { return driver.unreadButton; }

bool hostPointerUnread() { return driver.unreadButton || driver.unreadMove; }

uint64_t generation() { return driver.generation; }

}  // namespace kob::mouse
