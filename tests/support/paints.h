// A recorder of what the repaint engine paints (window system's paint observer), for the tests of every layer.
#pragma once

#include <vector>

#include "base/rect.h"
#include "window/repaint.h"
#include "window/window.h"

namespace kob::testsupport {

struct PaintRecord {
    win::PaintEvent event;
    const win::Window* window;
    Rect area;
    Rect view;  // the graphics view at the time
};

// Clears the log and records every paint from now on, until stopRecordingPaints().
void recordPaints();
void stopRecordingPaints();
std::vector<PaintRecord>& paintLog();

int paintCount(win::PaintEvent event, const win::Window* window);
inline bool painted(win::PaintEvent event, const win::Window* window) { return paintCount(event, window) > 0; }

}  // namespace kob::testsupport
