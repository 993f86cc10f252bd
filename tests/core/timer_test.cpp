// The timer task's intervals, midnight rule, the wake it asks for and the drawing state kept around a timer message.
#include <gtest/gtest.h>

#include "core/timer.h"
#include "platform/machine/clock.h"
#include "platform/machine/host.h"
#include "support/desktop.h"
#include "platform/machine/graphics.h"
#include "platform/machine/textlayer.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/hooks.h"
#include "window/window.h"

using namespace kob;
using win::Msg;
using win::Window;
using win::WindowFlag;

namespace {

int timerCalls = 0;

win::Reply countTimer(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Timer) ++timerCalls;
    return win::Reply::None;
}

// A timer handler that draws: it moves the view, the text window, the cursor and the attribute.
win::Reply drawingTimer(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m != Msg::Timer) return win::Reply::None;
    ++timerCalls;
    win::setTarget(w, win::TargetMode::Client);
    win::setGraphicsView(5, 5, 20, 20);
    win::setTextWindow(3, 3, 9, 9);
    text::setAttribute(2);
    win::setTextCursor(1, 1);
    text::setCursorShape(text::CursorShape::Block);
    return win::Reply::None;
}

class Timer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::startTestDesktop({}));
        timerCalls = 0;
    }
    void TearDown() override { testsupport::stopTestDesktop(); }
    Window* windowWithTimer(uint16_t mode, uint32_t interval, win::WindowProc handler = countTimer) {
        Window* w = win::createWindow(win::desktop(), {.x = 10, .y = 10, .width = 100, .height = 100});
        w->timerMode = mode;
        w->timerInterval = interval;
        win::setHandler(w, handler);
        return w;
    }
    // Turns of 10 hundredths each, as a busy main loop would give.
    void turns(int count) {
        clock::TimeOfDay t{10, 0, 0, 0};
        for (int i = 0; i < count; ++i) {
            clock::TimeOfDay next = t;
            next.hundredths += 10;
            if (next.hundredths >= 100) {
                next.hundredths -= 100;
                ++next.second;
            }
            core::timerTurn(t, next);
            t = next;
        }
    }
};

TEST(TimerElapsed, Table) {
    struct Case {
        clock::TimeOfDay from, to;
        int32_t expected;
    } cases[] = {
        {{10, 0, 0, 0}, {10, 0, 0, 50}, 50},
        {{10, 0, 59, 90}, {10, 1, 0, 10}, 20},
        {{10, 59, 59, 99}, {11, 0, 0, 0}, 1},
        {{23, 59, 59, 90}, {0, 0, 0, 5}, 100},  // past midnight one turn counts as a second
        {{12, 0, 0, 0}, {12, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::elapsedHundredths(c.from, c.to), c.expected)
            << c.from.hour << ":" << c.from.minute << ":" << c.from.second << "." << c.from.hundredths;
}

TEST(TimerDueAt, Table) {
    struct Case {
        clock::TimeOfDay seen;
        int64_t left;
        uint64_t nowMs;
        int64_t msOfDay;
        uint64_t expected;
    } cases[] = {
        {{10, 0, 0, 0}, 70, 5000, 36'000'003, 5000 + 697 + 1},     // 3 ms into the hundredth the turn saw
        {{10, 0, 0, 0}, 70, 5000, 36'000'009, 5000 + 691 + 1},
        {{10, 0, 0, 0}, 70, 5000, 36'000'800, 5001},               // already due: at once
        {{23, 59, 59, 95}, 10, 1000, 2, 1000 + 48 + 1},            // midnight passed since the turn
        {{0, 0, 1, 0}, 200, 0, 1'000, 2'000 + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::timerDueAt(c.seen, c.left, c.nowMs, c.msOfDay), c.expected)
            << c.seen.hour << ":" << c.seen.minute << ":" << c.seen.second << "." << c.seen.hundredths;
}

// On the virtual clock: the wake a turn asks for is never before the moment the timer is due (a wake there
// would find it short and wake again), wherever in a hundredth the turns fall; it is at most a hundredth
// after it, or a hundredth into the next second of the time of day when that is within half the interval.
TEST_F(Timer, TheWakeFallsWhenTheTimerIsDue) {
    const bool wasVirtual = clock::isVirtual();
    clock::useVirtual(true);
    for (uint32_t interval : {70u, 200u})
        for (int phase : {0, 1, 5, 9})
            for (int between : {0, 333, 7}) {
                SCOPED_TRACE(::testing::Message() << interval << " " << phase << " " << between);
                clock::setTimeOfDay(10, 0, 0);
                clock::advance(static_cast<uint64_t>(phase));
                Window* w = windowWithTimer(win::TimerPeriodic, interval);
                w->timerElapsed = 0;
                timerCalls = 0;
                clock::TimeOfDay previous = clock::timeOfDay();
                if (between > 0) {  // a turn in between, as a key or a pointer move gives
                    clock::advance(static_cast<uint64_t>(between));
                    const clock::TimeOfDay now = clock::timeOfDay();
                    core::timerTurn(previous, now);
                    previous = now;
                }
                host::idle();  // no front end: only forgets the wake asked for before
                core::timerTurn(previous, previous);
                const uint64_t wake = host::nextWake();
                ASSERT_NE(wake, UINT64_MAX);
                const uint32_t counted = w->timerElapsed;
                while (counted + uint32_t(core::elapsedHundredths(previous, clock::timeOfDay())) < interval)
                    clock::advance(1);
                const uint64_t due = clock::milliseconds();
                EXPECT_GE(wake, due);
                EXPECT_LE(wake, due + interval * 10 / 2 + 10);
                clock::advance(wake - due);
                if (wake > due + 10) {
                    EXPECT_EQ(clock::timeOfDay().hundredths, 1) << "a late wake comes with a new second";
                }
                core::timerTurn(previous, clock::timeOfDay());
                EXPECT_EQ(timerCalls, 1);
                win::destroyWindow(w);
            }
    clock::useVirtual(wasVirtual);
}

// Timers falling due close together share one wake, each late by at most half its interval, and the wake
// waits for the next second of the time of day (a hundredth into it) when every timer can.
TEST_F(Timer, TimersDueCloseTogetherShareOneWake) {
    const bool wasVirtual = clock::isVirtual();
    clock::useVirtual(true);
    clock::setTimeOfDay(10, 0, 0);  // the next second begins 100 hundredths on
    const struct {
        uint32_t clockLeft, memoryLeft;
        int64_t wake;
    } cases[] = {
        {70, 60, 101},   // both wait for the next second: the clock's 31 of its 35, the memory's 41 of its 100
        {70, 150, 101},  // the memory's is not due by then
        {80, 40, 101},
        {60, 40, 60},    // the next second is more than the clock's 35 away: at the clock's own time
        {10, 15, 15},    // the clock's waits 5 of its 35 for the memory's
        {10, 50, 10},    // 40 is more than the clock's half
        {70, 70, 101},
    };
    Window* clockWindow = windowWithTimer(win::TimerPeriodic, 70);
    Window* memoryWindow = windowWithTimer(win::TimerPeriodic, 200);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clockLeft << " " << c.memoryLeft);
        clockWindow->timerElapsed = 70 - c.clockLeft;
        memoryWindow->timerElapsed = 200 - c.memoryLeft;
        host::idle();
        const clock::TimeOfDay now = clock::timeOfDay();
        core::timerTurn(now, now);
        EXPECT_EQ(host::nextWake(), core::timerDueAt(now, c.wake, clock::milliseconds(), clock::millisecondsOfDay()));
    }
    clock::useVirtual(wasVirtual);
}

int clockTimerCalls = 0, memoryTimerCalls = 0;
win::Reply countClockTimer(Window*, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Timer) ++clockTimerCalls;
    return win::Reply::None;
}
win::Reply countMemoryTimer(Window*, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Timer) ++memoryTimerCalls;
    return win::Reply::None;
}

