// The accessories' fixture: the program's start of the desktop with decorated frames, no pointer device,
// the virtual clock at a known time, and the paint recorder on.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/apps.h"
#include "platform/machine/clock.h"
#include "platform/machine/textlayer.h"
#include "support/desktop.h"
#include "support/paints.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::acc::testing {

using testsupport::paintCount;
using testsupport::paintLog;
using win::Msg;
using win::PaintEvent;
using win::Window;
using win::FrameStyle;
using win::WindowFlag;
using win::WindowType;

class Accessories : public ::testing::Test {
protected:
    void SetUp() override {
        clock::useVirtual(true);
        clock::setTimeOfDay(10, 20, 30);
        ASSERT_TRUE(testsupport::startTestDesktop({.windowManager = true}, false));
        testsupport::recordPaints();
    }
    void TearDown() override {
        testsupport::stopRecordingPaints();
        // The clocks' time records are theirs, not the window system's.
        while (win::Window* c = win::findChildByType(win::desktop(), win::WindowType::Clock, 0))
            win::send(c, win::Msg::Close);
        testsupport::stopTestDesktop();
        clock::useVirtual(false);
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
