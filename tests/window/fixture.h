// The window system's fixture: the window system alone started on a clean machine (no message window, no
// window manager), with the paint recorder on.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "base/rect.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "support/desktop.h"
#include "support/paints.h"
#include "window/colours.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::win::testing {

using testsupport::PaintRecord;
using testsupport::paintLog;

class WindowSystem : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetMachine(false);
        kob::mouse::reset();
        resetColourRoles();
        ASSERT_EQ(startWindowSystem(4), 0);
        testsupport::recordPaints();
    }
    void TearDown() override {
        testsupport::stopRecordingPaints();
        shutDownWindowSystem();
    }

    // A plain top-level window.
    static Window* make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t border = 0, int fore = -1, int back = 15,
                        uint8_t grid = 0, WindowFlag flags = WindowFlag::None, Window* parent = nullptr) {
        return createWindow(parent ? parent : desktop(), {.x = x, .y = y, .width = w, .height = h, .border = border,
                                                          .foreColour = fore, .backColour = back, .grid = grid,
                                                          .flags = flags});
    }

    static int count(PaintEvent e, const Window* w) { return testsupport::paintCount(e, w); }
};

}  // namespace kob::win::testing
