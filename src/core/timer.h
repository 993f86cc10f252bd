// The timer task (task 1): Msg::Timer to every top-level window whose periodic timer ran out.
#pragma once
#include <cstdint>

#include "platform/machine/clock.h"

namespace kob::core {

[[noreturn]] void timerTask();

// Hundredths of a second from one time of day to the next; 100 when the clock passed midnight.
int32_t elapsedHundredths(const clock::TimeOfDay& previous, const clock::TimeOfDay& now);

// The clock milliseconds at which a timer needing `left` more hundredths after the turn that saw the time of
// day `seen` falls due: when the time of day reaches that hundredth, reckoned from the time of day now
// (msOfDay) at the clock's nowMs. One millisecond later than that, as both clocks are read in whole
// milliseconds: a wait that ends there never finds the timer short of its interval.
uint64_t timerDueAt(const clock::TimeOfDay& seen, int64_t left, uint64_t nowMs, int64_t msOfDay);

// One turn of the task after the time of day moved from previous to now (exposed for tests).
void timerTurn(const clock::TimeOfDay& previous, const clock::TimeOfDay& now);

}  // namespace kob::core
