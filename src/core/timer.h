// The timer task (task 1): Msg::Timer to every top-level window whose periodic timer ran out.
#pragma once
#include <cstdint>

#include "platform/machine/clock.h"

namespace kob::core {

[[noreturn]] void timerTask();

// Hundredths of a second from one time of day to the next; 100 when the clock passed midnight.
int32_t elapsedHundredths(const clock::TimeOfDay& previous, const clock::TimeOfDay& now);

// One turn of the task after the time of day moved from previous to now (exposed for tests).
void timerTurn(const clock::TimeOfDay& previous, const clock::TimeOfDay& now);

}  // namespace kob::core
