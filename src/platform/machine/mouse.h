// Mouse services in the shape of the common driver interface, and the double-click test built on them.
#pragma once
#include <cstdint>

namespace kob::mouse {

enum Buttons : int { ButtonNone = 0, ButtonLeft = 1, ButtonRight = 2, ButtonBoth = 3 };

struct State {
    int x, y;     // screen pixels; -1, -1 without a driver
    int buttons;  // Buttons bits
};

int reset();                 // non-zero when a pointer device is present; the pointer is hidden
void show();
void hide();
int query();                 // -1 no driver, 1 shown, 0 hidden
State read();
void setPosition(int x, int y);
void setMickeyRatio(int horizontal, int vertical);
void mickeyRatio(int& horizontal, int& vertical);
void setCursorShape(int hotX, int hotY, const uint8_t* shape64);  // AND mask 32 bytes, then XOR mask 32 bytes
const uint8_t* cursorShape();
void cursorHotSpot(int& hotX, int& hotY);
void confineX(int x1, int x2);
void confineY(int y1, int y2);
int pressCount(int buttonIndex);  // 0 left, 1 right: presses since the last call

int doubleClickTime();
void setDoubleClickTime(int milliseconds);
// The answer of the double-click test (the numbers are the driver's).
enum class ClickAnswer : int {
    NotHeld = -1,  // no mouse, another button, or the button is not down
    None = 0,      // moved or held too long: no click
    Single = 1,
    Double = 2,
};
ClickAnswer doubleClickTest(int x, int y, int button);

// Notches of the wheel turned since the last take: y away from the user (up) positive, x to the right
// positive. Only the main loop takes them; waits that drop the waiting keys drop these too.
struct Wheel {
    int x, y;
};
Wheel takeWheel();

// Host side (front ends and tests).
void hostSetPresent(bool present);          // takes effect at the next reset
void hostMoveTo(int x, int y);              // absolute screen pixels, clamped to the confinement
void hostMoveBy(int mickeysX, int mickeysY);  // relative motion, scaled by the mickey ratio
void hostButton(int button, bool down);     // ButtonLeft or ButtonRight
void hostWheel(int notchesX, int notchesY);  // adds to the notches not yet taken (at most MaxWheelNotches)
constexpr int MaxWheelNotches = 16;
// Changes from the host that the program has not read yet (read() from the main-loop task clears them):
// a front end holds later input back meanwhile, so that the program sees each press and release where it
// happened, with the button as it was at each position.
bool hostButtonChangeUnread();
bool hostPointerUnread();                   // a button change or a move by the host
State hostState();                          // read() without counting as the program's reading
uint64_t generation();                      // bumped when the visible pointer changes

}  // namespace kob::mouse
