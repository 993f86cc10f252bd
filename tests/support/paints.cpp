// A recorder of what the repaint engine paints.
#include "support/paints.h"

#include "window/target.h"

namespace kob::testsupport {

namespace {

void record(win::PaintEvent event, const win::Window* w, const Rect& area) {
    paintLog().push_back({event, w, area, win::target().view});
}

}  // namespace

std::vector<PaintRecord>& paintLog() {
    static std::vector<PaintRecord> log;
    return log;
}

void recordPaints() {
    paintLog().clear();
    win::setPaintObserver(record);
}

void stopRecordingPaints() { win::setPaintObserver(nullptr); }

int paintCount(win::PaintEvent event, const win::Window* window) {
    int n = 0;
    for (const PaintRecord& r : paintLog()) n += r.event == event && r.window == window;
    return n;
}

}  // namespace kob::testsupport
