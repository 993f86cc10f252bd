// The mouse driver: the double-click test on a scripted hand and its refusals, show and hide, confinement, the mickey ratio, press counts and unread host changes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/host.h"
#include "platform/machine/mouse.h"
#include "support/scriptedhost.h"

using namespace kob;

namespace {

// One step of a person's hand, at a time counted from the start of the test.
struct HandEvent {
    uint64_t at;
    enum Kind { Press, Release, MoveBy } kind;
    int dx = 0, dy = 0;
};

// The table's events as the scripted host's timeline, played while the program waits in delays.
std::vector<testsupport::ScriptedHost::Timed> asTimeline(const std::vector<HandEvent>& events) {
    std::vector<testsupport::ScriptedHost::Timed> out;
    for (const HandEvent& e : events)
        out.push_back({e.at, [e] {
                           if (e.kind == HandEvent::MoveBy) {
                               mouse::State s = mouse::read();
                               mouse::hostMoveTo(s.x + e.dx, s.y + e.dy);
                           } else {
                               mouse::hostButton(mouse::ButtonLeft, e.kind == HandEvent::Press);
                           }
                       }});
    return out;
}

class MouseTest : public ::testing::Test {
protected:
    testsupport::ScriptedHost hand;
    void SetUp() override {
        clock::useVirtual(true);
        hand.returnWhenDone = false;
        host::install(&hand);
        mouse::hostSetPresent(true);
        mouse::hostButton(mouse::ButtonLeft, false);
        mouse::hostButton(mouse::ButtonRight, false);
        mouse::reset();
        mouse::setMickeyRatio(4, 4);
        mouse::setDoubleClickTime(200);
        mouse::setPosition(100, 100);
    }
    void TearDown() override {
        host::install(nullptr);
        mouse::hostSetPresent(true);
        mouse::hostButton(mouse::ButtonLeft, false);
        mouse::reset();
        clock::useVirtual(false);
    }
};

TEST_F(MouseTest, DoubleClickTest) {
    using E = HandEvent;
    struct Case {
        const char* what;
        std::vector<HandEvent> timeline;  // the left button is down at 0
        int expected;
    };
    const Case cases[] = {
        {"held longer than the double-click time", {{250, E::Release}}, 0},
        {"moved while held", {{30, E::MoveBy, 1, 0}, {60, E::Release}}, 0},
        {"single click", {{50, E::Release}}, 1},
        {"moved one pixel between the clicks", {{50, E::Release}, {100, E::MoveBy, 0, 1}, {150, E::Press}}, 1},
        {"second press too late", {{50, E::Release}, {300, E::Press}}, 1},
        {"double click", {{50, E::Release}, {120, E::Press}}, 2},
        {"a whole second click within one wait", {{25, E::Release}, {30, E::Press}, {35, E::Release}}, 2},
        {"released and pressed again within one wait", {{25, E::Release}, {30, E::Press}}, 0},  // never seen up
    };
    for (const Case& c : cases) {
        mouse::hostButton(mouse::ButtonLeft, false);
        mouse::setPosition(100, 100);
        mouse::hostButton(mouse::ButtonLeft, true);
        hand.startTimeline(asTimeline(c.timeline));
        EXPECT_EQ(static_cast<int>(mouse::doubleClickTest(100, 100, mouse::ButtonLeft)), c.expected) << c.what;
        EXPECT_LE(clock::milliseconds() - hand.timelineStart, 400u) << c.what;  // never longer than twice the time
    }
}

TEST_F(MouseTest, DoubleClickTestRefusals) {
    mouse::hostButton(mouse::ButtonLeft, true);
    EXPECT_EQ(mouse::doubleClickTest(100, 100, 3), mouse::ClickAnswer::NotHeld);
    EXPECT_EQ(mouse::doubleClickTest(100, 100, mouse::ButtonRight), mouse::ClickAnswer::NotHeld);  // the state differs
    mouse::hostButton(mouse::ButtonRight, true);
    EXPECT_EQ(mouse::doubleClickTest(100, 100, mouse::ButtonLeft), mouse::ClickAnswer::NotHeld);
    mouse::hostButton(mouse::ButtonRight, false);

    mouse::hostSetPresent(false);
    EXPECT_EQ(mouse::reset(), 0);
    EXPECT_EQ(mouse::doubleClickTest(100, 100, mouse::ButtonLeft), mouse::ClickAnswer::NotHeld);
    mouse::State s = mouse::read();
    EXPECT_EQ(s.x, -1);
    EXPECT_EQ(s.y, -1);
    EXPECT_EQ(s.buttons, mouse::ButtonNone);
    EXPECT_EQ(mouse::query(), -1);
    mouse::show();
    EXPECT_EQ(mouse::query(), -1);
}

TEST_F(MouseTest, ShowHideAndTheGeneration) {
    EXPECT_NE(mouse::reset(), 0);
    EXPECT_EQ(mouse::query(), 0);  // reset leaves the pointer hidden
    uint64_t g = mouse::generation();
    mouse::hide();
    EXPECT_EQ(mouse::generation(), g);  // already hidden: nothing happens
    mouse::show();
    EXPECT_EQ(mouse::query(), 1);
    EXPECT_GT(mouse::generation(), g);
    g = mouse::generation();
    mouse::show();
    EXPECT_EQ(mouse::generation(), g);

    static const uint8_t shape[64] = {};
    mouse::setCursorShape(3, 4, shape);
    EXPECT_GT(mouse::generation(), g);
    EXPECT_EQ(mouse::query(), 1);  // hidden only around the change
    EXPECT_EQ(mouse::cursorShape(), shape);
    int hx = 0, hy = 0;
    mouse::cursorHotSpot(hx, hy);
    EXPECT_EQ(hx, 3);
    EXPECT_EQ(hy, 4);

    g = mouse::generation();
    mouse::setPosition(100, 100);  // where it already is
    EXPECT_EQ(mouse::generation(), g);
    mouse::hostMoveTo(101, 100);
    EXPECT_GT(mouse::generation(), g);
    mouse::reset();
    EXPECT_EQ(mouse::query(), 0);
}

TEST_F(MouseTest, ConfinementClampsThePointer) {
    mouse::setPosition(700, -5);
    EXPECT_EQ(mouse::read().x, 639);
    EXPECT_EQ(mouse::read().y, 0);
    mouse::confineX(300, 200);  // given the wrong way round
    mouse::confineY(50, 60);
    mouse::State s = mouse::read();
    EXPECT_EQ(s.x, 300);
    EXPECT_EQ(s.y, 50);
    mouse::hostMoveTo(0, 399);
    s = mouse::read();
    EXPECT_EQ(s.x, 200);
    EXPECT_EQ(s.y, 60);
    mouse::reset();  // back to the whole screen
    mouse::hostMoveTo(0, 399);
    EXPECT_EQ(mouse::read().x, 0);
    EXPECT_EQ(mouse::read().y, 399);
}

TEST_F(MouseTest, MickeyRatioScalesMotion) {
    struct Case {
        int ratio;
        std::vector<int> mickeys;
        int pixels;
    };
    const Case cases[] = {
        {4, {3, 5}, 8},
        {8, {1, 1, 1}, 1},  // half speed; the halves add up
        {8, {-3}, -1},
        {2, {5}, 10},
        {3, {1, 1, 1}, 4},
    };
    for (const Case& c : cases) {
        mouse::setMickeyRatio(c.ratio, c.ratio);
        mouse::setPosition(300, 200);
        for (int m : c.mickeys) mouse::hostMoveBy(m, m);
        EXPECT_EQ(mouse::read().x - 300, c.pixels) << "ratio " << c.ratio;
        EXPECT_EQ(mouse::read().y - 200, c.pixels) << "ratio " << c.ratio;
    }
    mouse::setMickeyRatio(0, 5);  // ignored
    int h = 0, v = 0;
    mouse::mickeyRatio(h, v);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(v, 3);
}

TEST_F(MouseTest, PressCountsPerButton) {
    for (int i = 0; i < 3; ++i) {
        mouse::hostButton(mouse::ButtonLeft, true);
        mouse::hostButton(mouse::ButtonLeft, true);  // still down: not a new press
        mouse::hostButton(mouse::ButtonLeft, false);
    }
    mouse::hostButton(mouse::ButtonRight, true);
    EXPECT_EQ(mouse::read().buttons, mouse::ButtonRight);
    EXPECT_EQ(mouse::pressCount(0), 3);
    EXPECT_EQ(mouse::pressCount(0), 0);
    EXPECT_EQ(mouse::pressCount(1), 1);
    EXPECT_EQ(mouse::pressCount(2), 0);
    mouse::hostButton(mouse::ButtonRight, false);
}

}  // namespace

