// Move and resize: limits, the alignment grid, and repainting only what the window left.
#include <algorithm>

#include "platform/machine/textlayer.h"
#include "window/frame.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::win {

void alignToGrid(uint8_t grid, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    if (grid & (GridCellsKeepText | GridCells)) {
        x = x / text::CellWidth * text::CellWidth;
        y = y / text::CellHeight * text::CellHeight;
        width = (width + text::CellWidth - 1) / text::CellWidth * text::CellWidth;
        height = (height + text::CellHeight - 1) / text::CellHeight * text::CellHeight;
    } else if (grid & (GridColumnsNoFill | GridColumns)) {
        x = x / text::CellWidth * text::CellWidth;
        width = (width + text::CellWidth - 1) / text::CellWidth * text::CellWidth;
    }
}

namespace {

// Widened to whole 8-pixel columns.
Rect toColumns(Rect r) {
    r.left = r.left / text::CellWidth * text::CellWidth;
    r.right = (r.right + text::CellWidth) / text::CellWidth * text::CellWidth - 1;
    return r;
}

void recomputeFrame(Window* w) {
    const Point o = absoluteOrigin(w);
    frameOperation(w, FrameGeometry, o.x, o.y);
}

}  // namespace

int moveResize(Window* w, int32_t x, int32_t y, int32_t width, int32_t height, Msg code) {
    if (!w || !w->parent || w->parent == w || isClientRecord(w)) return 0;
    const bool resize = code == Msg::Resized;
    if (resize && !w->has(WindowFlag::Maximised)) {
        if (width > w->maxWidth) {
            if (x != w->x) x = w->x + w->width - w->maxWidth;  // the right edge stays
            width = w->maxWidth;
        }
        if (height > w->maxHeight) {
            if (y != w->y) y = w->y + w->height - w->maxHeight;
            height = w->maxHeight;
        }
    }
    if (resize && !w->has(WindowFlag::Minimised)) {
        width = std::max(width, w->minWidth);
        height = std::max(height, w->minHeight);
    }
    alignToGrid(w->grid, x, y, width, height);

    auto store = [&] {
        w->x = x;
        w->y = y;
        w->width = width;
        w->height = height;
    };
    if (w->has(WindowFlag::Hidden)) {
        store();
        recomputeFrame(w);
        send(w, code);
        return 0;
    }

    const bool pointerWasShown = hidePointer();
    DrawingState saved;
    saveDrawingState(saved);
    saved.pointerShown = pointerWasShown;
    setTarget(w, TargetMode::FrameColumns);
    const Rect oldView = target().view;
    const bool oldViewEmpty = target().graphicsSuppressed;
    const int32_t oldClientX = w->x, oldClientY = w->y;
    const Rect oldFrame = frameRect(*w);
    store();
    recomputeFrame(w);
    send(w, code);  // the handler sees the new geometry first and may change it
    recomputeFrame(w);
    const Rect newFrame = frameRect(*w);
    Window* const parent = w->parent;
    const Point o = absoluteOrigin(w);

    if (!resize) {
        const Rect& O = oldFrame;
        const Rect& N = newFrame;
        const bool movedLeft = w->x < oldClientX;
        Rect bands[2];
        if (w->y < oldClientY) {
            bands[0] = movedLeft ? Rect{N.right + 1, O.top, O.right, N.bottom} : Rect{O.left, O.top, N.left - 1, N.bottom};
            bands[1] = Rect{O.left, N.bottom + 1, O.right, O.bottom};
        } else {
            bands[0] = Rect{O.left, O.top, O.right, N.top - 1};
            bands[1] = movedLeft ? Rect{N.right + 1, N.top, O.right, O.bottom} : Rect{O.left, N.top, N.left - 1, O.bottom};
        }
        for (const Rect& band : bands) {
            if (band.isEmpty() || oldViewEmpty) continue;
            const Rect part = band.translated(o.x, o.y).intersected(oldView);
            if (part.isEmpty()) continue;
            setGraphicsView(toColumns(part));
            fullRepaint(parent);
        }
        setTarget(w, TargetMode::FrameColumns);
        fullRepaint(w);
    } else {
        const Rect both = oldFrame.united(newFrame).translated(o.x, o.y);
        setGraphicsView(both.left / text::CellWidth * text::CellWidth, both.top,
            (both.right + text::CellWidth) / text::CellWidth * text::CellWidth - 1, both.bottom + 1);
        fullRepaint(parent);
    }
    restoreDrawingState(saved);
    return 0;
}

}  // namespace kob::win
