// The mouse settings dialog: its layout, the limits of both fields for clicks and keys, OK applying
// both settings, CANCEL and RETURN on CANCEL leaving them.
#include <gtest/gtest.h>

#include <functional>

#include "core/apps.h"
#include "settings/mouseset.h"
#include "platform/machine/compose.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "settings/palette.h"
#include "window/colours.h"
#include "wm/fixture.h"

namespace kob::settings {
namespace {

using wm::testing::Wm;
using win::Window;

// The dialog is centred: its client starts at (200, 160).
constexpr int MickeyX = 330, MickeyY = 184, DoubleX = 330, DoubleY = 216;
// Click targets are screen pixels over 8 by 16 cells: (380, 216) falls in column 47, row 13,
// inside the CANCEL label that the layout test reads from column 45.
constexpr int CancelX = 380, CancelY = 216, OkX = 380, OkY = 184;

// Input and checks are queued first and run while openMouseSettings() is open, so a test must
// queue its whole script before that call.
class MouseSettings : public Wm {
public:
    void start(int ratio, int time) {
        mouse::setMickeyRatio(ratio, ratio);
        mouse::setDoubleClickTime(time);
    }
    // Both axes are set alike by start(), so a dialog that applied only one of them fails here.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    static int ratio() {
        int x = 0, y = 0;
        mouse::mickeyRatio(x, y);
        EXPECT_EQ(x, y);
        return x;
    }
    // The shift state changes in queued steps, since the click is queued too; set directly, it
    // would be back to 0 before the click ran.
    void shiftClick(int x, int y, int button) {
        then([] { kbd::hostSetShift(ShiftShift); });
        click(x, y, button);
        then([] { kbd::hostSetShift(0); });
    }
};

// A step that would reach a limit is refused whole, not clamped: 55 + 10 stays 55, while 53 + 10
// gives 63. Likewise 101 - 1 stays 101.
TEST(MouseField, StepsStopShortOfTheLimits) {
    struct Case {
        int value, floor, ceiling, delta, expected;
    } const cases[] = {
        {63, MickeyFloor, MickeyCeiling, 1, 63},   {62, MickeyFloor, MickeyCeiling, 1, 63},
        {55, MickeyFloor, MickeyCeiling, 10, 55},  {53, MickeyFloor, MickeyCeiling, 10, 63},
        {1, MickeyFloor, MickeyCeiling, -1, 1},    {11, MickeyFloor, MickeyCeiling, -10, 1},
        {101, DoubleClickFloor, DoubleClickCeiling, -1, 101},
        {998, DoubleClickFloor, DoubleClickCeiling, 1, 998},
        {989, DoubleClickFloor, DoubleClickCeiling, 10, 989},
        {200, DoubleClickFloor, DoubleClickCeiling, -10, 190},
    };
    for (const Case& c : cases) {
        MouseField f{c.value, c.floor, c.ceiling};
        // The result tells whether the value changed, so the expected result follows from
        // comparing the two columns.
        EXPECT_EQ(stepField(f, c.delta), c.expected != c.value) << c.value << " + " << c.delta;
        EXPECT_EQ(f.value, c.expected) << c.value << " + " << c.delta;
    }
}

TEST_F(MouseSettings, LayoutShowsBothValues) {
    start(4, 200);
    // The dialog exists only during openMouseSettings(), so its contents are checked from a queued
    // step. A failed ASSERT leaves just this lambda, and the test goes on.
    then([this] {
        Window* d = win::findChildByType(win::desktop(), win::WindowType::MouseSettings, 0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(win::clientRect(*d), Rect::fromSize(200, 160, 240, 80));
        EXPECT_STREQ(d->title, "Mouse");
        EXPECT_EQ(cells(26, 11, 6), "Mickey");
        EXPECT_EQ(cells(26, 13, 12), "Double click");
        EXPECT_EQ(cells(40, 11, 3), "  4");
        EXPECT_EQ(cells(40, 13, 3), "200");
        EXPECT_EQ(cells(45, 11, 8), "   OK   ");
        EXPECT_EQ(cells(45, 13, 8), " CANCEL ");
    });
    snap("settings_mouse");
    EXPECT_EQ(openMouseSettings(), 0);
}

TEST_F(MouseSettings, ClicksAndKeysWithinTheLimitsAndOkApplies) {
    // The script only queues input; the last two numbers are the settings in force after the
    // dialog has closed.
    struct Case {
        const char* name;
        int ratio, time;
        std::function<void(MouseSettings&)> script;
        int expectedRatio, expectedTime;
    };
    const Case cases[] = {
        {"left click at 63", 63, 200, [](MouseSettings& t) { t.click(MickeyX, MickeyY); }, 63, 200},
        {"left click at 62", 62, 200, [](MouseSettings& t) { t.click(MickeyX, MickeyY); }, 63, 200},
        {"shift left click at 55", 55, 200,
         [](MouseSettings& t) { t.shiftClick(MickeyX, MickeyY, mouse::ButtonLeft); }, 55, 200},
        {"right click at 1", 1, 200, [](MouseSettings& t) { t.click(MickeyX, MickeyY, mouse::ButtonRight); }, 1, 200},
        {"right click on 101", 4, 101, [](MouseSettings& t) { t.click(DoubleX, DoubleY, mouse::ButtonRight); }, 4, 101},
        {"shift right click on 300", 4, 300,
         [](MouseSettings& t) { t.shiftClick(DoubleX, DoubleY, mouse::ButtonRight); }, 4, 290},
        {"up and roll down", 4, 200,
         [](MouseSettings& t) {
             // One step up and ten with roll down: 4 + 1 + 10 = 15.
             t.key(ScanUp);
             t.key(ScanRollDown);
         },
         15, 200},
        {"tab, down and roll up", 4, 200,
         [](MouseSettings& t) {
             // TAB moves from the Mickey field to the double click field, so 200 - 1 - 10 = 189
             // and the ratio stays 4.
             t.key(ScanTab);
             t.key(ScanDown);
             t.key(ScanRollUp);
         },
         4, 189},
        {"ins and del do nothing", 4, 200,
         [](MouseSettings& t) {
             t.key(ScanIns);
             t.key(ScanDel);
         },
         4, 200},
        {"OK button", 4, 200,
         [](MouseSettings& t) {
             t.key(ScanLeft);
             t.click(OkX, OkY);
         },
         5, 200},
        {"CANCEL button", 4, 200,
         [](MouseSettings& t) {
             // The field is changed first, so that leaving by CANCEL has something to discard.
             t.key(ScanLeft);
             t.click(CancelX, CancelY);
         },
         4, 200},
        {"RETURN on CANCEL", 4, 200,
         [](MouseSettings& t) {
             t.key(ScanLeft);
             // Three TABs pass the double click field and OK and stop on CANCEL.
             for (int i = 0; i < 3; ++i) t.key(ScanTab);
             t.key(ScanReturn);
         },
         4, 200},
    };
    for (const Case& c : cases) {
        start(c.ratio, c.time);
        c.script(*this);
        // The result is 0 for OK and CANCEL alike; only the settings tell them apart.
        EXPECT_EQ(openMouseSettings(), 0) << c.name;
        EXPECT_EQ(ratio(), c.expectedRatio) << c.name;
        EXPECT_EQ(mouse::doubleClickTime(), c.expectedTime) << c.name;
        EXPECT_EQ(win::findChildByType(win::desktop(), win::WindowType::MouseSettings, 0), nullptr) << c.name;
        // Fixture state outlives a row, so it is reset before the next script is queued.
        steps.clear();
        exhausted = 0;
    }
}

TEST_F(MouseSettings, NoWindowMeansMinusOneAndNothingShown) {
    // A hundred spare bytes are too few for the window, which forces the failure path.
    heap::setBudget(heap::usedBytes() + 100);
    EXPECT_EQ(openMouseSettings(), -1);
    EXPECT_EQ(win::topLevelCount(), 1);
    // The budget outlasts this test, so it is raised again for later ones; EXPECT above lets this
    // line run even after a failure.
    heap::setBudget(64ull * 1024 * 1024);
}

}  // namespace
}  // namespace kob::settings
