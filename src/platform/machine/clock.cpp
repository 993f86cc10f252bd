// The clock: steady milliseconds and local wall time, or a virtual clock that moves only when told to.
#include "platform/machine/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace kob::clock {

namespace {

using namespace std::chrono;

constexpr int64_t MsPerDay = 86'400'000;

// The virtual wall clock starts here until a test sets it.
constexpr int DefaultYear = 1995, DefaultMonth = 4, DefaultDay = 1;
constexpr int64_t DefaultTimeMs = 12 * 3'600'000;

struct VirtualWall {
    int64_t dayNumber;   // days since 1970-01-01
    int64_t timeMs;      // milliseconds into that day
    uint64_t elapsedAt;  // virtual elapsed time when the two were set
};

struct ClockState {
    bool isVirtual = false;
    steady_clock::time_point anchorSteady = steady_clock::now();
    uint64_t anchorMs = 0;        // milliseconds() at anchorSteady (real mode)
    uint64_t virtualNow = 0;      // milliseconds() in virtual mode
    uint64_t virtualElapsed = 0;  // sum of every advance; drives the virtual wall clock
    VirtualWall wall{sys_days(year_month_day(year(DefaultYear), month(DefaultMonth), day(DefaultDay)))
                         .time_since_epoch()
                         .count(),
                     DefaultTimeMs, 0};
};

ClockState& state() {
    static ClockState s;
    return s;
}

uint64_t realMilliseconds() {
    ClockState& s = state();
    auto since = duration_cast<std::chrono::milliseconds>(steady_clock::now() - s.anchorSteady).count();
    return s.anchorMs + static_cast<uint64_t>(since);
}

// Virtual wall time as milliseconds since 1970-01-01 00:00.
int64_t virtualWallMs() {
    ClockState& s = state();
    return s.wall.dayNumber * MsPerDay + s.wall.timeMs + static_cast<int64_t>(s.virtualElapsed - s.wall.elapsedAt);
}

// Day number and time within the day, also for walls before 1970.
int64_t dayOf(int64_t wallMs) { return wallMs >= 0 ? wallMs / MsPerDay : -((-wallMs + MsPerDay - 1) / MsPerDay); }
int64_t msOfDay(int64_t wallMs) { return wallMs - dayOf(wallMs) * MsPerDay; }

void setVirtualWall(int64_t wallMs) {
    ClockState& s = state();
    s.wall = VirtualWall{dayOf(wallMs), msOfDay(wallMs), s.virtualElapsed};
}

TimeOfDay fromMsOfDay(int64_t ms) {
    TimeOfDay t;
    t.hour = static_cast<int>(ms / 3'600'000);
    t.minute = static_cast<int>(ms / 60'000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.hundredths = static_cast<int>(ms % 1000 / 10);
    return t;
}

}  // namespace

uint64_t milliseconds() {
    ClockState& s = state();
    return s.isVirtual ? s.virtualNow : realMilliseconds();
}

int64_t millisecondsOfDay() {
    ClockState& s = state();
    if (s.isVirtual) return msOfDay(virtualWallMs());
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    // The timer task reads the time several times a pass of the main loop: the local time is worked out
    // (the time zone looked up) once a second.
    static std::time_t knownSecond = -1;
    static int64_t knownSecondOfDay = 0;
    if (seconds != knownSecond) {
        std::tm local{};
        localtime_r(&seconds, &local);
        knownSecond = seconds;
        knownSecondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    }
    auto ms = duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    return knownSecondOfDay * int64_t{1000} + ms;
}

TimeOfDay timeOfDay() { return fromMsOfDay(millisecondsOfDay()); }

Date date() {
    ClockState& s = state();
    if (s.isVirtual) {
        year_month_day ymd{sys_days(days(dayOf(virtualWallMs())))};
        return Date{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                    static_cast<int>(static_cast<unsigned>(ymd.day()))};
    }
    std::time_t seconds = system_clock::to_time_t(system_clock::now());
    std::tm local{};
    localtime_r(&seconds, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void delay(int ms) {
    if (ms <= 0) return;
    if (state().isVirtual)
        advance(static_cast<uint64_t>(ms));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Switching keeps milliseconds() continuous, so deadlines taken before the switch stay meaningful.
void useVirtual(bool on) {
    ClockState& s = state();
    if (on == s.isVirtual) return;
    if (on) {
        s.virtualNow = realMilliseconds();
    } else {
        s.anchorMs = s.virtualNow;
        s.anchorSteady = steady_clock::now();
    }
    s.isVirtual = on;
}

bool isVirtual() { return state().isVirtual; }

void advance(uint64_t ms) {
    ClockState& s = state();
    s.virtualNow += ms;
    s.virtualElapsed += ms;
}

void setTimeOfDay(int hour, int minute, int second) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return;
    setVirtualWall(dayOf(virtualWallMs()) * MsPerDay + (hour * 3600 + minute * 60 + second) * int64_t{1000});
}

void setDate(int y, int m, int d) {
    year_month_day ymd{year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
    if (m < 1 || d < 1 || !ymd.ok()) return;
    setVirtualWall(sys_days(ymd).time_since_epoch().count() * MsPerDay + msOfDay(virtualWallMs()));
}

}  // namespace kob::clock
