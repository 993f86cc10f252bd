// A started window system on a clean machine, and a recorder of what the repaint engine does.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "base/rect.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/colours.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::win::testing {

struct PaintRecord {
    PaintEvent event;
    const Window* window;
    Rect area;
    Rect view;  // the graphics view at the time
};

inline std::vector<PaintRecord>& paintLog() {
    static std::vector<PaintRecord> log;
    return log;
}

inline void recordPaint(PaintEvent event, const Window* w, const Rect& area) {
    paintLog().push_back({event, w, area, target().view});
}

class WindowSystem : public ::testing::Test {
protected:
    void SetUp() override {
        kob::heap::setBudget(64ull * 1024 * 1024);
        kob::text::reset();
        kob::mouse::hostSetPresent(false);
        kob::mouse::reset();
        resetColourRoles();
        ASSERT_EQ(startWindowSystem(4, nullptr), 0);
        paintLog().clear();
        setPaintObserver(recordPaint);
    }
    void TearDown() override {
        setPaintObserver(nullptr);
        shutDownWindowSystem();
    }

    // A plain top-level window.
    static Window* make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t border = 0, int fore = -1, int back = 15,
                        uint8_t grid = 0, WindowFlag flags = WindowFlag::None, Window* parent = nullptr) {
        return createWindow(parent ? parent : desktop(), {.x = x, .y = y, .width = w, .height = h, .border = border,
                                                          .foreColour = fore, .backColour = back, .grid = grid,
                                                          .flags = flags});
    }

    static int count(PaintEvent e, const Window* w) {
        int n = 0;
        for (const PaintRecord& r : paintLog()) n += r.event == e && r.window == w;
        return n;
    }
};

}  // namespace kob::win::testing
