// The main loop driven by a scripted second task: routing of key and pointer messages, cycling,
// activation of background windows and the drag message sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/hittest.h"
#include "window/hooks.h"
#include "window/input.h"
#include "core/mainloop.h"
#include "core/services.h"
#include "core/session.h"
#include "platform/machine/tasks.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "support/child.h"
#include "support/desktop.h"
#include "support/taskdriver.h"
#include "window/messages.h"
#include "window/window.h"
#include "wm/dialog.h"

using namespace kob;
using win::Msg;
using win::Window;
using win::WindowFlag;

namespace {

struct Event {
    uint16_t id;
    Msg code;
    friend bool operator==(const Event&, const Event&) = default;
};

std::vector<Event> events;
Window* dragFrom = nullptr;
Window* acceptor = nullptr;

win::Reply recorder(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    events.push_back({w->id, m});
    if (m == Msg::Pointer && w == dragFrom && message.buttons == mouse::ButtonLeft) {
        win::drag().source = w;
        return win::Reply::StartDrag;
    }
    if (m == Msg::DragQuery) return w == acceptor ? win::Reply::Accept : win::Reply::None;
    return win::Reply::Default;
}

using testsupport::yieldUntil;

bool seen(uint16_t id, Msg m) {
    for (const Event& e : events)
        if (e.id == id && e.code == m) return true;
    return false;
}

int countOf(uint16_t id, Msg m) {
    int n = 0;
    for (const Event& e : events) n += (e.id == id && e.code == m);
    return n;
}

class MainLoop : public ::testing::Test {
public:
    void SetUp() override {
        tasks::resetForTests();
        ASSERT_TRUE(testsupport::startTestDesktop({}));
        message = wm::messageWindow();
        back = make(300, 100);
        front = make(20, 20);
        mouse::hostMoveTo(630, 390);  // over the desktop only
        events.clear();
        dragFrom = acceptor = nullptr;
        win::drag() = win::DragState{};
    }
    void TearDown() override {
        tasks::resetForTests();
        testsupport::stopTestDesktop();
    }
    Window* make(int x, int y) {
        Window* w = win::createWindow(win::desktop(), {.x = x, .y = y, .width = 200, .height = 150, .border = 2,
                                                       .foreColour = 1, .backColour = 7});
        win::setHandler(w, recorder);
        return w;
    }
    static void run(std::function<void()> body) { testsupport::runMainLoopWith(std::move(body)); }
    Window* message = nullptr;
    Window* back = nullptr;
    Window* front = nullptr;
};

TEST_F(MainLoop, ActivatesFrontOnceThenOneKeyMessagePerPass) {
    run([&] {
        ASSERT_TRUE(yieldUntil([] { return events.size() >= 4; }));
    });
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], (Event{front->id, Msg::Activate}));
    // The pointer lies over the desktop alone, so the only recorded traffic is the key phase: 35 to the front.
    for (size_t i = 1; i < events.size(); ++i) EXPECT_EQ(events[i], (Event{front->id, Msg::Idle}));
    EXPECT_EQ(countOf(back->id, Msg::Idle), 0);
}

// Another task destroys the front window while the main loop yields between choosing the window of its
// key phase and sending to it. A pass of the loop yields several times; the front window goes on eight
// turns in a row, so some of them fall on that yield.
TEST_F(MainLoop, AWindowDestroyedDuringTheYieldIsNeverSentTo) {
    for (int i = 0; i < 8; ++i) make(40 + 8 * i, 40 + 8 * i);
    std::vector<std::pair<uint16_t, size_t>> destroyed;  // id, events recorded before its destruction
    run([&] {
        ASSERT_TRUE(yieldUntil([] { return events.size() >= 3; }));
        for (int i = 0; i < 8; ++i) {
            Window* w = win::frontChild(win::desktop());
            destroyed.push_back({w->id, events.size()});
            win::destroyWindow(w);
            tasks::yield();
        }
        for (int i = 0; i < 20; ++i) tasks::yield();
    });
    ASSERT_EQ(destroyed.size(), 8u);
    for (const auto& [id, before] : destroyed)
        for (size_t i = before; i < events.size(); ++i) EXPECT_NE(events[i].id, id) << i;
    EXPECT_GT(countOf(front->id, Msg::Idle), 0);  // the loop went on with the window left in front
}

