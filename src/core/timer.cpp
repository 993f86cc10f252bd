// The timer task: measures the time between its turns and delivers the periodic timer messages,
// keeping the interrupted task's drawing state intact around each one.
#include "core/timer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/machine/tasks.h"
#include "platform/machine/host.h"
#include "platform/machine/textlayer.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"

namespace kob::core {

using win::Window;

namespace {

// Puts the text window back, empty when it was: a window made empty by an edge beyond the screen was
// stored clamped, so that edge is given beyond the screen again.
void restoreTextWindow(const Rect& r, bool wasSuppressed) {
    win::setTextWindow(r.left, r.top, r.right, r.bottom);
    if (!wasSuppressed || win::target().textSuppressed) return;
    if (r.left == text::Columns)
        win::setTextWindow(text::Columns + 1, r.top, r.right, r.bottom);
    else if (r.top == text::Rows)
        win::setTextWindow(r.left, text::Rows + 1, r.right, r.bottom);
    else if (r.right == 1)
        win::setTextWindow(r.left, r.top, 0, r.bottom);
    else if (r.bottom == 1)
        win::setTextWindow(r.left, r.top, r.right, 0);
}

void deliverTimer(Window* window) {
    win::DrawingState saved;
    win::saveDrawingState(saved);
    const Rect textWindow = win::target().textWindow;
    const bool textSuppressed = win::target().textSuppressed;
    const uint8_t attr = text::attribute();
    const int32_t cursorColumn = win::textCursorColumn();
    const int32_t cursorRow = win::textCursorRow();
    const text::CursorShape shape = text::cursorShape();
    int consoleX = text::cursorX(), consoleY = text::cursorY();
    int wl, wt, wr, wb;
    text::window(wl, wt, wr, wb);

    text::setCursorShape(text::CursorShape::Hidden);
    win::send(window, win::Msg::Timer);

    win::restoreDrawingState(saved);
    restoreTextWindow(textWindow, textSuppressed);
    text::setWindow(wl, wt, wr, wb);
    text::gotoXY(consoleX, consoleY);
    win::setTextCursor(cursorColumn, cursorRow);
    text::gotoXY(consoleX, consoleY);
    text::setCursorShape(shape);
    text::setHardwareAttribute(attr);
}

constexpr int64_t MsPerDay = 86'400'000;

// A wake may come this share of a timer's interval late, so that timers falling due close together are
// delivered in one wake instead of two (the clock's and the memory window's, while idle), and so that the
// wake can wait for the next second of the time of day (see requestWake).
constexpr int64_t WakeSlackDivisor = 2;
// A wake meant for the start of a second comes this many hundredths into it, so that the time read then is
// surely the new second's.
constexpr int64_t IntoTheSecond = 1;

// The hundredths after a turn at which the front end should wake for the window's timer.
int64_t hundredthsLeft(const Window* w) {
    return std::max<int64_t>(int64_t(w->timerInterval) - int64_t(w->timerElapsed), 1);
}

// Tells the front end when the next timers fall due, so an idle wait neither sleeps past them nor wakes
// before them (a wake too early finds the timer short and costs a second wake). The wake is the latest
// due time that keeps every timer within its slack: no later than the earliest due time plus slack of
// any timer, and at a due time of its own; moved on to just after the start of the next second of the
// time of day when that is still within every slack. What the timers show (the clock's seconds, the
// memory) changes with the seconds: the clock's ticks of 0.7 s then come once a second, each just after
// its second began, instead of 1.4 times a second and up to 0.7 s after it.
void requestWake(const clock::TimeOfDay& seen) {
    Window* desk = win::desktop();
    if (!desk) return;
    const auto periodic = [](const Window* w) { return w->timerMode == win::TimerPeriodic; };
    int64_t latest = INT64_MAX;
    for (Window* w = desk->client->next; w && w != desk->client; w = w->next)
        if (periodic(w)) latest = std::min(latest, hundredthsLeft(w) + int64_t(w->timerInterval) / WakeSlackDivisor);
    if (latest == INT64_MAX) return;
    int64_t wake = 0;
    for (Window* w = desk->client->next; w && w != desk->client; w = w->next)
        if (periodic(w) && hundredthsLeft(w) <= latest) wake = std::max(wake, hundredthsLeft(w));
    int64_t second = int64_t{100} - seen.hundredths + IntoTheSecond;  // after `seen`, in hundredths
    while (second < wake) second += 100;
    if (second <= latest) wake = second;
    host::wakeAt(timerDueAt(seen, wake, clock::milliseconds(), clock::millisecondsOfDay()));
}

}  // namespace

uint64_t timerDueAt(const clock::TimeOfDay& seen, int64_t left, uint64_t nowMs, int64_t msOfDay) {
    const int64_t seenMs = ((seen.hour * 3600 + seen.minute * 60 + seen.second) * int64_t{100} + seen.hundredths) * 10;
    if (msOfDay < seenMs) msOfDay += MsPerDay;  // midnight passed since the turn
    const int64_t due = seenMs + left * 10;
    return nowMs + uint64_t(std::max<int64_t>(due - msOfDay, 0)) + 1;
}

int32_t elapsedHundredths(const clock::TimeOfDay& p, const clock::TimeOfDay& n) {
    const int32_t elapsed =
        ((n.hour - p.hour) * 3600 + (n.minute - p.minute) * 60 + (n.second - p.second)) * 100 +
        (n.hundredths - p.hundredths);
    return elapsed < 0 ? 100 : elapsed;
}

void timerTurn(const clock::TimeOfDay& previous, const clock::TimeOfDay& now) {
    const int32_t elapsed = elapsedHundredths(previous, now);
    Window* desk = win::desktop();
    if (!desk) return;
    // Most turns deliver nothing (a pass of the main loop turns three times within a hundredth): they only
    // count the time, in one plain walk, since no handler runs that could change the list.
    bool anyDue = false;
    for (Window* w = desk->client->next; w && w != desk->client && !anyDue; w = w->next)
        anyDue = w->timerMode == win::TimerPeriodic && int64_t(w->timerElapsed) + elapsed >= int64_t(w->timerInterval);
    if (!anyDue) {
        for (Window* w = desk->client->next; w && w != desk->client; w = w->next)
            if (w->timerMode == win::TimerPeriodic) w->timerElapsed += static_cast<uint32_t>(elapsed);
        requestWake(now);
        return;
    }
    // Front to back as the windows stood at the start: a timer handler may destroy its own window or
    // others, so each is looked up again before it is used. The list keeps its storage from turn to turn
    // (only the timer task runs a turn), so a pass of the main loop allocates nothing here.
    static std::vector<win::WindowRef> windows;
    windows.clear();
    for (Window* w = desk->client->next; w && w != desk->client; w = w->next) windows.emplace_back(w);
    for (const win::WindowRef& ref : windows) {
        Window* w = ref.get();
        if (!w || w->timerMode != win::TimerPeriodic) continue;
        if (int64_t(w->timerElapsed) + elapsed < int64_t(w->timerInterval)) {
            w->timerElapsed += static_cast<uint32_t>(elapsed);
        } else {
            w->timerElapsed = 0;
            deliverTimer(w);
        }
    }
    requestWake(now);
}

void timerTask() {
    clock::TimeOfDay previous = clock::timeOfDay();
    for (;;) {
        tasks::yield();
        const clock::TimeOfDay now = clock::timeOfDay();
        timerTurn(previous, now);
        previous = now;
    }
}

}  // namespace kob::core
