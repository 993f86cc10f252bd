// The window manager's fixture: the program's start of the desktop with decorated frames and the window
// manager's hooks, and the scripted host whose idle calls and delays play a list of steps.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/clock.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "support/desktop.h"
#include "support/scriptedhost.h"
#include "window/input.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/defaulthandler.h"
#include "wm/dialog.h"
#include "wm/frame.h"

namespace kob::wm::testing {

using win::Msg;
using win::Window;

// Members are public so that table rows can hold scripts as lambdas taking the fixture. The fixture is the
// scripted host itself: then(), key(), click() ... add steps.
class Wm : public ::testing::Test, public testsupport::ScriptedHost {
public:
    Window* message_ = nullptr;

    void SetUp() override {
        clock::useVirtual(true);
        ASSERT_TRUE(testsupport::startTestDesktop({.windowManager = true, .palette = startup::StartPalette::Default}));
        message_ = messageWindow();
        mouse::hostMoveTo(639, 399);
        mouse::pressCount(0);
        mouse::pressCount(1);
        host::install(this);
        paintAll();
    }
    void TearDown() override {
        host::install(nullptr);
        testsupport::stopTestDesktop();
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