TEST_F(MainLoop, KeysGoToTheFrontWindowEscAsSystemMenu) {
    run([&] {
        yieldUntil([] { return !events.empty(); });
        kbd::hostPush(makeKey(ScanA, 'a'));
        ASSERT_TRUE(yieldUntil([&] { return seen(front->id, Msg::Key); }));
        kbd::hostPush(makeKey(ScanEsc, 0x1B));
        ASSERT_TRUE(yieldUntil([&] { return seen(front->id, Msg::SystemMenu); }));
    });
    EXPECT_FALSE(seen(back->id, Msg::Key));
}

TEST_F(MainLoop, ShiftEscCyclesPastHiddenWindows) {
    Window* hidden = make(100, 100);  // in front of `front`, but hidden
    win::setFlags(hidden, WindowFlag::Hidden);
    win::setHandler(hidden, recorder);
    win::reorder(front, win::Reorder::Front);
    run([&] {
        yieldUntil([] { return !events.empty(); });
        kbd::hostSetShift(ShiftShift);
        kbd::hostPush(makeKey(ScanEsc, 0x1B));
        ASSERT_TRUE(yieldUntil([&] { return seen(back->id, Msg::BroughtToFront) || seen(hidden->id, Msg::BroughtToFront); }));
        kbd::hostSetShift(0);
    });
    EXPECT_TRUE(seen(back->id, Msg::BroughtToFront));
    EXPECT_FALSE(seen(hidden->id, Msg::BroughtToFront));
    Window* now = win::frontChild(win::desktop());
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->has(WindowFlag::Hidden));
    EXPECT_EQ(now, back);
}

TEST_F(MainLoop, ShiftEscDoesNothingUnderAModalDialogButPlainEscReachesIt) {
    win::setFlags(front, WindowFlag::Modal);
    run([&] {
        yieldUntil([] { return !events.empty(); });
        kbd::hostSetShift(ShiftShift);
        kbd::hostPush(makeKey(ScanEsc, 0x1B));
        yieldUntil([] { return kbd::pending() == 0; });
        yieldUntil([] { return false; }, 30);
        kbd::hostSetShift(0);
        kbd::hostPush(makeKey(ScanEsc, 0x1B));
        ASSERT_TRUE(yieldUntil([&] { return seen(front->id, Msg::SystemMenu); }));
    });
    EXPECT_FALSE(seen(back->id, Msg::BroughtToFront));
    EXPECT_EQ(win::frontChild(win::desktop()), front);
    EXPECT_EQ(countOf(front->id, Msg::SystemMenu), 1);
}

TEST_F(MainLoop, PressOnABackgroundWindowActivatesInsteadOfDelivering) {
    run([&] {
        yieldUntil([] { return !events.empty(); });
        mouse::hostMoveTo(450, 200);  // only the back window lies here
        mouse::hostButton(mouse::ButtonLeft, true);
        ASSERT_TRUE(yieldUntil([&] { return seen(back->id, Msg::BroughtToFront); }));
        mouse::hostButton(mouse::ButtonLeft, false);
    });
    EXPECT_EQ(win::frontChild(win::desktop()), back);
    // The press itself never reached the window as a pointer message with a button down.
    const auto firstPointer = std::find(events.begin(), events.end(), Event{back->id, Msg::Pointer});
    const auto activated = std::find(events.begin(), events.end(), Event{back->id, Msg::BroughtToFront});
    EXPECT_TRUE(firstPointer == events.end() || firstPointer > activated);
}

