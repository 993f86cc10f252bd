// The input state shared by the main loop and every handler, and the drag record.
#pragma once
#include <cstdint>

#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"

namespace kob::win {
struct Window;
struct Control;
}  // namespace kob::win

namespace kob::win {

struct InputState {
    KeyWord key = NoKey;         // the key of this pass; -1 again before the pointer phase
    uint8_t shift = 0;           // ShiftShift | ShiftCtrl
    uint16_t currentCode = 0;    // the message code being dispatched (the modal loop reads it)
    int16_t pointerX = 0, pointerY = 0;
    uint16_t buttons = 0;        // 1 left, 2 right; cleared after the pointer phase
    uint8_t keyRedispatch = 0;   // set by a handler: run the key phase once more
    uint8_t pointerRedispatch = 0;
    bool dragging = false;       // the drag loop is running
};

struct DragState {
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;
    win::Window* source = nullptr;  // set by the window that starts a drag; null = nothing to drag
    win::Window* target = nullptr;
    win::Control* item = nullptr;   // the dragged item, a control of the source
    win::Control* targetControl = nullptr;
    uint16_t dropButtons = 0;
};

InputState& input();
DragState& drag();

// Reads the pointer into the input state (position and buttons) and returns what it read.
mouse::State readPointer();

// The machine's names for the pointer and the keyboard, as handlers use them. The key words, scan
// codes and shift bits (KeyWord, NoKey, Scan..., Shift..., scanOf) come with this header as they are.
using PointerState = kob::mouse::State;
using kob::mouse::ButtonBoth;
using kob::mouse::ButtonLeft;
using kob::mouse::ButtonNone;
using kob::mouse::ButtonRight;
using kob::mouse::Buttons;
using kob::mouse::ClickAnswer;
using kob::mouse::confineX;
using kob::mouse::confineY;
using kob::mouse::doubleClickTest;
using kob::mouse::doubleClickTime;
using kob::mouse::mickeyRatio;
using kob::mouse::setDoubleClickTime;
using kob::mouse::setMickeyRatio;
// The pointer as the driver reports it now, leaving the input state alone.
inline PointerState pointerNow() { return kob::mouse::read(); }

using kob::kbd::readKey;
using kob::kbd::ReadMode;
using kob::kbd::shiftState;
using kob::kbd::takeKey;
inline int keysWaiting() { return kob::kbd::pending(); }

}  // namespace kob::win
