// The memory window: its place and look, its text, the repaint only on a change, Open, Close and the
// desktop record.
#include <cstdio>

#include "accessories/install.h"
#include "accessories/clock.h"
#include "accessories/memory.h"
#include "core/desktopfile.h"
#include "core/services.h"
#include "core/timer.h"
#include "fixture.h"
#include "wm/minmax.h"
#include "platform/machine/farheap.h"
#include "platform/machine/keys.h"
#include "window/input.h"

using namespace kob;
using namespace kob::acc::testing;  // the fixture, the paint log, the window system's names

namespace {

std::string expectedText(int32_t free) {
    char line[48];
    std::snprintf(line, sizeof line, " %ld bytes free  ", static_cast<long>(free));
    return std::string(line).substr(0, acc::MemoryWidth / 8);
}

class Memory : public Accessories {
protected:
    Window* open() {
        EXPECT_EQ(acc::openMemoryWindow(nullptr), 0);
        Window* w = win::frontChild(win::desktop());
        EXPECT_EQ(w->type, WindowType::Memory);
        return w;
    }
};

struct LookCase {
    const char* name;
    int (*open)(const uint8_t*);
    win::WindowType type;
    const char* title;
    int32_t x, y, width, height;
    uint32_t interval;
};

const LookCase Looks[] = {
    {"memory", acc::openMemoryWindow, WindowType::Memory, "memory", 472, 80, 160, 16, 200},
    {"clock", acc::openClock, WindowType::Clock, "dclock", 536, 32, 96, 16, 70},
};

TEST_F(Memory, BothAccessoriesOpenAtTheirDefaultPlacesFromTheDesktopScrollOrigin) {
    for (const int32_t scroll : {0, 640}) {
        win::setScrollAndMaximum(win::desktop(), scroll, scroll / 2, -1, -1);
        for (const LookCase& c : Looks) {
            SCOPED_TRACE(std::string(c.name) + " scroll " + std::to_string(scroll));
            ASSERT_EQ(c.open(nullptr), 0);
            Window* w = win::frontChild(win::desktop());
            EXPECT_EQ(w->type, c.type);
            EXPECT_STREQ(w->title, c.title);
            EXPECT_EQ(w->x, scroll + c.x);
            EXPECT_EQ(w->y, scroll / 2 + c.y);
            EXPECT_EQ(w->width, c.width);
            EXPECT_EQ(w->height, c.height);
            EXPECT_EQ(w->timerMode, win::TimerPeriodic);
            EXPECT_EQ(w->timerInterval, c.interval);
            EXPECT_EQ(w->flags, WindowFlag::Decorated);
            EXPECT_EQ(w->frameStyle, FrameStyle::Movable | FrameStyle::MinimiseBox | FrameStyle::OpenItem);
            EXPECT_EQ(w->grid, 9);
            EXPECT_EQ(w->border, 0);
            EXPECT_EQ(w->foreColour, 15);
            EXPECT_EQ(w->backColour, 1);
            EXPECT_EQ(w->minWidth, 16);
            EXPECT_EQ(w->minHeight, 16);
        }
    }
}

TEST_F(Memory, ShowsTheFreeFarHeapAtItsFirstCell) {
    heap::setBudget(heap::usedBytes() + 500000);
    Window* w = open();
    EXPECT_EQ(acc::shownFreeMemory(w), static_cast<int32_t>(heap::freeBytes()));
    paintDesktop();
    EXPECT_EQ(firstRow(w), expectedText(acc::shownFreeMemory(w)));
    EXPECT_EQ(firstRow(w).size(), 20u);
    EXPECT_EQ(firstRow(w).back(), ' ');  // six digits fill the line exactly, with its two trailing blanks
}

TEST_F(Memory, RepaintsOnlyWhenTheFreeAmountChanged) {
    heap::setBudget(heap::usedBytes() + 500000);
    Window* w = open();
    paintDesktop();
    paintLog().clear();

    win::send(w, Msg::Timer);
    EXPECT_EQ(paintCount(PaintEvent::Paint, w), 0);

    void* same = heap::allocate(1000);  // allocated and freed between two ticks: no change seen
    heap::release(same);
    win::send(w, Msg::Timer);
    EXPECT_EQ(paintCount(PaintEvent::Paint, w), 0);

    void* block = heap::allocate(1000);
    win::send(w, Msg::Timer);
    EXPECT_EQ(paintCount(PaintEvent::Paint, w), 1);
    EXPECT_EQ(acc::shownFreeMemory(w), acc::freeMemory());
    EXPECT_EQ(firstRow(w), expectedText(acc::freeMemory()));
    heap::release(block);
}

TEST_F(Memory, AMinimisedWindowKeepsItsValue) {
    Window* w = open();
    win::input().key = makeKey(ScanSpace, ' ');  // the default handler acts on a waiting key
    win::send(w, win::inputMessage(Msg::MinimiseButton));
    ASSERT_TRUE(w->has(WindowFlag::Minimised));
    const int32_t shown = acc::shownFreeMemory(w);
    void* block = heap::allocate(1000);
    paintLog().clear();
    win::send(w, Msg::Timer);
    EXPECT_EQ(paintCount(PaintEvent::Paint, w), 0);
    EXPECT_EQ(acc::shownFreeMemory(w), shown);
    heap::release(block);
}

TEST_F(Memory, HasNoMaximiseButtonToPassOn) {
    Window* w = open();
    win::input().key = makeKey(ScanSpace, ' ');
    win::send(w, win::inputMessage(Msg::MaximiseButton));
    EXPECT_FALSE(w->has(WindowFlag::Maximised));
    EXPECT_EQ(w->width, acc::MemoryWidth);
}

TEST_F(Memory, OpenMakesAnotherInFrontAndPaintsIt) {
    Window* first = open();
    win::moveResize(first, 80, 160, first->width, first->height, Msg::Moved);  // not under the new one
    paintDesktop();
    paintLog().clear();
    win::send(first, Msg::OpenAnother);
    Window* second = win::frontChild(win::desktop());
    ASSERT_NE(second, first);
    EXPECT_EQ(second->type, WindowType::Memory);
    EXPECT_EQ(second->x, acc::MemoryX);
    EXPECT_GE(paintCount(PaintEvent::Paint, second), 1);
    EXPECT_GE(paintCount(PaintEvent::Frame, second), 1);
    EXPECT_GE(paintCount(PaintEvent::Frame, first), 1);  // now inactive
    EXPECT_EQ(paintCount(PaintEvent::Paint, first), 0);
}

TEST_F(Memory, CloseDestroysTheWindow) {
    const uint64_t before = heap::usedBytes();
    Window* w = open();
    const uint16_t id = w->id;
    win::send(w, Msg::Close);
    EXPECT_EQ(win::findChildById(win::desktop(), id, 0), nullptr);
    EXPECT_EQ(heap::usedBytes(), before);
}

TEST_F(Memory, ARecordSavedMinimisedComesBackMinimisedAtItsPicture) {
    Window* w = open();
    win::moveResize(w, 200, 96, 200, 32, Msg::Resized);
    win::input().key = makeKey(ScanSpace, ' ');
    win::send(w, win::inputMessage(Msg::MinimiseButton));
    ASSERT_TRUE(w->has(WindowFlag::Minimised));
    uint8_t record[core::CommonPartBytes] = {};
    core::commonPart(w, record, core::RecordSave);
    const Window saved = *w;
    win::send(w, Msg::Close);

    ASSERT_EQ(acc::openMemoryWindow(record), 0);
    Window* back = win::frontChild(win::desktop());
    EXPECT_EQ(back->flags, saved.flags);
    EXPECT_EQ(back->x, saved.x);
    EXPECT_EQ(back->y, saved.y);
    EXPECT_EQ(back->width, saved.width);
    EXPECT_EQ(back->height, saved.height);
    EXPECT_EQ(back->pictureX, saved.pictureX);
    EXPECT_EQ(back->pictureY, saved.pictureY);
    EXPECT_EQ(back->restoreX, 200);
    EXPECT_EQ(back->restoreY, 96);
    EXPECT_EQ(back->restoreWidth, 200);
    EXPECT_EQ(back->restoreHeight, 32);

    win::input().key = makeKey(ScanSpace, ' ');
    win::send(back, win::inputMessage(Msg::MinimiseButton));  // restored to the recorded geometry
    EXPECT_FALSE(back->has(WindowFlag::Minimised));
    EXPECT_EQ(back->x, 200);
    EXPECT_EQ(back->width, 200);
}

TEST_F(Memory, ADamagedRecordGivesASaneWindow) {
    uint8_t record[core::CommonPartBytes] = {};
    core::putWord(record + core::RecordType, static_cast<uint16_t>(WindowType::Memory));
    core::putWord(record + core::RecordFlags, 0xFFFF);
    core::putWord(record + core::RecordX, static_cast<uint16_t>(-30000));
    core::putWord(record + core::RecordWidth, static_cast<uint16_t>(-100));
    core::putWord(record + core::RecordHeight, 30000);
    for (const LookCase& c : Looks) {
        SCOPED_TRACE(c.name);
        core::putWord(record + core::RecordType, static_cast<uint16_t>(c.type));
        ASSERT_EQ(c.open(record), 0);
        Window* w = win::frontChild(win::desktop());
        EXPECT_FALSE(w->has(WindowFlag::Modal));
        EXPECT_TRUE(w->has(WindowFlag::Decorated));
        EXPECT_GE(w->width, 16);
        EXPECT_LE(w->height, 400);
        paintDesktop();  // drawing it anywhere is harmless
    }
}

TEST_F(Memory, TheTableOpensBothByKeyword) {
    core::fillApplicationTable();
    core::DesktopServices services;
    acc::fillDesktopServices(services);
    core::installDesktopServices(services);
    for (const LookCase& c : Looks) {
        SCOPED_TRACE(c.name);
        const core::Application* app = core::applicationByKeyword(c.name[0] == 'm' ? "memory" : "dclock");
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(core::openApplication(app, nullptr, 0, nullptr), 0);
        EXPECT_EQ(win::frontChild(win::desktop())->type, c.type);
        EXPECT_EQ(app->record, core::commonPart);
    }
    core::resetApplicationTable();
}

TEST_F(Memory, TimerMessagesFollowTheIntervalsOnTheVirtualClock) {
    heap::setBudget(heap::usedBytes() + 500000);
    clock::advance(500);  // 10:20:30.50
    Window* memory = open();
    ASSERT_EQ(acc::openClock(nullptr), 0);
    Window* dclock = win::frontChild(win::desktop());
    paintDesktop();
    void* block = heap::allocate(1000);  // the memory window has something to show from now on

    auto turn = [](int hundredths) {
        const clock::TimeOfDay before = clock::timeOfDay();
        clock::advance(uint64_t(hundredths) * 10);
        core::timerTurn(before, clock::timeOfDay());
    };
    turn(69);  // 31.19: the clock's second changed but its 70 have not run out
    EXPECT_EQ(firstRow(dclock), "  10:20:30  ");
    turn(1);
    EXPECT_EQ(firstRow(dclock), "  10:20:31  ");
    EXPECT_NE(acc::shownFreeMemory(memory), acc::freeMemory());
    turn(129);  // 199 for the memory window
    EXPECT_NE(acc::shownFreeMemory(memory), acc::freeMemory());
    turn(1);
    EXPECT_EQ(acc::shownFreeMemory(memory), acc::freeMemory());
    EXPECT_EQ(firstRow(memory), expectedText(acc::freeMemory()));
    heap::release(block);
}

}  // namespace
