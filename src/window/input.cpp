// The shared input state and the drag record.
#include "window/input.h"

namespace kob::win {

namespace {
InputState inputState;
DragState dragState;
}  // namespace

InputState& input() { return inputState; }
DragState& drag() { return dragState; }

mouse::State readPointer() {
    const mouse::State st = mouse::read();
    inputState.pointerX = static_cast<int16_t>(st.x);
    inputState.pointerY = static_cast<int16_t>(st.y);
    inputState.buttons = static_cast<uint16_t>(st.buttons);
    return st;
}

}  // namespace kob::win