TEST_F(MainLoop, DragFromOneWindowToAnotherAndDrop) {
    dragFrom = front;
    acceptor = back;
    run([&] {
        yieldUntil([] { return !events.empty(); });
        mouse::hostMoveTo(60, 60);  // over the front window
        mouse::hostButton(mouse::ButtonLeft, true);
        ASSERT_TRUE(yieldUntil([&] { return seen(front->id, Msg::DragQuery); }));
        events.clear();
        mouse::hostMoveTo(450, 200);  // over the back window only
        ASSERT_TRUE(yieldUntil([&] { return countOf(back->id, Msg::DragQuery) >= 2; }));
        mouse::hostButton(mouse::ButtonLeft, false);
        ASSERT_TRUE(yieldUntil([&] { return seen(back->id, Msg::Drop); }));
    });
    // On arrival: asked, the old target told it was left, asked again.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], (Event{back->id, Msg::DragQuery}));
    EXPECT_EQ(events[1], (Event{front->id, Msg::DragLeave}));
    EXPECT_EQ(events[2], (Event{back->id, Msg::DragQuery}));
    EXPECT_EQ(countOf(front->id, Msg::DragLeave), 1);
    EXPECT_EQ(countOf(back->id, Msg::Drop), 1);
    EXPECT_EQ(win::drag().dropButtons, mouse::ButtonLeft);
    EXPECT_FALSE(win::input().dragging);
}

TEST_F(MainLoop, DragWithoutSourceDeliversNothing) {
    EXPECT_EQ(core::dragLoop(), std::nullopt);
    core::dragSequence();
    EXPECT_TRUE(events.empty());
}

int taskListOpened = 0;
int windowMapOpened = 0;
void openTaskList() { ++taskListOpened; }
void openWindowMap() { ++windowMapOpened; }

// ESC with the shift state given: the loop opens the Task List or the Window Map itself; the front window
// never sees the key and no cycling happens.
void escapeOpens(MainLoop& t, uint8_t shift, int taskList, int windowMap) {
    taskListOpened = windowMapOpened = 0;
    core::installDesktopServices({.openTaskList = openTaskList, .openWindowMap = openWindowMap});
    t.run([&] {
        yieldUntil([] { return !events.empty(); });
        kbd::hostSetShift(shift);
        kbd::hostPush(makeKey(ScanEsc, 0x1B));
        ASSERT_TRUE(yieldUntil([] { return taskListOpened + windowMapOpened > 0; }));
        kbd::hostSetShift(0);
    });
    core::installDesktopServices({});
    EXPECT_EQ(taskListOpened, taskList);
    EXPECT_EQ(windowMapOpened, windowMap);
    EXPECT_FALSE(seen(t.front->id, Msg::SystemMenu));
    EXPECT_EQ(win::frontChild(win::desktop()), t.front);
}

TEST_F(MainLoop, CtrlEscOpensTheTaskList) { escapeOpens(*this, ShiftCtrl, 1, 0); }
TEST_F(MainLoop, ShiftCtrlEscOpensTheWindowMap) { escapeOpens(*this, ShiftShift | ShiftCtrl, 0, 1); }

// A handler that sets a re-dispatch flag gets the same key, or the same pointer message, once more.
win::Reply redispatcher(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    const win::Reply reply = recorder(w, message);
    if (m == Msg::Key && countOf(w->id, Msg::Key) == 1) win::input().keyRedispatch = 1;
    if (m == Msg::Pointer && countOf(w->id, Msg::Pointer) == 1) win::input().pointerRedispatch = 1;
    return reply;
}

TEST_F(MainLoop, RedispatchFlagsRunAPhaseOnceMore) {
    win::setHandler(front, redispatcher);
    std::vector<Event> afterKey;
    run([&] {
        yieldUntil([] { return !events.empty(); });
        kbd::hostPush(makeKey(ScanA, 'a'));
        ASSERT_TRUE(yieldUntil([&] { return countOf(front->id, Msg::Key) >= 2; }));
        afterKey = events;
        mouse::hostMoveTo(60, 60);  // over the front window
        ASSERT_TRUE(yieldUntil([&] { return countOf(front->id, Msg::Pointer) >= 3; }));
    });
    // The key twice in a row, before any pointer message of that pass.
    const auto key = std::find(afterKey.begin(), afterKey.end(), Event{front->id, Msg::Key});
    ASSERT_NE(key, afterKey.end());
    ASSERT_NE(key + 1, afterKey.end());
    EXPECT_EQ(*(key + 1), (Event{front->id, Msg::Key}));
    EXPECT_EQ(countOf(front->id, Msg::Key), 2);
    // The first pointer message is followed at once by its repetition, ahead of the next key phase.
    const auto pointer = std::find(events.begin(), events.end(), Event{front->id, Msg::Pointer});
    ASSERT_NE(pointer, events.end());
    ASSERT_NE(pointer + 1, events.end());
    EXPECT_EQ(*(pointer + 1), (Event{front->id, Msg::Pointer}));
}

