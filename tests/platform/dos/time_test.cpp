// DOS date and time words: packing local time with the years clamped, and back to host time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/time.h"

using namespace kob;

namespace {

// Takes calendar numbers as people write them: struct tm counts years from 1900 and months from 0,
// so 1994 and 7 go in as 94 and 6.
time_t localTime(int y, int mo, int d, int h, int mi, int s) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // With -1 mktime works out itself whether daylight time holds on that date; a fixed 0 would
    // put summer times an hour off.
    t.tm_isdst = -1;
    return mktime(&t);
}

}  // namespace

TEST(DosTime, PacksLocalTimeAndClampsTheYears) {
    struct Row { time_t host; uint16_t date, time; };
    // Seconds are kept in steps of two, so 31 packs as 30 and 59 as 58. A year below 1980 gives
    // the first stamp, at midnight, and one above 2107 the last.
    for (const Row& r : {Row{localTime(1994, 7, 15, 13, 45, 31), dos::packDate(1994, 7, 15), dos::packTime(13, 45, 30)},
                         Row{localTime(1975, 3, 1, 12, 0, 0), dos::packDate(1980, 1, 1), 0},
                         Row{localTime(2107, 12, 31, 23, 59, 59), dos::packDate(2107, 12, 31), dos::packTime(23, 59, 58)},
                         Row{localTime(2200, 1, 1, 0, 0, 0), dos::packDate(2107, 12, 31), dos::packTime(23, 59, 58)}}) {
        dos::DosStamp s = dos::stampFromHost(r.host);
        EXPECT_EQ(s.date, r.date) << r.host;
        EXPECT_EQ(s.time, r.time) << r.host;
    }
    EXPECT_EQ(dos::yearOf(dos::packDate(2107, 12, 31)), 2107);
}

TEST(DosTime, WordsBackToHostTime) {
    time_t t = 0;
    ASSERT_TRUE(dos::hostFromStamp({dos::packDate(2001, 2, 28), dos::packTime(8, 30, 10)}, &t));
    EXPECT_EQ(t, localTime(2001, 2, 28, 8, 30, 10));
    // mktime alone would turn this into March 3, so a plain conversion does not pass here.
    EXPECT_FALSE(dos::hostFromStamp({dos::packDate(2001, 2, 31), 0}, &t));  // no such day
    EXPECT_FALSE(dos::hostFromStamp({dos::packDate(2001, 13, 1), 0}, &t));
    EXPECT_FALSE(dos::hostFromStamp({dos::packDate(2001, 1, 1), dos::packTime(24, 0, 0)}, &t));
}