// Idle on the virtual clock with the desktop's two timers, waking only when a turn asks: every wake
// delivers the clock's timer, once a second just after the second began, and the memory window's comes
// with every second of them (2 s).
TEST_F(Timer, IdleWakesOnlyForTheClockWhichTheMemoryWindowJoins) {
    const bool wasVirtual = clock::isVirtual();
    clock::useVirtual(true);
    clock::setTimeOfDay(10, 0, 0);
    clockTimerCalls = memoryTimerCalls = 0;
    windowWithTimer(win::TimerPeriodic, 70, countClockTimer);
    windowWithTimer(win::TimerPeriodic, 200, countMemoryTimer);
    clock::TimeOfDay previous = clock::timeOfDay();
    host::idle();
    core::timerTurn(previous, previous);
    const uint64_t end = clock::milliseconds() + 42'000;
    int wakes = 0;
    while (clock::milliseconds() < end) {
        const uint64_t wake = host::nextWake();
        ASSERT_NE(wake, UINT64_MAX);
        host::idle();  // forgets the wake
        clock::advance(wake - clock::milliseconds());
        ++wakes;
        const clock::TimeOfDay now = clock::timeOfDay();
        core::timerTurn(previous, now);
        previous = now;
    }
    EXPECT_EQ(wakes, clockTimerCalls);
    EXPECT_GE(clockTimerCalls, 41);
    EXPECT_LE(clockTimerCalls, 43);
    EXPECT_GE(memoryTimerCalls, clockTimerCalls / 2 - 1);
    EXPECT_LE(memoryTimerCalls, clockTimerCalls / 2 + 1);
    EXPECT_EQ(previous.hundredths, 1) << "the ticks come just after the seconds begin";
    clock::useVirtual(wasVirtual);
}

TEST_F(Timer, IntervalsOfOneSecondAndHalfASecond) {
    Window* second = windowWithTimer(win::TimerPeriodic, 100);
    turns(100);  // ten seconds
    EXPECT_EQ(timerCalls, 10);
    win::destroyWindow(second);
    timerCalls = 0;
    windowWithTimer(win::TimerPeriodic, 50);
    turns(100);
    EXPECT_EQ(timerCalls, 20);
}

