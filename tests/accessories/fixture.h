// A started window system with decorated frames, the hidden message window and the virtual clock at a
// known time, for the accessories' tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/apps.h"
#include "window/hooks.h"
#include "window/input.h"
#include "core/mainloop.h"
#include "platform/machine/clock.h"
#include "platform/machine/farheap.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/colours.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/dialog.h"
#include "wm/frame.h"

namespace kob::acc::testing {

class Accessories : public ::testing::Test {
protected:
    void SetUp() override {
        heap::setBudget(64ull * 1024 * 1024);
        text::reset();
        kbd::reset();
        mouse::hostSetPresent(false);
        mouse::reset();
        win::resetColourRoles();
        clock::useVirtual(true);
        clock::setTimeOfDay(10, 20, 30);
        ASSERT_EQ(win::startWindowSystem(4, wm::frameProcedure), 0);
        win::Window* mw =
            win::createWindow(win::desktop(), {.x = 184, .y = 176, .width = 300, .height = 48, .border = 2,
                                               .foreColour = 11, .backColour = 15, .grid = win::GridCells,
                                               .flags = win::WindowFlag::Hidden});
        ASSERT_NE(mw, nullptr);
        wm::setMessageWindow(mw);
        win::setFixedWindowCount(1);
        win::input() = win::InputState{};
        paints().clear();
        win::setPaintObserver(record);
    }
    void TearDown() override {
        win::setPaintObserver(nullptr);
        // The clocks' time records are theirs, not the window system's.
        while (win::Window* c = win::findChildByType(win::desktop(), win::WindowType::Clock, 0))
            win::send(c, win::Msg::Close);
        wm::setMessageWindow(nullptr);
        win::shutDownWindowSystem();
        clock::useVirtual(false);
    }

    struct PaintSeen {
        win::PaintEvent event;
        const win::Window* window;
    };
    static std::vector<PaintSeen>& paints() {
        static std::vector<PaintSeen> log;
        return log;
    }
    static void record(win::PaintEvent e, const win::Window* w, const Rect&) { paints().push_back({e, w}); }
    static int count(win::PaintEvent e, const win::Window* w) {
        int n = 0;
        for (const PaintSeen& p : paints()) n += p.event == e && p.window == w;
        return n;
    }

    static void paintDesktop() {
        win::setTarget(win::screenRecord(), win::TargetMode::Client);
        win::fullRepaint(win::screenRecord());
    }

    // The text a window shows on its first row (its client's cells on the text layer).
    static std::string firstRow(const win::Window* w) {
        const int column = (win::absoluteOrigin(w).x + w->x) / 8;
        const int row = (win::absoluteOrigin(w).y + w->y) / 16;
        return text::rowUtf8(row).substr(column, w->width / 8);
    }
};

}  // namespace kob::acc::testing
