// Time of day, a monotonic millisecond count and delays, on a real clock or on a virtual one for tests.
#pragma once
#include <cstdint>

namespace kob::clock {

struct TimeOfDay {
    int hour, minute, second, hundredths;
};

struct Date {
    int year, month, day;
};

uint64_t milliseconds();        // monotonic, since the clock was set up
TimeOfDay timeOfDay();
int64_t millisecondsOfDay();    // the time of day in milliseconds since midnight (timeOfDay's own source)
Date date();
void delay(int milliseconds);   // a virtual clock advances instead of sleeping

// The virtual clock: time moves only through advance() and delays.
void useVirtual(bool on);
bool isVirtual();
void advance(uint64_t milliseconds);
void setTimeOfDay(int hour, int minute, int second);
void setDate(int year, int month, int day);

}  // namespace kob::clock
