// The cells of the three views: cell and box sizes, cells per line and visible lines, the order in which
// entries fill the cells, the items bound to the entries of the page, and the scroll and content extent
// of the list.
#pragma once
#include <cstdint>

#include "viewer/state.h"

namespace kob::viewer {

constexpr int32_t FreeTopLine = 16;     // the list's first 16 pixels stay free
constexpr int32_t SimpleCellWidth = 104;
constexpr int32_t SimpleCellHeight = 48;
constexpr int32_t SimpleBox = 32;
constexpr int32_t StandardCellWidth = 320;
constexpr int32_t StandardCellHeight = 16;
constexpr int32_t StandardBoxHeight = 14;

struct CellPos {
    int32_t x = 0, y = FreeTopLine;
};

// Cell geometry for the state's view and the list's client size (W x H): cellWidth, cellHeight,
// boxWidth, boxHeight, perLine and lines (each at least 1), and the viewer's minimum size.
void setCellGeometry(ViewerState& s, int32_t listWidth, int32_t listHeight);
// The viewer's minimum client size for the view.
void minimumSize(ViewStyle style, int32_t& width, int32_t& height);

// The cell of entry number k (1-based).
CellPos cellOfNumber(const ViewerState& s, uint32_t k);
// The entry number an item of the state's list stands for; 0 for an item that is not one of its entries.
uint32_t entryNumber(const ViewerState& s, const win::Control* item);
// Entry k's item as it would stand at its cell (with the box size), for drawing: a value, not one of
// the list's controls.
win::Control placedItem(const ViewerState& s, uint32_t k);
// Entry k's item for drawing: the page's own where it has one, else `scratch` placed at the cell.
const win::Control* drawnItem(const ViewerState& s, uint32_t k, win::Control& scratch);
// Whether the view scrolls vertically (HorizSimple) or horizontally (the column views).
inline bool scrollsVertically(const ViewerState& s) { return s.viewStyle == ViewStyle::HorizSimple; }

// Lays out the cells: the geometry, the content extent and the scroll offsets that show the cursor's line
// first, and the page's items. Also sets the viewer's minimum size.
void layoutCells(ViewerState& s);
// Binds the list's items to the entries whose cells can show at the scroll offsets (a line more on each
// side); with `markedDirectories` or the state's markedItems, to every marked directory entry as well, in
// number order.
void bindPage(ViewerState& s, bool markedDirectories = false);
// The item a drag of entry k carries: one of the list's controls, bound to k and away from every cell, so
// that it names that entry whatever the page shows meanwhile. Null when it cannot be had.
win::Control* dragItemFor(ViewerState& s, uint32_t k);
// The content extent along the scrolling axis from the last entry, the other axis the client size.
void setContentExtent(ViewerState& s);

}  // namespace kob::viewer
