// The shared input state and the drag record.
#include "core/input.h"

namespace kob::core {

namespace {
InputState inputState;
DragState dragState;
}  // namespace

InputState& input() { return inputState; }
DragState& drag() { return dragState; }

}  // namespace kob::core
