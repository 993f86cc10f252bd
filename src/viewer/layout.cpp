// Cell geometry and order of the three views, and the list's content extent and scroll offsets.
#include "viewer/layout.h"

#include <algorithm>

namespace kob::viewer {

// Places the viewer's entries on a grid and keeps the list's scrolling in step with it.
// layoutCells drives the work: setCellGeometry derives cell sizes and counts from the view and the
// list size, nextCell walks the entries into their cells, setContentExtent measures the result,
// and the scroll offsets then follow the cursor. perLine counts cells along the filling direction,
// a row in HorizSimple and a column in the other views. cellOfNumber and entryNumber convert
// between numbers and cells, so they must agree with nextCell's order.
void minimumSize(ViewStyle style, int32_t& width, int32_t& height) {
    if (style == ViewStyle::Standard) {
        width = StandardCellWidth;
        height = StandardCellHeight + 64;
    } else {
        width = 2 * SimpleCellWidth;
        height = SimpleCellHeight + 64;
    }
}

void setCellGeometry(ViewerState& s, int32_t w, int32_t h) {
    switch (s.viewStyle) {
    case ViewStyle::VertSimple:
        s.cellWidth = SimpleCellWidth;
        s.cellHeight = SimpleCellHeight;
        s.boxWidth = s.boxHeight = SimpleBox;
        s.perLine = (h - FreeTopLine) / SimpleCellHeight;
        // The added 8 lets the last cell overhang the list's edge by up to 8 pixels: a width of
        // 304 gives 312 / 104 = 3 cells.
        s.lines = (w + 8) / SimpleCellWidth;
        break;
    case ViewStyle::Standard:
        s.cellWidth = StandardCellWidth;
        s.cellHeight = StandardCellHeight;
        s.boxWidth = StandardCellWidth;
        s.boxHeight = StandardBoxHeight;
        s.perLine = (h - FreeTopLine) / StandardCellHeight;
        s.lines = w / StandardCellWidth;
        break;
    case ViewStyle::HorizSimple:
    default:
        s.viewStyle = ViewStyle::HorizSimple;  // a damaged record's style reads as the first
        s.cellWidth = SimpleCellWidth;
        s.cellHeight = SimpleCellHeight;
        s.boxWidth = s.boxHeight = SimpleBox;
        s.perLine = (w + 8) / SimpleCellWidth;
        s.lines = (h - FreeTopLine) / SimpleCellHeight;
        break;
    }
    // A list below the minimum size still fills one cell per line: the cell order gives that anyway, and
    // the movements divide by perLine.
    s.perLine = std::max<int32_t>(s.perLine, 1);
    s.lines = std::max<int32_t>(s.lines, 1);
}

CellPos nextCell(const ViewerState& s, CellPos at) {
    if (scrollsVertically(s)) {
        at.x += s.cellWidth;
        // The 8 mirrors the one in perLine: with three cells, x = 208 stays within the limit of
        // 304 and 312 wraps.
        if (at.x > s.perLine * s.cellWidth - 8) {
            at.x = 0;
            at.y += s.cellHeight;
        }
    } else {
        at.y += s.cellHeight;
        // The comparison must stay strict: in Standard with perLine 10, the tenth cell lies at y =
        // 160, exactly the limit, and 176 wraps.
        if (at.y > s.perLine * s.cellHeight) {
            at.y = FreeTopLine;
            at.x += s.cellWidth;
        }
    }
    return at;
}

CellPos cellOfNumber(const ViewerState& s, uint32_t k) {
    const int64_t i = k >= 1 ? k - 1 : 0;
    const int64_t line = i / s.perLine, along = i % s.perLine;
    if (scrollsVertically(s))
        return CellPos{static_cast<int32_t>(along * s.cellWidth), static_cast<int32_t>(FreeTopLine + line * s.cellHeight)};
    return CellPos{static_cast<int32_t>(line * s.cellWidth), static_cast<int32_t>(FreeTopLine + along * s.cellHeight)};
}

uint32_t entryNumber(const ViewerState& s, const win::Control* item) {
    if (!item || s.cellWidth <= 0 || s.cellHeight <= 0 || item->y < FreeTopLine || item->x < 0) return 0;
    const int64_t col = item->x / s.cellWidth, row = (item->y - FreeTopLine) / s.cellHeight;
    const int64_t k = scrollsVertically(s) ? row * s.perLine + col + 1 : col * s.perLine + row + 1;
    // The computed number counts only if that slot really holds the item; otherwise the search
    // below decides.
    if (k >= 1 && k <= s.entryCount && s.entries[k - 1] == item) return static_cast<uint32_t>(k);
    for (uint32_t i = 0; i < s.entryCount; ++i)  // an item placed by an older layout
        if (s.entries[i] == item) return i + 1;
    return 0;
}

void setContentExtent(ViewerState& s) {
    win::Window* list = s.fileList;
    if (!list) return;
    // Cells fill line by line, so the last entry lies on the furthest line and its far edge bounds
    // the content.
    win::Control* last = entryAt(s, s.entryCount);
    if (scrollsVertically(s)) {
        list->maxWidth = list->width;
        list->maxHeight = last ? last->y + s.cellHeight : list->height;
    } else {
        list->maxHeight = list->height;
        list->maxWidth = last ? last->x + s.cellWidth : list->width;
    }
}

void layoutCells(ViewerState& s) {
    win::Window* list = s.fileList;
    if (!list) return;
    setCellGeometry(s, list->width, list->height);
    int32_t minW = 0, minH = 0;
    minimumSize(s.viewStyle, minW, minH);
    if (s.viewer) win::setMinimum(s.viewer, minW, minH);
    CellPos at = firstCell();
    for (uint32_t k = 1; k <= s.entryCount; ++k) {
        win::Control* c = s.entries[k - 1];
        c->x = at.x;
        c->y = at.y;
        c->width = s.boxWidth;
        c->height = s.boxHeight;
        at = nextCell(s, at);
    }
    setContentExtent(s);
    const win::Control* cursor = s.cursor;
    if (scrollsVertically(s)) {
        list->scrollX = 0;
        // Taking off the free top strip puts the cursor's row just below it, as at offset 0 for
        // the first row.
        list->scrollY = cursor ? std::max<int32_t>(cursor->y - FreeTopLine, 0) : 0;
    } else {
        list->scrollY = 0;
        list->scrollX = cursor ? cursor->x : 0;
    }
}

}  // namespace kob::viewer
