// A started window system with the decorated frame, the message window, and a scripted front end whose
// idle calls and delays play a list of steps (keys, pointer, checks, snapshots).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <unistd.h>

#include "window/hooks.h"
#include "window/input.h"
#include "core/mainloop.h"
#include "platform/machine/clock.h"
#include "platform/machine/compose.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "settings/palette.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/repaint.h"
#include "window/textout.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/defaulthandler.h"
#include "wm/dialog.h"
#include "wm/frame.h"

namespace kob::wm::testing {

using win::Msg;
using win::Window;

struct Step {
    std::function<void()> run;
    bool inDelay = false;  // played by a delay of the program (the double-click test) instead of an idle wait
};

// Plays one step per idle call. When the steps run out it lets go of the buttons and types RETURN, which
// ends every loop of the window manager; a loop that still does not end fails the run.
class ScriptedHost : public host::FrontEnd {
public:
    std::deque<Step> steps;
    int exhausted = 0;

    void poll() override {}
    void idle() override {
        if (!steps.empty() && !steps.front().inDelay) return playFront();
        exhaust();
    }
    void delay(int milliseconds) override {
        clock::advance(static_cast<uint64_t>(milliseconds > 0 ? milliseconds : 0));
        if (!steps.empty() && steps.front().inDelay) playFront();
    }

private:
    void playFront() {
        Step s = steps.front();
        steps.pop_front();
        s.run();
    }
    void exhaust() {
        ++exhausted;
        mouse::hostButton(mouse::ButtonLeft, false);
        mouse::hostButton(mouse::ButtonRight, false);
        kbd::hostSetShift(0);
        kbd::hostPush(makeKey(ScanReturn, 0x0D));
        if (exhausted > 500) {
            std::fprintf(stderr, "scripted input ran out and the loop did not end\n");
            _exit(3);
        }
    }
};

// Members are public so that table rows can hold scripts as lambdas taking the fixture.
class Wm : public ::testing::Test {
public:
    ScriptedHost host_;
    Window* message_ = nullptr;

    void SetUp() override {
        heap::setBudget(64ull * 1024 * 1024);
        text::reset();
        clock::useVirtual(true);
        mouse::hostSetPresent(true);
        mouse::reset();
        mouse::hostButton(mouse::ButtonLeft, false);
        mouse::hostButton(mouse::ButtonRight, false);
        mouse::hostMoveTo(639, 399);
        mouse::pressCount(0);
        mouse::pressCount(1);
        kbd::reset();
        kbd::hostSetShift(0);
        win::resetColourRoles();
        settings::setDefaultPalette();
        win::input() = win::InputState{};
        ASSERT_EQ(win::startWindowSystem(4, frameProcedure), 0);
        win::Window* desk = win::desktop();
        desk->foreColour = desk->client->foreColour = 4;
        desk->backColour = desk->client->backColour = 4;
        message_ = win::createWindow(desk, {.x = 184, .y = 176, .width = 300, .height = 48, .border = 2,
                                            .foreColour = 11, .backColour = 15, .grid = win::GridCells,
                                            .flags = win::WindowFlag::Hidden});
        ASSERT_NE(message_, nullptr);
        setMessageWindow(message_);
        win::setFixedWindowCount(1);
        host::install(&host_);
        paintAll();
    }
    void TearDown() override {
        host::install(nullptr);
        setMessageWindow(nullptr);
        win::shutDownWindowSystem();
        kbd::reset();
        kbd::hostSetShift(0);
    }

    static void paintAll() {
        win::setTarget(win::desktop(), win::TargetMode::FrameColumns);
        win::fullRepaint(win::desktop());
    }

    // A decorated top-level window with the default handler.
    static Window* decorated(int32_t x, int32_t y, int32_t w, int32_t h, win::FrameStyle style,
        const char* title = "Window",
                             uint8_t grid = win::GridCells) {
        Window* win = win::createWindow(win::desktop(), {.x = x, .y = y, .width = w, .height = h, .foreColour = 0,
                                                         .backColour = 15, .grid = grid,
                                                         .flags = win::WindowFlag::Decorated, .title = title,
                                                         .frameStyle = style});
        if (win) win::setHandler(win, defaultHandler);
        return win;
    }

    // ---- steps ----
    void then(std::function<void()> run) { host_.steps.push_back({std::move(run), false}); }
    void duringDelay(std::function<void()> run) { host_.steps.push_back({std::move(run), true}); }
    void key(uint8_t scan, uint8_t shift = 0) {
        then([=] {
            kbd::hostSetShift(shift);
            kbd::hostPush(keyWordFor(scan, shift));
        });
    }
    void typeText(const char* text) {
        for (const char* p = text; *p; ++p) {
            const auto typed = keyForCharacter(static_cast<uint8_t>(*p));
            if (typed) key(typed->scan, typed->shift);
        }
    }
    void moveTo(int x, int y) { then([=] { mouse::hostMoveTo(x, y); }); }
    void press(int button = mouse::ButtonLeft) { then([=] { mouse::hostButton(button, true); }); }
    void release(int button = mouse::ButtonLeft) { then([=] { mouse::hostButton(button, false); }); }
    void click(int x, int y, int button = mouse::ButtonLeft) {
        moveTo(x, y);
        press(button);
        release(button);
    }
    void snap(const std::string& name) {
        then([name] { EXPECT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/" + name)); });
    }
    bool scriptUsedUp() const { return host_.steps.empty() && host_.exhausted == 0; }

    // Presses the left button now, as the main loop saw it before dispatching a pointer message.
    static void pressNow(int x, int y) {
        mouse::hostMoveTo(x, y);
        mouse::hostButton(mouse::ButtonLeft, true);
        win::InputState& in = win::input();
        in.pointerX = static_cast<int16_t>(x);
        in.pointerY = static_cast<int16_t>(y);
        in.buttons = mouse::ButtonLeft;
    }

    static std::string row(int r) { return text::rowUtf8(r); }
    // The text of `length` cells from (column, r).
    static std::string cells(int column, int r, int length) { return row(r).substr(column, length); }
};

}  // namespace kob::wm::testing
