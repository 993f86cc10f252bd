// The Task List: its size and lines in front-to-back order, the wrap of Up and Down, a second opening,
// CHANGE and CLOSE by keys and double click (CLOSE goes through the window's own Close), a list longer
// than the screen, and ESC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "accessories/clock.h"
#include "accessories/tasklist.h"
#include "core/apps.h"
#include "platform/machine/compose.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "settings/palette.h"
#include "window/colours.h"
#include "wm/fixture.h"

namespace kob::acc {
namespace {

using win::Msg;
using win::Window;
using wm::testing::Wm;

int g_closes = 0;
win::Reply countingHandler(Window* w, const win::Message& message) {
    const win::Msg code = message.code;
    if (code == Msg::Close) {
        ++g_closes;
        win::destroyWindow(w);
        return win::Reply::None;
    }
    return wm::defaultHandler(w, message);
}

class TaskList : public Wm {
public:
    void SetUp() override {
        Wm::SetUp();
        g_closes = 0;
    }
    void TearDown() override {
        if (Window* t = taskListWindow()) win::send(t, Msg::Close);
        while (Window* c = win::findChildByType(win::desktop(), win::WindowType::Clock, 0)) win::send(c, Msg::Close);
        Wm::TearDown();
    }
    static Window* titled(const char* title, int32_t x = 40, int32_t y = 48) {
        Window* w = decorated(x, y, 200, 64, win::FrameStyle::Movable, title);
        win::setHandler(w, countingHandler);
        w->type = w->client->type = win::WindowType::Command;  // any application's window
        return w;
    }
    static void send(Window* w, uint8_t scan, uint8_t shift = 0) {
        win::input().key = keyWordFor(scan, shift);
        win::input().shift = shift;
        win::setTarget(w, win::TargetMode::Client);
        win::send(w, win::inputMessage(scan == ScanEsc ? Msg::SystemMenu : Msg::Key));
    }
    static Window* list() { return taskListWindow(); }
    static int selection() { return taskListState(list())->selection; }
};

TEST_F(TaskList, FourWindowsFrontToBack) {
    Window* a = titled("first");
    Window* b = titled("second");
    Window* c = titled("third");
    Window* d = titled("fourth");
    Window* hidden = win::createWindow(win::desktop(), {.width = 64, .height = 32, .foreColour = 0, .backColour = 15,
                                                        .grid = win::GridCells, .flags = win::WindowFlag::Hidden});
    ASSERT_EQ(openTaskList(), 0);
    Window* t = list();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, win::WindowType::TaskList);
    EXPECT_STREQ(t->title, "Task List");
    EXPECT_EQ(t->width, 320);
    EXPECT_EQ(t->height, 96);
    EXPECT_EQ(t->frameStyle, win::FrameStyle::Movable);
    EXPECT_EQ(win::frontChild(win::desktop()), t);
    const TaskListState* s = taskListState(t);
    ASSERT_EQ(s->count, 4);  // neither the message window nor an untitled one
    const Window* order[] = {d, c, b, a};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->entries[i].id, order[i]->id) << i;
    // At ((640 - 320) / 2, (400 - 16 * 4) / 2) snapped to the cells: the lines from text row 10.
    EXPECT_EQ(win::clientRect(*t), Rect::fromSize(160, 160, 320, 96));
    char line[64];
    std::snprintf(line, sizeof line, " %-4d %s", d->id, "fourth");
    EXPECT_EQ(cells(20, 10, std::strlen(line)), line);
    std::snprintf(line, sizeof line, " %-4d %s", a->id, "first");
    EXPECT_EQ(cells(20, 13, std::strlen(line)), line);
    EXPECT_EQ(cells(26, 15, 8), " CHANGE ");
    EXPECT_EQ(cells(47, 15, 7), " CLOSE ");
    EXPECT_EQ(gfx::pixel(170, 160 + 8), win::colourRole(win::RoleMenuHighlight));  // the first line selected
    EXPECT_EQ(gfx::pixel(170, 160 + 24), 15);
    EXPECT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/accessories_tasklist"));
    (void)hidden;
}

TEST_F(TaskList, UpAndDownWrapAround) {
    for (const char* title : {"a", "b", "c"}) titled(title);
    ASSERT_EQ(openTaskList(), 0);
    struct Step {
        uint8_t scan;
        int expected;
    } const steps[] = {{ScanUp, 3}, {ScanUp, 2}, {ScanDown, 3}, {ScanDown, 1}, {ScanDown, 2}};
    for (const Step& st : steps) {
        send(list(), st.scan);
        EXPECT_EQ(selection(), st.expected);
    }
    // Three lines: the client at y (400 - 48) / 2 = 176.
    EXPECT_EQ(gfx::pixel(170, 192 + 8), win::colourRole(win::RoleMenuHighlight));  // line 2
    EXPECT_EQ(gfx::pixel(170, 176 + 8), 15);
}