// The key words the front window's key messages carried.
std::vector<KeyWord> frontKeys;
win::Reply keyRecorder(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Key) frontKeys.push_back(message.key);
    return recorder(w, message);
}

// The wheel over the front window's file list gives it the cursor keys of its notches; over anything else
// (another child of it, a file list behind it, the desktop) nothing at all.
TEST_F(MainLoop, TheWheelOverTheFrontFileListIsItsCursorKeys) {
    win::setHandler(front, keyRecorder);
    auto child = [](Window* parent, int x, win::WindowType type) {
        Window* w = win::createWindow(parent, {.x = x, .y = 10, .width = 80, .height = 60, .border = 0,
                                               .foreColour = 1, .backColour = 7});
        w->type = type;
        win::setHandler(w, recorder);
        return w;
    };
    Window* frontList = child(front, 10, win::WindowType::FileList);
    Window* frontOther = child(front, 100, win::WindowType::StatusLine);
    Window* backList = child(back, 10, win::WindowType::FileList);
    const KeyWord up = keyWordFor(ScanUp, 0), down = keyWordFor(ScanDown, 0);
    const KeyWord left = keyWordFor(ScanLeft, 0), right = keyWordFor(ScanRight, 0);
    const struct Case {
        const char* where;
        Window* under;
        int x, y;          // the pointer
        int wheelX, wheelY;
        uint8_t shift;
        std::vector<KeyWord> keys;
    } cases[] = {
        {"front list, up twice", frontList, 60, 60, 0, 2, 0, {up, up}},
        {"front list, down", frontList, 60, 60, 0, -1, 0, {down}},
        {"front list, left", frontList, 60, 60, -1, 0, 0, {left}},
        {"front list, right", frontList, 60, 60, 1, 0, 0, {right}},
        {"front list, SHIFT down", frontList, 60, 60, 0, -1, ShiftShift, {keyWordFor(ScanDown, ShiftShift)}},
        {"front, another child", frontOther, 150, 60, 0, 1, 0, {}},
        {"back list", backList, 350, 140, 0, 1, 0, {}},
        {"desktop", win::desktop(), 630, 390, 0, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_EQ(win::windowAtPoint(c.x, c.y), c.under);
        frontKeys.clear();
        run([&] {
            yieldUntil([] { return !events.empty(); });
            mouse::hostMoveTo(c.x, c.y);
            kbd::hostSetShift(c.shift);
            ASSERT_TRUE(yieldUntil([] { return win::input().pointerX == mouse::hostState().x; }));
            const int passes = countOf(front->id, Msg::Idle);
            mouse::hostWheel(c.wheelX, c.wheelY);
            // A few passes more: enough for every notch, and to see that nothing else comes.
            ASSERT_TRUE(yieldUntil([&] { return countOf(front->id, Msg::Idle) >= passes + 3; }));
            kbd::hostSetShift(0);
        });
        EXPECT_EQ(frontKeys, c.keys);
        EXPECT_EQ(mouse::takeWheel().y, 0);  // taken, wherever it was
        EXPECT_EQ(win::frontChild(win::desktop()), front);
        events.clear();
    }
}

int savedTopLevels = -1;
int recordSave() {
    savedTopLevels = win::topLevelCount();
    std::FILE* f = std::fopen("saved", "w");
    if (f) {
        std::fprintf(f, "%d", savedTopLevels);
        std::fclose(f);
    }
    return 0;
}

TEST_F(MainLoop, ClosingTheLastApplicationWindowEndsTheShellWith111AndSaves) {
    const std::string dir = testsupport::makeTempDirectory("mainloop-end");
    const testsupport::ChildResult r = testsupport::runInChild(
        [&] {
            core::setDesktopWriter(recordSave);
            run([&] {
                yieldUntil([] { return !events.empty(); });
                win::destroyWindow(front);
                yieldUntil([] { return false; }, 20);  // one window left: the loop goes on
                win::destroyWindow(back);
                yieldUntil([] { return false; });
            });
            return 0;  // the loop went on with only the message window
        },
        dir, 30);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, core::ExitEnd);
    EXPECT_EQ(r.err, "");
    // Written while the message window still stood, before anything was torn down.
    EXPECT_EQ(testsupport::readFile(dir + "saved"), "1");
}

