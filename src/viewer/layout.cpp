// Cell geometry and order of the three views, and the list's content extent and scroll offsets.
#include "viewer/layout.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "window/records.h"
#include "window/window.h"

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

CellPos cellOfNumber(const ViewerState& s, uint32_t k) {
    const int64_t i = k >= 1 ? k - 1 : 0;
    const int64_t line = i / s.perLine, along = i % s.perLine;
    if (scrollsVertically(s))
        return CellPos{static_cast<int32_t>(along * s.cellWidth), static_cast<int32_t>(FreeTopLine + line * s.cellHeight)};
    return CellPos{static_cast<int32_t>(line * s.cellWidth), static_cast<int32_t>(FreeTopLine + along * s.cellHeight)};
}

uint32_t entryNumber(const ViewerState& s, const win::Control* item) {
    if (!item || !s.fileList || item->owner != s.fileList) return 0;
    const uint32_t k = itemNumber(item);
    return k <= s.entryCount ? k : 0;
}

win::Control placedItem(const ViewerState& s, uint32_t k) {
    win::Control c;
    const CellPos p = cellOfNumber(s, k);
    c.x = p.x;
    c.y = p.y;
    c.width = s.boxWidth;
    c.height = s.boxHeight;
    c.owner = s.fileList;
    bindItem(&c, k);
    return c;
}

const win::Control* drawnItem(const ViewerState& s, uint32_t k, win::Control& scratch) {
    if (s.pageFirst && k >= s.pageFirst && k <= s.pageLast) {
        const win::Control* c = s.cells[k - s.pageFirst];
        if (itemNumber(c) == k) return c;
    }
    scratch = placedItem(s, k);
    return &scratch;
}

void setContentExtent(ViewerState& s) {
    win::Window* list = s.fileList;
    if (!list) return;
    const CellPos last = cellOfNumber(s, s.entryCount);
    if (scrollsVertically(s)) {
        list->maxWidth = list->width;
        list->maxHeight = s.entryCount ? last.y + s.cellHeight : list->height;
    } else {
        list->maxHeight = list->height;
        list->maxWidth = s.entryCount ? last.x + s.cellWidth : list->width;
    }
}

namespace {

// The numbers of the page: the entries of every line that reaches into the visible range, with a line
// more before and after. Empty (first > last) for an empty list.
void pageRange(const ViewerState& s, uint32_t& first, uint32_t& last) {
    const win::Window* list = s.fileList;
    const bool vertical = scrollsVertically(s);
    const int64_t offset = vertical ? int64_t(list->scrollY) - FreeTopLine : list->scrollX;
    const int64_t extent = vertical ? list->height : list->width;
    const int64_t cell = std::max<int32_t>(vertical ? s.cellHeight : s.cellWidth, 1);
    const int64_t firstLine = std::max<int64_t>(offset / cell - 1, 0);
    const int64_t lastLine = std::max<int64_t>((offset + extent) / cell + 1, 0);
    first = static_cast<uint32_t>(std::min<int64_t>(firstLine * s.perLine + 1, int64_t(s.entryCount) + 1));
    last = static_cast<uint32_t>(std::min<int64_t>((lastLine + 1) * s.perLine, s.entryCount));
}

bool growCells(ViewerState& s, uint32_t need) {
    if (need <= s.cellCapacity) return true;
    const uint32_t capacity = std::max<uint32_t>(need, 2 * s.cellCapacity);
    auto** grown = static_cast<win::Control**>(heap::allocate(sizeof(win::Control*) * capacity));
    if (!grown) return false;
    if (s.cells) std::memcpy(grown, s.cells, sizeof(win::Control*) * s.cellCount);
    heap::release(s.cells);
    s.cells = grown;
    s.cellCapacity = capacity;
    return true;
}

// Far outside every cell: the drag item is never found at a point.
constexpr int32_t Away = INT32_MIN / 2;

}  // namespace

