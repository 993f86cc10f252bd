// Repaint of overlapping windows inside the current graphics view, by rectangle splitting: each
// window is painted only where nothing in front of it lies, and receives Msg::Paint once per
// visible part of its client area. Nothing is painted twice by one repaint.
#pragma once
#include <cstdint>

#include "base/rect.h"

namespace kob::win {

struct Window;

enum class RepaintMode : uint8_t {
    Full = 1,        // clear text, fill background, Msg::Paint, frames
    FrameOnly = 2,   // frames of the window and all its descendants only
    TextFrame = 3,   // as Full, but frames renew only their text-layer part
    FullCells = 4,   // as Full, with only the text cells lying wholly inside each part
};

void fullRepaint(Window* window);
void frameRepaint(Window* window);
void textFrameRepaint(Window* window);
void fullRepaintCells(Window* window);
RepaintMode repaintMode();

// A seam for tests and diagnostics: called for every background fill and every frame call the
// repaint makes, with the screen rectangle it covers (already clipped). Null = none.
enum class PaintEvent : uint8_t { Fill, Paint, Frame };
using PaintObserver = void (*)(PaintEvent event, const Window* window, const Rect& area);
void setPaintObserver(PaintObserver observer);

}  // namespace kob::win
