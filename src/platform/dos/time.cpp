// DOS date and time words from host times and back, clamped to the range the words can hold.
#include "platform/dos/time.h"

namespace kob::dos {

DosStamp stampFromHost(time_t seconds) {
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return {packDate(FirstYear, 1, 1), 0};
    int year = local.tm_year + 1900;
    if (year < FirstYear) return {packDate(FirstYear, 1, 1), 0};
    if (year > LastYear) return {packDate(LastYear, 12, 31), packTime(23, 59, 58)};
    // A leap second (60) would overflow the five-bit field.
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return {packDate(year, local.tm_mon + 1, local.tm_mday), packTime(local.tm_hour, local.tm_min, second)};
}

bool hostFromStamp(DosStamp stamp, time_t* seconds) {
    int month = monthOf(stamp.date), day = dayOf(stamp.date);
    int hour = hourOf(stamp.time), minute = minuteOf(stamp.time), second = secondOf(stamp.time);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
    struct tm local {};
    local.tm_year = yearOf(stamp.date) - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    time_t t = mktime(&local);
    // mktime normalises 31 February into March: such a date is not a real one.
    if (t == static_cast<time_t>(-1) || local.tm_mday != day || local.tm_mon != month - 1) return false;
    *seconds = t;
    return true;
}

}  // namespace kob::dos
