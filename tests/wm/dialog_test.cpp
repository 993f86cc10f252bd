// Dialogs: the confirmation's layout, placement and results from every way of answering, the alert
// box's geometry and its single OK control.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wm/fixture.h"
#include "platform/machine/graphics.h"
#include "support/golden.h"

namespace kob::wm::testing {
namespace {

// Runs the modal confirmation and alert boxes against queued input. confirm() and showAlert()
// return only once the box is answered, so a test queues its keys, clicks and checks first and
// makes the call last; the steps play while the box is open. Checks on the open box therefore sit
// inside then(), while the result and what the box leaves behind are checked after the call.
class Dialog : public Wm {
public:
    static Window* confirmation() { return win::findChildByType(win::desktop(), win::WindowType::ConfirmDialog, 0); }
    // A screen position inside one of the dialog's buttons.
    static win::Point buttonPoint(win::WindowType type) {
        Window* d = confirmation();
        Window* b = win::findChildByType(d, type, 0);
        // The button's position counts from the dialog's client area, so the two are added. With
        // the dialog at (144, 160) and OK at (264, 16) this gives (428, 184), inside the 64 x 16
        // button.
        return {d->x + b->x + 20, d->y + b->y + 8};
    }
    void clickButton(win::WindowType type) {
        // The position is worked out when the step plays, because the dialog does not exist until
        // confirm() runs. The type is captured by value since this call has returned by then.
        then([=] { const win::Point p = buttonPoint(type); mouse::hostMoveTo(p.x, p.y); });
        press();
        release();
    }
    static constexpr const char* Question = "Delete 3 files?\n\nfrom A:/WORK";
};

TEST_F(Dialog, ConfirmationLayout) {
    decorated(40, 48, 240, 128, win::FrameStyle::Movable, "Viewer");
    paintAll();
    then([] {
        Window* d = confirmation();
        ASSERT_NE(d, nullptr);
        // The width is the 248 passed to confirm() plus 96: a 64-wide button with 16 on either
        // side. Centring on 640 gives 148, which the 8-pixel grid lowers to 144.
        EXPECT_EQ(win::clientRect(*d), Rect::fromSize(144, 160, 344, 80));
        Window* ok = win::findChildByType(d, win::WindowType::OkButton, 0);
        Window* cancel = win::findChildByType(d, win::WindowType::CancelButton, 0);
        EXPECT_EQ(win::clientRect(*ok), Rect::fromSize(264, 16, 64, 16));
        EXPECT_EQ(win::clientRect(*cancel), Rect::fromSize(264, 48, 64, 16));
        EXPECT_EQ(d->focus, ok);
        // The title, the question without an empty line for "\n\n", OK and CANCEL.
        testsupport::expectTextSnapshot("wm_confirm");
        // Both samples lie two pixels left of a button, 144 + 264 - 2 = 406, at rows that cross OK
        // and CANCEL.
        EXPECT_EQ(gfx::pixel(406, 180), 9);            // the focus ring around OK
        EXPECT_EQ(gfx::pixel(406, 212), 15);           // none around CANCEL
        EXPECT_EQ(gfx::pixel(300, 150), 13);           // the dialog's title bar is active
        EXPECT_EQ(gfx::pixel(100, 40), 7);             // the viewer's is not
    });
    snap("wm_confirm");
    key(ScanReturn);
    EXPECT_EQ(confirm("Delete", 248, 40, Question), 0);
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_TRUE(scriptUsedUp());
}

TEST_F(Dialog, Answers) {
    decorated(40, 48, 240, 128, win::FrameStyle::Movable, "Viewer");
    struct Case {
        const char* name;
        std::function<void(Dialog&)> script;
        int expected;
    };
    // OK gives 0, CANCEL and closing give -1. RETURN and SPACE act on the focused button, at first
    // OK; with two buttons TAB and SHIFT+TAB both reach CANCEL, and a second TAB wraps round. A
    // click counts for the button under it, wherever the focus is.
    const Case cases[] = {
        {"RETURN", [](Dialog& t) { t.key(ScanReturn); }, 0},
        {"TAB RETURN", [](Dialog& t) { t.key(ScanTab); t.key(ScanReturn); }, -1},
        {"TAB TAB RETURN", [](Dialog& t) { t.key(ScanTab); t.key(ScanTab); t.key(ScanReturn); }, 0},
        {"SHIFT+TAB RETURN", [](Dialog& t) { t.key(ScanTab, ShiftShift); t.key(ScanReturn); }, -1},
        {"SPACE", [](Dialog& t) { t.key(ScanSpace); }, 0},
        {"TAB SPACE", [](Dialog& t) { t.key(ScanTab); t.key(ScanSpace); }, -1},
        {"click OK", [](Dialog& t) { t.clickButton(win::WindowType::OkButton); }, 0},
        {"click CANCEL", [](Dialog& t) { t.clickButton(win::WindowType::CancelButton); }, -1},
        {"TAB click OK", [](Dialog& t) { t.key(ScanTab); t.clickButton(win::WindowType::OkButton); }, 0},
        {"ESC Close", [](Dialog& t) { t.key(ScanEsc); t.key(ScanC); }, -1},
    };
    for (const Case& c : cases) {
        c.script(*this);
        EXPECT_EQ(confirm("Copy", 248, 40, Question), c.expected) << c.name;
        EXPECT_EQ(confirmation(), nullptr) << c.name;
        EXPECT_EQ(exhausted, 0) << c.name;
        // A step left over from one row would be played into the next row's dialog.
        steps.clear();
    }
}

TEST_F(Dialog, PressOutsideDoesNothing) {
    Window* viewer = decorated(40, 48, 240, 128, win::FrameStyle::Movable, "Viewer");
    // This point is in the viewer's client area, left of the dialog, which must stay in front.
    click(60, 100);
    then([&] {
        EXPECT_EQ(win::frontChild(win::desktop()), confirmation());
        EXPECT_NE(win::frontChild(win::desktop()), viewer);
    });
    key(ScanReturn);
    EXPECT_EQ(confirm("Copy", 248, 40, Question), 0);
}

TEST_F(Dialog, PlacedAtThePointerAfterADrop) {
    win::InputState& in = win::input();
    // Sets the input state as a drop leaves it, button down and pointer at (x, y), and returns the
    // client rectangle read while the dialog was open.
    auto placeAt = [&](int x, int y) {
        in.buttons = mouse::ButtonLeft;
        in.pointerX = static_cast<int16_t>(x);
        in.pointerY = static_cast<int16_t>(y);
        Rect placed;
        then([&] { placed = win::clientRect(*confirmation()); });
        key(ScanReturn);
        confirm("Move", 248, 40, Question);
        return placed;
    };
    const Rect nearCorner = placeAt(600, 380);
    EXPECT_LE(nearCorner.right + 3, 639);
    EXPECT_LE(nearCorner.bottom + 4, 399);
    // The frame adds 3 on the right and 4 below. The limits allow a left edge from 285 to 293,
    // where 288 is the only multiple of 8.
    EXPECT_GT(nearCorner.left, 639 - 344 - 3 - 8);
    EXPECT_EQ(placeAt(16, 40), Rect::fromSize(16, 32, 344, 80));
}

TEST_F(Dialog, AlertGeometryAndItsOkControl) {
    const char* text = "Unable to open directory viewer. %";
    ASSERT_EQ(std::strlen(text), 34u);
    then([&] {
        // The width is 34 characters of 8 pixels plus 16, and 288 centred on 640 starts at 176.
        // The 32-wide control is centred too: (288 - 32) / 2 = 128.
        EXPECT_EQ(win::clientRect(*message_), Rect::fromSize(176, 160, 288, 80));
        win::Control* ok = message_->controls->next;
        EXPECT_EQ((Rect{ok->x, ok->y, ok->width, ok->height}), (Rect{128, 48, 32, 16}));
        testsupport::expectTextSnapshot("wm_alert");  // the text written unchanged, the OK control
        EXPECT_EQ(gfx::pixel(176 + 126, 160 + 50), 9);  // the ring in button highlight
    });
    snap("wm_alert");
    click(100, 100);  // outside the box: ignored
    click(460, 210);  // inside the box, beside the control: ignored
    // This is (316, 216), inside the control's 304..335 by 208..223.
    click(176 + 140, 160 + 56);
    EXPECT_EQ(showAlert(text), 0);
    // Unlike the confirmation, the message window is not destroyed but hidden and sent to the
    // back, so message_ can still be read here.
    EXPECT_TRUE(message_->has(win::WindowFlag::Hidden));
    EXPECT_EQ(win::backChild(win::desktop()), message_);
    EXPECT_EQ(message_->controls->next, message_->controls);
    EXPECT_EQ(cells(23, 11, 34), std::string(34, ' '));
    EXPECT_TRUE(scriptUsedUp());

    key(ScanA);  // other keys are ignored
    key(ScanSpace);
    EXPECT_EQ(showAlert("Unable to allocate memory."), 0);
    // Had A dismissed the box, the SPACE step would still be waiting.
    EXPECT_TRUE(scriptUsedUp());
}

}  // namespace
}  // namespace kob::wm::testing
