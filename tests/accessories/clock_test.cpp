// The clock: its text, when a tick renews it, the background rule behind other windows, Open and the
// time records, and a look at a desktop with both accessories.
#include <cstdio>
#include <set>

#include "accessories/clock.h"
#include "accessories/memory.h"
#include "fixture.h"
#include "platform/machine/compose.h"
#include "platform/machine/graphics.h"
#include "platform/machine/farheap.h"
#include "platform/machine/keys.h"
#include "window/colours.h"
#include "window/input.h"
#include "support/golden.h"

using namespace kob;
using namespace kob::acc::testing;  // the fixture, the paint log, the window system's names

namespace {

class Clock : public Accessories {
protected:
    // A clock opened at 10:20:30 plus the given milliseconds.
    Window* openAt(int milliseconds) {
        clock::setTimeOfDay(10, 20, 30);
        clock::advance(uint64_t(milliseconds));
        EXPECT_EQ(acc::openClock(nullptr), 0);
        Window* w = win::frontChild(win::desktop());
        EXPECT_EQ(w->type, WindowType::Clock);
        return w;
    }
};

TEST_F(Clock, ShowsHourMinuteSecondAtItsFirstCell) {
    Window* w = openAt(0);
    paintDesktop();
    EXPECT_EQ(firstRow(w), "  10:20:30  ");
    const acc::ClockTime* t = acc::clockTime(w);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->hour, 10);
    EXPECT_EQ(t->minute, 20);
    EXPECT_EQ(t->second, 30);
    EXPECT_EQ(t->hundredths, 0);
}

struct TickCase {
    int openedAt;  // milliseconds after 10:20:30
    int later;     // milliseconds until the tick
    bool renewed;
    const char* shown;
};

const TickCase Ticks[] = {
    {300, 200, false, "  10:20:30  "},  // same second, early reading
    {600, 300, false, "  10:20:30  "},  // a reading at .60 still counts as early
    {610, 100, true, "  10:20:30  "},   // a late reading is renewed within the same second
    {300, 800, true, "  10:20:31  "},   // the second changed
    {990, 20, true, "  10:20:31  "},
};

TEST_F(Clock, RenewsWhenTheSecondChangedOrTheReadingWasLate) {
    for (const TickCase& c : Ticks) {
        SCOPED_TRACE(std::to_string(c.openedAt) + " + " + std::to_string(c.later));
        Window* w = openAt(c.openedAt);
        paintDesktop();
        paintLog().clear();
        clock::advance(uint64_t(c.later));
        for (const Msg m : {Msg::Timer, Msg::Idle}) {  // a tick, and the main loop's no-key message
            win::send(w, m);
            // Renewing a reading within the same second changes nothing on screen, so nothing is painted.
            const bool textChanges = c.renewed && std::string(c.shown) != "  10:20:30  ";
            if (m == Msg::Timer) {
                EXPECT_EQ(paintCount(PaintEvent::Paint, w), textChanges ? 1 : 0);
            }
        }
        EXPECT_EQ(firstRow(w), c.shown);
        EXPECT_EQ(acc::clockTime(w)->hundredths, c.renewed ? (c.openedAt + c.later) / 10 % 100 : c.openedAt / 10);
        win::send(w, Msg::Close);
    }
}

TEST_F(Clock, AMinimisedClockIsNotRenewed) {
    Window* w = openAt(0);
    win::input().key = makeKey(ScanSpace, ' ');
    win::send(w, win::inputMessage(Msg::MinimiseButton));
    ASSERT_TRUE(w->has(WindowFlag::Minimised));
    clock::advance(5000);
    paintLog().clear();
    win::send(w, Msg::Timer);
    EXPECT_EQ(paintCount(PaintEvent::Paint, w), 0);
    EXPECT_EQ(acc::clockTime(w)->second, 30);
}

TEST_F(Clock, InFrontItsBackgroundIsFilledBehindOthersOnlyItsTextIsRenewed) {
    Window* w = openAt(0);
    paintDesktop();
    paintLog().clear();
    clock::advance(1000);
    win::send(w, Msg::Timer);
    EXPECT_GE(paintCount(PaintEvent::Fill, w), 1);
    EXPECT_EQ(firstRow(w), "  10:20:31  ");

    // A window over the clock's right half: the clock is no longer the front window.
    Window* over = win::createWindow(win::desktop(), {.x = w->x + 48, .y = w->y - 8, .width = 100, .height = 40,
                                                      .backColour = 4});
    ASSERT_NE(over, nullptr);
    paintDesktop();
    gfx::fillBox(w->x, w->y, w->x + 47, w->y + 15, 5);  // what the clock must not paint over now
    paintLog().clear();
    clock::advance(1000);
    win::send(w, Msg::Timer);
    EXPECT_EQ(paintCount(PaintEvent::Paint, w), 1);
    EXPECT_EQ(paintCount(PaintEvent::Fill, w), 0);
    EXPECT_EQ(gfx::pixel(w->x + 3, w->y + 3), 5);
    EXPECT_EQ(gfx::pixel(w->x + 60, w->y + 3), 4);  // the window in front is untouched
    EXPECT_EQ(firstRow(w).substr(0, 6), "  10:2");
    EXPECT_EQ(w->backColour, 1);  // back for the next full repaint
}

TEST_F(Clock, EachOpenGetsItsOwnRecordAndTimerAndCloseReleasesIt) {
    const uint64_t before = heap::usedBytes();
    Window* first = openAt(0);
    std::set<const void*> records{first->state};
    for (int i = 0; i < 3; ++i) {
        win::send(first, Msg::OpenAnother);
        Window* another = win::frontChild(win::desktop());
        ASSERT_NE(another, first);
        EXPECT_EQ(another->type, WindowType::Clock);
        EXPECT_EQ(another->timerMode, win::TimerPeriodic);
        EXPECT_EQ(another->timerInterval, acc::ClockInterval);
        records.insert(another->state);
    }
    EXPECT_EQ(records.size(), 4u);
    while (Window* c = win::findChildByType(win::desktop(), WindowType::Clock, 0)) win::send(c, Msg::Close);
    EXPECT_EQ(heap::usedBytes(), before);
}

TEST_F(Clock, DesktopWithMemoryWindowAndClockSnapshot) {
    ASSERT_EQ(acc::openMemoryWindow(nullptr), 0);
    Window* memory = win::frontChild(win::desktop());
    Window* dclock = openAt(0);
    // A round amount free whatever the records weigh: the memory window reads it again at its timer.
    heap::setBudget(heap::usedBytes() + 500000);
    win::send(memory, Msg::Timer);
    win::desktop()->backColour = static_cast<int16_t>(win::colourRole(win::RoleRootWindow));
    paintDesktop();
    EXPECT_EQ(gfx::pixel(dclock->x + 2, dclock->y + 2), 1);
    EXPECT_NE(gfx::pixel(dclock->frameX, dclock->frameY), 1);
    testsupport::expectTextSnapshot("accessories_desktop");  // "500000 bytes free" and "10:20:30"
    EXPECT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/accessories_desktop"));
}

}  // namespace
