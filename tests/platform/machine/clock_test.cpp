// The machine clock: virtual time of day across midnight, setting date or time alone, virtual milliseconds, switching
// clocks, readings in range.
#include <gtest/gtest.h>

#include "platform/machine/clock.h"
#include "platform/machine/host.h"

using namespace kob;

namespace {

// Sets and reads the machine clock through steps with known outcomes. The fixture turns the
// virtual clock on before each test and off after it, so time moves only by explicit advances and
// delays. The clock is shared by the whole process, so a test sets the date and time it relies on,
// or takes a first reading and compares against that. The last test stands outside the fixture,
// selects the real clock itself and can check only ranges.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { clock::useVirtual(true); }
    void TearDown() override { clock::useVirtual(false); }
};

TEST_F(ClockTest, VirtualTimeOfDayCrossesMidnight) {
    clock::setDate(1995, 12, 31);
    clock::setTimeOfDay(23, 59, 58);
    struct Step {
        uint64_t advanceMs;
        int hour, minute, second, hundredths;
        int year, month, day;
    };
    // Each step adds to the ones before: 58.000 s plus 1.239 is 59.239, plus 0.760 is 59.999, and
    // one more millisecond turns over time, day, month and year together. The last row adds a full
    // day and 1 h 2 min 3.450 s.
    const Step steps[] = {
        {0, 23, 59, 58, 0, 1995, 12, 31},
        {1239, 23, 59, 59, 23, 1995, 12, 31},  // 1.239 s: 23 hundredths, the rest truncated
        {760, 23, 59, 59, 99, 1995, 12, 31},
        {1, 0, 0, 0, 0, 1996, 1, 1},
        {86'400'000 + 3'723'450, 1, 2, 3, 45, 1996, 1, 2},
    };
    for (const Step& s : steps) {
        clock::advance(s.advanceMs);
        clock::TimeOfDay t = clock::timeOfDay();
        clock::Date d = clock::date();
        EXPECT_EQ(t.hour, s.hour);
        EXPECT_EQ(t.minute, s.minute);
        EXPECT_EQ(t.second, s.second);
        EXPECT_EQ(t.hundredths, s.hundredths);
        EXPECT_EQ(d.year, s.year);
        EXPECT_EQ(d.month, s.month);
        EXPECT_EQ(d.day, s.day);
    }
}

TEST_F(ClockTest, SettingOneHalfKeepsTheOther) {
    clock::setDate(1996, 2, 28);
    clock::setTimeOfDay(10, 20, 30);
    // Gives the time a fraction, so the test can see that setting the date keeps the hundredths
    // too.
    clock::advance(500);
    clock::setDate(1996, 2, 29);  // a leap day
    EXPECT_EQ(clock::timeOfDay().hundredths, 50);
    EXPECT_EQ(clock::timeOfDay().second, 30);
    clock::setTimeOfDay(8, 0, 0);
    EXPECT_EQ(clock::date().day, 29);
    // Impossible values change nothing.
    clock::setDate(1995, 2, 29);
    clock::setDate(1995, 13, 1);
    clock::setTimeOfDay(24, 0, 0);
    clock::setTimeOfDay(1, 60, 0);
    EXPECT_EQ(clock::date().year, 1996);
    EXPECT_EQ(clock::date().month, 2);
    EXPECT_EQ(clock::date().day, 29);
    EXPECT_EQ(clock::timeOfDay().hour, 8);
    EXPECT_EQ(clock::timeOfDay().minute, 0);
}

TEST_F(ClockTest, VirtualMillisecondsMoveOnlyWhenTold) {
    uint64_t start = clock::milliseconds();
    EXPECT_EQ(clock::milliseconds(), start);
    clock::advance(250);
    clock::delay(100);
    clock::delay(-5);
    host::delay(50);  // without a front end the host delay is the clock's
    // 250 + 100 + 50 = 400: the negative delay adds nothing and does not turn time back.
    EXPECT_EQ(clock::milliseconds(), start + 400);
    EXPECT_TRUE(clock::isVirtual());
}

TEST_F(ClockTest, SwitchingClocksNeverGoesBack) {
    clock::advance(10'000);
    uint64_t before = clock::milliseconds();
    clock::useVirtual(false);
    // The virtual reading ran 10 s ahead, and the switch must not fall behind it.
    EXPECT_GE(clock::milliseconds(), before);
    uint64_t real = clock::milliseconds();
    clock::useVirtual(true);
    EXPECT_GE(clock::milliseconds(), real);
}

TEST(RealClock, ReadingsAreInRange) {
    clock::useVirtual(false);
    clock::TimeOfDay t = clock::timeOfDay();
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
    EXPECT_LE(t.minute, 59);
    EXPECT_LE(t.hundredths, 99);
    clock::Date d = clock::date();
    EXPECT_GE(d.year, 2000);
    EXPECT_GE(d.month, 1);
    EXPECT_LE(d.day, 31);
}

}  // namespace
