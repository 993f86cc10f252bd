// The clock: one text line with the time of day, renewed when the second changes. Behind other windows
// it renews only its text, so a window partly over it is not overdrawn with its background.
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::acc {

constexpr int32_t ClockX = 536, ClockY = 32;  // from the desktop's scroll origin
constexpr int32_t ClockWidth = 96, ClockHeight = 16;
constexpr uint32_t ClockInterval = 70;        // hundredths
constexpr char ClockTitle[] = "dclock";
constexpr char ClockFormat[] = "  %02d:%02d:%02d  ";
// A reading taken later than this in its second is renewed on the next tick even in the same second.
constexpr int LateHundredths = 60;

// The clock's own record, in this byte order.
struct ClockTime {
    static constexpr win::WindowType Type = win::WindowType::Clock;
    uint8_t minute = 0, hour = 0, hundredths = 0, second = 0;
};

// 0, or -1 when the window or its time record cannot be made. With a desktop record (24 bytes) the
// window comes back as recorded; without one it opens at the default place.
int openClock(const uint8_t* record);
// The same, giving the window (null on failure).
win::Window* makeClock(const uint8_t* record);
win::Reply clockHandler(win::Window* window, const win::Message& message);

// The stored reading (null for a window that is no clock).
const ClockTime* clockTime(const win::Window* window);

}  // namespace kob::acc
