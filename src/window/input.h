// The machine's input state, kept by the main loop and the modal loops that read the keyboard and the
// pointer, and the drag record. Handlers get their key, shift, pointer and buttons in their message. The
// machine's names for the keyboard and the pointer come with it as they are (key words and scan codes,
// shift bits, kbd::readKey, mouse::ButtonLeft, mouse::doubleClickTest ...): applications reach them here.
#pragma once
#include <cstdint>

#include "platform/machine/keyboard.h"
#include "window/messages.h"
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
    Msg currentCode = Msg::Idle; // the message code being dispatched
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

// Asks the loop that dispatches key messages to dispatch this key next, as if it had been typed (the
// key phase runs once more with it).
void redispatchKey(KeyWord key, uint8_t shift);

// The message a dispatcher sends for the code with the input state as it stands.
Message inputMessage(Msg code);

// Reads the pointer into the input state (position and buttons) and returns what it read.
mouse::State readPointer();

}  // namespace kob::win