void bindPage(ViewerState& s, bool markedDirectories) {
    win::Window* list = s.fileList;
    if (!list || !list->controls) return;
    uint32_t first = 1, last = 0;
    pageRange(s, first, last);
    // A repaint while the walk goes on (a viewer opened over the list) must leave its items be.
    markedDirectories = markedDirectories || s.markedItems;
    // The same page in the same layout (every repaint of a list that did not scroll) is bound already.
    if (!markedDirectories && s.pageFirst && first == s.pageFirst && last == s.pageLast) return;
    s.pageFirst = s.pageLast = 0;
    auto wanted = [&](uint32_t k) {
        if (k >= first && k <= last) return true;
        const FileEntry* e = markedDirectories && entryMarked(s, k) ? entryAt(s, k) : nullptr;
        return e && (e->attributes & AttrDirectory);
    };
    uint32_t need = last >= first ? last - first + 1 : 0;
    if (markedDirectories)
        for (uint32_t k = 1; k <= s.entryCount; ++k) need += (k < first || k > last) && wanted(k);
    // The items go in creation order, the lowest number in the oldest: a walk of the ring oldest first
    // meets the entries in number order. Short of memory, fewer of the entries have items.
    if (!growCells(s, need)) need = std::min(need, s.cellCapacity);
    while (s.cellCount < need) {
        win::Control* c = win::createControl(list, Away, Away, 0, 0);
        if (!c) break;
        s.cells[s.cellCount++] = c;
    }
    // Pages differ by a line or two as they scroll: a few spare items wait, unbound and away, instead of
    // going and coming back with every step; many (after the walk) go.
    while (s.cellCount > 2 * need + 16) win::removeControl(s.cells[--s.cellCount]);
    uint32_t i = 0;
    auto bind = [&](uint32_t k, CellPos p) {
        win::Control* c = s.cells[i++];
        c->x = p.x;
        c->y = p.y;
        c->width = s.boxWidth;
        c->height = s.boxHeight;
        bindItem(c, k);
    };
    if (markedDirectories) {
        for (uint32_t k = 1; i < s.cellCount && k <= s.entryCount; ++k)
            if (wanted(k)) bind(k, cellOfNumber(s, k));
    } else if (first <= last) {
        // Cell after cell along the lines, as cellOfNumber places them, without its divisions for each.
        const bool vertical = scrollsVertically(s);
        CellPos p = cellOfNumber(s, first);
        int32_t along = static_cast<int32_t>((first - 1) % static_cast<uint32_t>(s.perLine));
        for (uint32_t k = first; i < s.cellCount && k <= last; ++k) {
            bind(k, p);
            if (++along < s.perLine) {
                (vertical ? p.x : p.y) += vertical ? s.cellWidth : s.cellHeight;
            } else if (vertical) {
                along = 0;
                p.x = 0;
                p.y += s.cellHeight;
            } else {
                along = 0;
                p.y = FreeTopLine;
                p.x += s.cellWidth;
            }
        }
    }
    const uint32_t bound = i;
    for (; i < s.cellCount; ++i) {
        win::Control* c = s.cells[i];
        c->x = c->y = Away;
        c->width = c->height = 0;
        bindItem(c, 0);
    }
    if (!markedDirectories && bound == need && need > 0) {
        s.pageFirst = first;
        s.pageLast = last;
    }
}

win::Control* dragItemFor(ViewerState& s, uint32_t k) {
    if (k == 0 || k > s.entryCount || !s.fileList) return nullptr;
    if (!s.dragItem) s.dragItem = win::createControl(s.fileList, Away, Away, 0, 0);
    if (s.dragItem) bindItem(s.dragItem, k);
    return s.dragItem;
}

void layoutCells(ViewerState& s) {
    win::Window* list = s.fileList;
    if (!list) return;
    setCellGeometry(s, list->width, list->height);
    int32_t minW = 0, minH = 0;
    minimumSize(s.viewStyle, minW, minH);
    if (s.viewer) win::setMinimum(s.viewer, minW, minH);
    setContentExtent(s);
    s.pageFirst = 0;  // the cells may have other places
    const CellPos cursor = cellOfNumber(s, s.cursor);
    if (scrollsVertically(s)) {
        list->scrollX = 0;
        list->scrollY = s.cursor ? std::max<int32_t>(cursor.y - FreeTopLine, 0) : 0;
    } else {
        list->scrollY = 0;
        list->scrollX = s.cursor ? cursor.x : 0;
    }
    bindPage(s);
}

}  // namespace kob::viewer