int saveOnAFullDisk() {
    errno = ENOSPC;
    return -1;
}

// The desktop file cannot be written: before the end, an alert says so; RETURN acknowledges it and the
// shell ends with the same code.
TEST_F(MainLoop, ClosingTheLastWindowOnAFullDiskSaysSoBeforeTheEnd) {
    const std::string dir = testsupport::makeTempDirectory("mainloop-full");
    const testsupport::ChildResult r = testsupport::runInChild(
        [&] {
            core::setDesktopWriter(saveOnAFullDisk);
            run([&] {
                yieldUntil([] { return !events.empty(); });
                win::destroyWindow(front);
                win::destroyWindow(back);
                if (!yieldUntil([&] { return !message->has(WindowFlag::Hidden); })) return;
                std::string shown;
                for (int row = 0; row < text::Rows; ++row) shown += text::rowUtf8(row) + "\n";
                if (std::FILE* f = std::fopen("shown", "w")) {
                    std::fputs(shown.c_str(), f);
                    std::fclose(f);
                }
                kbd::hostPush(makeKey(ScanReturn, 0x0D));
                yieldUntil([] { return false; });
            });
            return 0;  // no alert came, or it did not end the shell
        },
        dir, 30);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, core::ExitEnd);
    const std::string shown = testsupport::readFile(dir + "shown");
    EXPECT_NE(shown.find("Cannot save the desktop in kob.dat: No space left on device"), std::string::npos) << shown;
}

TEST(KeyMessage, DefaultRule) {
    win::installWindowSystemServices({});
    EXPECT_EQ(win::keyMessage(nullptr, NoKey), Msg::Idle);
    EXPECT_EQ(win::keyMessage(nullptr, makeKey(ScanEsc, 0x1B)), Msg::SystemMenu);
    EXPECT_EQ(win::keyMessage(nullptr, makeKey(ScanReturn, 0x0D)), Msg::Key);
}

}  // namespace

namespace {

// A front end that lets go of the button on the third wait for input; polls alone never deliver it,
// as on the headless machine. A drag loop that spins without waiting would only end by the poll guard.
class ReleasingFrontEnd : public host::FrontEnd {
public:
    void poll() override {
        if (++polls > 100000) mouse::hostButton(mouse::ButtonLeft, false);
    }
    void idle() override {
        if (++idles == 3) mouse::hostButton(mouse::ButtonLeft, false);
    }
    void delay(int) override {}
    int polls = 0, idles = 0;
};

TEST_F(MainLoop, TheDragLoopWaitsForInput) {
    ReleasingFrontEnd frontEnd;
    host::install(&frontEnd);
    win::drag().source = front;
    mouse::hostMoveTo(60, 60);
    mouse::hostButton(mouse::ButtonLeft, true);
    const std::optional<win::Reply> reply = core::dragLoop();
    host::install(nullptr);
    EXPECT_EQ(frontEnd.idles, 3);
    EXPECT_LT(frontEnd.polls, 100);
    EXPECT_EQ(reply, win::Reply::None);  // the window under the pointer (the source itself) refused
    EXPECT_FALSE(win::input().dragging);
}

// A key typed during the drag is not what the loop waits for: it is dropped, and the wait goes on in
// the front end (before, the waiting key kept the loop from ever waiting: it spun until the poll guard).
TEST_F(MainLoop, AKeyDuringTheDragDoesNotStopTheWait) {
    ReleasingFrontEnd frontEnd;
    host::install(&frontEnd);
    win::drag().source = front;
    mouse::hostMoveTo(60, 60);
    mouse::hostButton(mouse::ButtonLeft, true);
    kbd::hostPush(makeKey(ScanReturn, 0x0D));
    core::dragLoop();
    host::install(nullptr);
    EXPECT_EQ(frontEnd.idles, 3);
    EXPECT_LT(frontEnd.polls, 100);
    EXPECT_EQ(kbd::pending(), 0);
    EXPECT_FALSE(win::input().dragging);
}

}  // namespace