TEST_F(Timer, OtherModesNeverFireAndKeepTheirTime) {
    Window* off = windowWithTimer(1, 10);
    off->timerElapsed = 7;
    Window* zero = windowWithTimer(0, 10);
    turns(50);
    EXPECT_EQ(timerCalls, 0);
    EXPECT_EQ(off->timerElapsed, 7u);
    EXPECT_EQ(zero->timerElapsed, 0u);
}

TEST_F(Timer, HiddenWindowsStillReceiveTimers) {
    Window* w = windowWithTimer(win::TimerPeriodic, 100);
    win::setFlags(w, WindowFlag::Hidden);
    turns(20);
    EXPECT_EQ(timerCalls, 2);
}

// A timer handler that closes its own window and the one behind it, which the walk would reach next.
win::Reply closingTimer(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m != Msg::Timer) return win::Reply::None;
    ++timerCalls;
    Window* behind = w->next;
    win::destroyWindow(w);
    if (behind && !win::isClientRecord(behind)) win::destroyWindow(behind);
    return win::Reply::None;
}

TEST_F(Timer, AHandlerMayDestroyItsWindowAndOthers) {
    Window* back = windowWithTimer(win::TimerPeriodic, 10);
    windowWithTimer(win::TimerPeriodic, 10, closingTimer);
    Window* front = windowWithTimer(win::TimerPeriodic, 10);
    core::timerTurn({10, 0, 0, 0}, {10, 0, 0, 10});
    EXPECT_EQ(timerCalls, 2);  // the front window and the closing one; the back one went first
    EXPECT_EQ(win::topLevelCount(), win::fixedWindowCount() + 1);  // the front one is left
    EXPECT_EQ(win::frontChild(win::desktop()), front);
    EXPECT_NE(win::frontChild(win::desktop()), back);
}

TEST_F(Timer, ExcessOverTheIntervalIsDropped) {
    Window* w = windowWithTimer(win::TimerPeriodic, 100);
    w->timerElapsed = 90;
    core::timerTurn({10, 0, 0, 0}, {10, 0, 0, 50});  // 140 >= 100: fires, elapsed back to 0
    EXPECT_EQ(timerCalls, 1);
    EXPECT_EQ(w->timerElapsed, 0u);
}

TEST_F(Timer, DrawingStateOfTheInterruptedTaskSurvives) {
    Window* other = win::createWindow(win::desktop(), {.x = 200, .y = 100, .width = 160, .height = 96,
                                                       .grid = win::GridCells});
    windowWithTimer(win::TimerPeriodic, 10, drawingTimer);
    win::setTarget(other, win::TargetMode::Client);
    text::setAttribute(6);
    win::setTextCursor(2, 3);
    text::setCursorShape(text::CursorShape::Line);
    const win::DrawTarget before = win::target();
    const uint8_t attr = text::attribute();
    int wl, wt, wr, wb;
    text::window(wl, wt, wr, wb);

    core::timerTurn({10, 0, 0, 0}, {10, 0, 0, 20});
    ASSERT_EQ(timerCalls, 1);

    const win::DrawTarget& after = win::target();
    EXPECT_EQ(after.originX, before.originX);
    EXPECT_EQ(after.originY, before.originY);
    EXPECT_EQ(after.view, before.view);
    EXPECT_EQ(after.textWindow, before.textWindow);
    EXPECT_EQ(gfx::view().x1, before.view.left);
    EXPECT_EQ(text::attribute(), attr);
    EXPECT_EQ(text::cursorShape(), text::CursorShape::Line);
    EXPECT_EQ(win::textCursorColumn(), 2);
    EXPECT_EQ(win::textCursorRow(), 3);
    int l, t, r, b;
    text::window(l, t, r, b);
    EXPECT_EQ(l, wl);
    EXPECT_EQ(t, wt);
    EXPECT_EQ(r, wr);
    EXPECT_EQ(b, wb);
}

// The interrupted task's target lies wholly beyond an edge of the screen, so its text window is empty;
// a timer handler that writes on the screen must not leave it a live one.
TEST_F(Timer, AnEmptyTextWindowStaysEmpty) {
    windowWithTimer(win::TimerPeriodic, 10, drawingTimer);
    const struct {
        int32_t x, y;
    } places[] = {{720, 100}, {-400, 100}, {200, 480}, {200, -300}};
    for (const auto& p : places) {
        SCOPED_TRACE(::testing::Message() << p.x << ", " << p.y);
        Window* away = win::createWindow(win::desktop(), {.x = p.x, .y = p.y, .width = 160, .height = 96,
                                                          .grid = win::GridCells});
        win::setTarget(away, win::TargetMode::Client);
        const win::DrawTarget before = win::target();
        ASSERT_TRUE(before.textSuppressed);

        core::timerTurn({10, 0, 0, 0}, {10, 0, 0, 20});

        const win::DrawTarget& after = win::target();
        EXPECT_TRUE(after.textSuppressed);
        EXPECT_EQ(after.textWindow, before.textWindow);
        EXPECT_EQ(after.graphicsSuppressed, before.graphicsSuppressed);
        EXPECT_EQ(after.view, before.view);
        win::destroyWindow(away);
    }
}

}  // namespace
