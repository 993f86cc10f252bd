// The shared input state and the drag record.
#include "window/input.h"

namespace kob::win {

namespace {
InputState inputState;
DragState dragState;
}  // namespace

InputState& input() { return inputState; }
DragState& drag() { return dragState; }

void redispatchKey(KeyWord key, uint8_t shift) {
    inputState.key = key;
    inputState.shift = shift;
    inputState.keyRedispatch = 1;
}

Message inputMessage(Msg code) {
    return Message{.code = code,
                   .key = inputState.key,
                   .shift = inputState.shift,
                   .x = inputState.pointerX,
                   .y = inputState.pointerY,
                   .buttons = inputState.buttons};
}

mouse::State readPointer() {
    const mouse::State st = mouse::read();
    inputState.pointerX = static_cast<int16_t>(st.x);
    inputState.pointerY = static_cast<int16_t>(st.y);
    inputState.buttons = static_cast<uint16_t>(st.buttons);
    return st;
}

}  // namespace kob::win
