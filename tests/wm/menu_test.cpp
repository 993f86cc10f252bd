// Pop-up menus: columns of 20, navigation with wrap and 20-item steps, letters, leaving sideways, the
// pointer and both buttons.
#include <gtest/gtest.h>

#include "wm/fixture.h"
#include "wm/menu.h"

#include <algorithm>
#include <vector>
#include "platform/machine/graphics.h"
#include "window/colours.h"

namespace kob::wm::testing {
namespace {

class Menu : public Wm {
protected:
    // A menu of the root at (200, 64) with items lettered A, B, C ... and labels " A", " B", ...
    Window* makeMenu(int count) {
        Window* m = win::createWindow(win::desktop(), {.x = 200, .y = 64, .width = 0,
                                                       .height = 16 * std::min(count, 20), .border = 1, .foreColour = 7,
                                                       .backColour = win::colourRole(win::RoleMenuFace),
                                                       .grid = win::GridCells});
        if (!m || createMenuItems(m, 78, count) != 0) return nullptr;
        static char labels[40][3];
        for (int i = 1; i <= count; ++i) {
            win::Control* c = win::findControlByIndex(m, static_cast<uint16_t>(i), 1);
            labels[i - 1][0] = ' ';
            labels[i - 1][1] = static_cast<char>('A' + (i - 1) % 26);
            labels[i - 1][2] = '\0';
            c->key = labels[i - 1][1];
            c->label = labels[i - 1];
            c->controlFlags = ItemLabel;
        }
        drawMenu(m);
        return m;
    }
    int run(Window* m, int mode, int mark = 0) {
        const int chosen = runMenu(m, mode, mark);
        closeMenu(m);
        return chosen;
    }
};

TEST_F(Menu, ColumnsOfTwenty) {
    Window* m = makeMenu(25);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->height, 320);
    EXPECT_EQ(m->width, 2 * 80);
    win::Control* c21 = win::findControlByIndex(m, 21, 1);
    EXPECT_EQ(c21->x, 81);
    EXPECT_EQ(c21->y, 1);
    EXPECT_EQ(cells(25, 4, 2), " A");   // (200 + 1) / 8, (64 + 1) / 16
    EXPECT_EQ(cells(35, 4, 2), " U");   // item 21 heads the second column
    Window* one = makeMenu(20);
    EXPECT_EQ(one->width, 80);
}

struct NavCase {
    int count, mode;
    std::vector<std::pair<uint8_t, uint8_t>> keys;  // scan, shift
    int expected;
    KeyWord lastKey;  // NoKey: not checked
};

TEST_F(Menu, NavigationTable) {
    const KeyWord none = NoKey;
    const std::vector<NavCase> cases = {
        {5, MenuVertical, {{ScanDown, 0}, {ScanDown, 0}, {ScanReturn, 0}}, 3, none},
        {5, MenuVertical, {{ScanUp, 0}, {ScanReturn, 0}}, 5, none},                       // wraps to the last
        {5, MenuVertical, {{ScanUp, 0}, {ScanDown, 0}, {ScanReturn, 0}}, 1, none},          // and back to the first
        {5, MenuVertical, {{ScanX, ShiftCtrl}, {ScanM, ShiftCtrl}}, 2, none},               // CTRL+X, CTRL+M
        {5, MenuVertical, {{ScanRight, 0}, {ScanLeft, 0}, {ScanReturn, 0}}, 1, none},       // nothing to step to
        {5, MenuVertical | MenuLeaveSideways, {{ScanRight, 0}}, 0, makeKey(ScanRight, 0)},
        {5, MenuVertical | MenuLeaveSideways, {{ScanS, ShiftCtrl}}, 0, 0x3B00},
        {25, MenuVertical, {{ScanRight, 0}, {ScanReturn, 0}}, 21, none},
        {25, MenuVertical, {{ScanDown, 0}, {ScanDown, 0}, {ScanDown, 0}, {ScanDown, 0}, {ScanDown, 0},
                            {ScanRight, 0}, {ScanReturn, 0}}, 6, none},                      // 26 does not exist
        {25, MenuVertical, {{ScanRight, 0}, {ScanLeft, 0}, {ScanReturn, 0}}, 1, none},
        {5, MenuHorizontal, {{ScanRight, 0}, {ScanRight, 0}, {ScanReturn, 0}}, 3, none},
        {5, MenuHorizontal, {{ScanLeft, 0}, {ScanReturn, 0}}, 5, none},
        {5, MenuHorizontal, {{ScanDown, 0}, {ScanReturn, 0}}, 1, none},
        {5, MenuVertical, {{ScanC, 0}}, 3, none},                                            // a letter chooses
        {5, MenuVertical, {{ScanC, ShiftShift}}, 3, none},                                   // either case
        {5, MenuVertical, {{ScanDown, 0}, {ScanEsc, 0}}, 0, none},
        {5, MenuVertical, {{ScanZ, 0}, {ScanReturn, 0}}, 1, none},                           // no such letter
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const NavCase& c = cases[i];
        Window* m = makeMenu(c.count);
        ASSERT_NE(m, nullptr);
        for (auto [scan, shift] : c.keys) key(scan, shift);
        EXPECT_EQ(run(m, c.mode), c.expected) << "case " << i;
        if (c.lastKey != NoKey) {
            EXPECT_EQ(win::input().key, c.lastKey) << "case " << i;
        }
        EXPECT_TRUE(scriptUsedUp()) << "case " << i;
        steps.clear();
    }
}

TEST_F(Menu, SharedLetterChoosesTheFirst) {
    Window* m = makeMenu(28);  // items 1 and 27 both have the letter A
    key(ScanA);
    EXPECT_EQ(run(m, MenuVertical), 1);
}

TEST_F(Menu, Pointer) {
    // Items at x 201..278, item k at y 65 + 16 (k - 1).
    Window* m = makeMenu(5);
    pressNow(240, 120);  // a button already held is ignored until released
    release();
    moveTo(240, 100);
    then([] { EXPECT_EQ(gfx::pixel(240, 100), 5); });  // the highlight follows the pointer
    press();
    EXPECT_EQ(run(m, MenuVertical), 3);
    mouse::hostButton(mouse::ButtonLeft, false);

    m = makeMenu(5);
    click(400, 100);  // outside the items
    EXPECT_EQ(run(m, MenuVertical), 0);
    m = makeMenu(5);
    click(240, 100, mouse::ButtonRight);
    EXPECT_EQ(run(m, MenuVertical), 0);
}

TEST_F(Menu, MarkAndChecks) {
    Window* m = makeMenu(5);
    win::findControlByIndex(m, 4, 1)->controlFlags |= ItemChecked;
    drawMenu(m);
    // Large check on item 4: from (L + w/6, B - h/3) down to (L + w/6, B - h/6), L = 200, B = 65 + 48 + 16.
    EXPECT_EQ(gfx::pixel(200 + 13, 129 - 4), 0);
    then([] { EXPECT_EQ(gfx::pixel(201 + 3, 97 + 7), 0); });  // small check on item 3, the mark
    key(ScanEsc);
    run(m, MenuVertical, 3);
}

}  // namespace
}  // namespace kob::wm::testing
