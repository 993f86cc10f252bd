// Packed DOS date and time words and their conversion to and from host times (local time).
#pragma once
#include <cstdint>
#include <ctime>

namespace kob::dos {

// Date: bits 15-9 years since 1980, 8-5 month, 4-0 day. Time: bits 15-11 hour, 10-5 minute, 4-0 seconds / 2.
struct DosStamp {
    uint16_t date;
    uint16_t time;
};

constexpr int FirstYear = 1980;
constexpr int LastYear = 2107;

constexpr uint16_t packDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - FirstYear) << 9) | (month << 5) | day);
}
constexpr uint16_t packTime(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}
constexpr int yearOf(uint16_t date) { return FirstYear + (date >> 9); }
constexpr int monthOf(uint16_t date) { return (date >> 5) & 0x0F; }
constexpr int dayOf(uint16_t date) { return date & 0x1F; }
constexpr int hourOf(uint16_t time) { return time >> 11; }
constexpr int minuteOf(uint16_t time) { return (time >> 5) & 0x3F; }
constexpr int secondOf(uint16_t time) { return (time & 0x1F) * 2; }

// A host time as DOS words in local time; before 1980 gives 1980-01-01 00:00:00, after 2107 the last
// representable moment 2107-12-31 23:59:58.
DosStamp stampFromHost(time_t seconds);

// DOS words back to a host time (local time); false when the words name no real date or time.
bool hostFromStamp(DosStamp stamp, time_t* seconds);

}  // namespace kob::dos