TEST_F(TaskList, ASecondOpeningMovesTheListAndBringsItForward) {
    titled("a");
    ASSERT_EQ(openTaskList(), 0);
    Window* t = list();
    win::moveResize(t, 8, 32, t->width, t->height, Msg::Moved);
    Window* other = titled("b", 300, 200);
    ASSERT_EQ(win::frontChild(win::desktop()), other);
    ASSERT_EQ(openTaskList(), 0);
    EXPECT_EQ(list(), t);
    EXPECT_EQ(win::frontChild(win::desktop()), t);
    EXPECT_EQ(t->x, (640 - t->width) / 2);
    EXPECT_EQ(t->y, (400 - t->height) / 2 / 16 * 16);
    int lists = 0;
    for (Window* c = win::frontChild(win::desktop()); c && !win::isClientRecord(c); c = c->next)
        lists += c->type == win::WindowType::TaskList;
    EXPECT_EQ(lists, 1);
}

TEST_F(TaskList, ChangeBringsTheChosenWindowForward) {
    Window* a = titled("a");
    titled("b");
    ASSERT_EQ(openTaskList(), 0);
    send(list(), ScanDown);
    send(list(), ScanReturn);
    EXPECT_EQ(list(), nullptr);
    EXPECT_EQ(win::frontChild(win::desktop()), a);
    EXPECT_EQ(g_closes, 0);
}

TEST_F(TaskList, CloseGoesThroughTheWindowsOwnClose) {
    titled("a");
    ASSERT_EQ(openClock(nullptr), 0);
    const uint64_t before = heap::usedBytes();
    ASSERT_EQ(openTaskList(), 0);
    send(list(), ScanTab);  // the bar: CLOSE
    EXPECT_EQ(taskListState(list())->button, CloseButton);
    send(list(), ScanReturn);  // the clock, in front
    EXPECT_EQ(list(), nullptr);
    EXPECT_EQ(win::findChildByType(win::desktop(), win::WindowType::Clock, 0), nullptr);
    // The clock's time record went with it, as with its own Close.
    EXPECT_LT(heap::usedBytes(), before);
    ASSERT_EQ(openTaskList(), 0);
    send(list(), ScanTab);
    send(list(), ScanReturn);
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(win::topLevelCount(), 1);
}

TEST_F(TaskList, DoubleClickActsWithTheBarsButton) {
    titled("a");
    Window* b = titled("b", 200, 100);
    titled("c", 300, 200);
    ASSERT_EQ(openTaskList(), 0);
    // Line 2 ("b"): client of the list at (160, 176), the line at y 192..207.
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, false); });
    duringDelay([] { mouse::hostButton(mouse::ButtonLeft, true); });
    then([] { mouse::hostButton(mouse::ButtonLeft, false); });
    pressNow(200, 199);
    win::setTarget(list(), win::TargetMode::Client);
    win::send(list(), win::inputMessage(Msg::Pointer));
    EXPECT_EQ(list(), nullptr);
    EXPECT_EQ(win::frontChild(win::desktop()), b);
}

TEST_F(TaskList, MoreWindowsThanTheScreenHoldsScrollAndStayOnTheScreen) {
    static std::vector<std::string> titles;  // the windows point at them
    titles.clear();
    for (int i = 0; i < 25; ++i) titles.push_back("w" + std::to_string(i));
    for (int i = 0; i < 25; ++i) titled(titles[i].c_str(), 8 * i, 16 + 8 * i);
    ASSERT_EQ(openTaskList(), 0);
    Window* t = list();
    EXPECT_EQ(t->height, 16 * TaskListRows + 32);
    EXPECT_GE(t->frameY, 0);
    EXPECT_LE(t->frameY + t->frameHeight, 400);
    EXPECT_EQ(taskListState(t)->count, 25);
    send(t, ScanUp);  // the last window, scrolled into view
    EXPECT_EQ(selection(), 25);
    EXPECT_EQ(taskListState(t)->top, 5);
    const int lastRow = (t->y + 16 * (TaskListRows - 1)) / 16;
    EXPECT_NE(row(lastRow).find(" w0"), std::string::npos);  // the back-most window on the last line
    send(t, ScanDown);  // wraps to the first, scrolled back
    EXPECT_EQ(selection(), 1);
    EXPECT_EQ(taskListState(t)->top, 0);
    EXPECT_NE(row(t->y / 16).find(" w24"), std::string::npos);
    EXPECT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/accessories_tasklist_long"));
}

TEST_F(TaskList, TheTitleBarDoesNotMoveIt) {
    titled("a");
    ASSERT_EQ(openTaskList(), 0);
    Window* t = list();
    const Rect before = win::clientRect(*t);
    pressNow(t->x + 100, t->frameY + 4);
    win::send(t, win::inputMessage(Msg::MoveArea));
    mouse::hostButton(mouse::ButtonLeft, false);
    EXPECT_EQ(win::clientRect(*t), before);
    win::input().key = NoKey;
    win::send(t, win::inputMessage(Msg::SystemMenu));  // a press on the system box: nothing
    EXPECT_EQ(list(), t);
    key(ScanC);  // ESC opens the system menu; C closes
    send(t, ScanEsc);
    EXPECT_EQ(list(), nullptr);
}

}  // namespace
}  // namespace kob::acc