namespace {

// The front end holds input back while the program has not read a change; only the program's read counts.
TEST_F(MouseTest, HostChangesStayUnreadUntilTheProgramReads) {
    mouse::read();
    EXPECT_FALSE(mouse::hostPointerUnread());
    mouse::hostMoveTo(120, 100);
    EXPECT_TRUE(mouse::hostPointerUnread());
    EXPECT_FALSE(mouse::hostButtonChangeUnread());
    mouse::hostMoveTo(120, 100);  // no move at all
    mouse::read();
    EXPECT_FALSE(mouse::hostPointerUnread());
    mouse::hostMoveTo(120, 100);
    EXPECT_FALSE(mouse::hostPointerUnread());

    mouse::hostButton(mouse::ButtonLeft, true);
    EXPECT_TRUE(mouse::hostButtonChangeUnread());
    EXPECT_EQ(mouse::hostState().buttons, mouse::ButtonLeft);  // the front end's own look changes nothing
    EXPECT_TRUE(mouse::hostButtonChangeUnread());
    EXPECT_EQ(mouse::read().buttons, mouse::ButtonLeft);
    EXPECT_FALSE(mouse::hostButtonChangeUnread());
    mouse::hostButton(mouse::ButtonLeft, true);  // still down: no change
    EXPECT_FALSE(mouse::hostButtonChangeUnread());
    mouse::hostButton(mouse::ButtonLeft, false);
    EXPECT_TRUE(mouse::hostButtonChangeUnread());
    EXPECT_TRUE(mouse::hostPointerUnread());
    mouse::read();
    EXPECT_FALSE(mouse::hostPointerUnread());
}

}  // namespace
