// List views, drawing and marks.
#include "viewer/views.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "viewer/filelink.h"
#include "viewer/layout.h"
#include "viewer/marked.h"
#include "viewer/open.h"
#include "viewer/reading.h"
#include "viewer/viewer.h"
#include "window/colours.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/pictures.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/styles.h"

namespace kob::viewer {

using win::Control;
using win::Msg;
using win::Window;

namespace {

constexpr int StatusChars = 36;
// blanks() writes this whole string from whatever column it is given; the length is not shortened
// for a later start column.
constexpr char Blanks80[] =
    "                                                                                ";

void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    if (win::graphicsSuppressed() || x1 > x2 || y1 > y2) return;
    win::fillBox(x1, y1, x2, y2, colour);
}

// Column and row count text cells of 8 by 16 pixels. Text and graphics are cleared separately:
// fill() removes pixels, this removes characters, so an area holding both needs both calls.
void blanks(int32_t column, int32_t row) { win::writeText(column, row, Blanks80); }

bool isStandard(const ViewerState& s) { return s.viewStyle == ViewStyle::Standard; }

void drawEntry(ViewerState& s, const Control* item, const FileEntry& e, bool marked) {
    const int back = s.fileList->backColour;
    win::setTextColour(attributeColour(e.attributes));
    if (isStandard(s)) {
        char line[64];
        standardLine(e, line, sizeof line);
        win::writeText(win::columnOf(item->x) + 1, win::rowOf(item->y), line);
        wm::drawStyle(item, marked ? wm::StyleButtonBullet : wm::StyleButtonEraseBullet,
                      wm::DefaultColour);
        return;
    }
    fill(item->x, item->y, item->x + s.cellWidth - 1, item->y + s.cellHeight - 1, back);
    win::drawIcon(item->x / 8, item->y, e.icon);
    char name[NameBytes + 12];
    std::snprintf(name, sizeof name, "%s%s", e.name, "           ");
    win::writeText(win::columnOf(item->x), win::rowOf(item->y) + 2, name);
    wm::drawStyle(item, marked ? wm::StyleButtonMarkRing : wm::StyleButtonEraseRing,
                  wm::DefaultColour);
}

// What lies after the last entry, inside the visible range.
void clearAfter(ViewerState& s, const Control* last) {
    const Window* list = s.fileList;
    const int back = list->backColour;
    const int32_t right = list->scrollX + list->width - 1, bottom = list->scrollY + list->height - 1;
    const int32_t bottomRow = win::rowOf(bottom);
    win::setTextColour(win::Colour::Text);
    if (!last) {
        for (int32_t row = win::rowOf(list->scrollY); row <= bottomRow; ++row) blanks(win::columnOf(list->scrollX), row);
        return;
    }
    if (scrollsVertically(s)) {
        fill(last->x + s.cellWidth - 2, last->y - 2, right, last->y + s.boxHeight + 1, back);
        fill(0, last->y + s.cellHeight - 2, right, bottom, back);
        blanks(win::columnOf(last->x + s.cellWidth), win::rowOf(last->y) + 2);
        blanks(win::columnOf(last->x + s.cellWidth), win::rowOf(last->y) + 3);
        for (int32_t row = win::rowOf(last->y + s.cellHeight); row <= bottomRow; ++row) blanks(0, row);
    } else {
        const int32_t top = list->scrollY;
        fill(last->x - 2, last->y + s.cellHeight - 2, last->x + s.boxWidth + 1, bottom, back);
        fill(last->x + s.cellWidth - 2, top, right, bottom, back);
        // A Standard line with a year past 1999 is 39 characters: it reaches the column just before its
        // cell's edge, (L.x + cellWidth - 2) / 8 for the last column and (L.x - 2) / 8 for the one before.
        // In the Standard view the blanks start at the cell edge instead, so that last digit stays.
        const int32_t edge = isStandard(s) ? 0 : 2;
        for (int32_t row = win::rowOf(last->y + s.cellHeight); row <= bottomRow; ++row)
            blanks(win::columnOf(last->x - edge), row);
        const int32_t column = win::columnOf(last->x + s.cellWidth - edge);
        for (int32_t row = win::rowOf(top); row < win::rowOf(last->y + s.cellHeight); ++row) blanks(column, row);
    }
}

// The first entry number whose cell coordinate along the scrolling axis reaches the offset.
uint32_t firstVisibleNumber(const ViewerState& s) {
    const Window* list = s.fileList;
    int64_t line = 0;
    if (scrollsVertically(s)) {
        const int32_t from = list->scrollY - FreeTopLine;
        if (from > 0) line = (from + s.cellHeight - 1) / s.cellHeight;
    } else if (list->scrollX > 0) {
        line = (list->scrollX + s.cellWidth - 1) / s.cellWidth;
    }
    // The result is capped at one past the last entry. paintList then draws no entry but still
    // reaches clearAfter.
    return static_cast<uint32_t>(std::min<int64_t>(line * s.perLine + 1, int64_t(s.entryCount) + 1));
}

Window* viewerOf(ViewerState& s) { return s.viewer; }

}  // namespace

win::Colour attributeColour(uint8_t a) {
    if (a & AttrLabel) return win::Colour::LabelEntry;
    if (a & AttrSystem) return win::Colour::SystemEntry;
    if (a & AttrHidden) return win::Colour::HiddenEntry;
    if (a & AttrReadOnly) return win::Colour::ReadOnlyEntry;
    return win::Colour::Text;
}

// Splits the name at its first dot and keeps the dot with the extension: "README.TXT" becomes
// "README" padded to 8 and ".TXT" in a field of 4. A name that starts with a dot, such as "..",
// stays whole in the first field.
void standardLine(const FileEntry& e, char* out, size_t size) {
    char base[NameBytes] = {}, ext[NameBytes] = {};
    const char* dot = e.name[0] != '.' ? std::strchr(e.name, '.') : nullptr;
    if (dot) {
        // No terminator is copied; base was zeroed above, and that ends the string.
        std::memcpy(base, e.name, static_cast<size_t>(dot - e.name));
        std::snprintf(ext, sizeof ext, "%s", dot);
    } else {
        std::snprintf(base, sizeof base, "%s", e.name);
    }
    char third[24];
    // All three forms fill ten characters, so the date column lines up for directories, labels and
    // sizes of up to nine digits.
    if (e.attributes & AttrDirectory) std::snprintf(third, sizeof third, " <DIR>    ");
    else if (e.attributes & AttrLabel) std::snprintf(third, sizeof third, " <LABEL>  ");
    else std::snprintf(third, sizeof third, " %9ld", static_cast<long>(e.size));
    // The date is packed as in DOS, with years counted from 1980: 0x279F gives 19 + 80, month 12,
    // day 31, shown as 99-12-31. The year 2000 gives 100 and so takes a third digit.
    const int year = (e.date >> 9) + 80, month = (e.date >> 5) & 0x0F, day = e.date & 0x1F;
    // 0x6DA0 gives 13:45. The low five bits hold the seconds and are not shown.
    const int hour = e.time >> 11, minute = (e.time >> 5) & 0x3F;
    std::snprintf(out, size, "%-8s%-4s%s %02d-%02d-%02d  %02d:%02d", base, ext, third, year, month, day, hour, minute);
}

void statusText(const ViewerState& s, char out[40]) {
    // A total too long for the field is shown in whole K, M, G ... bytes (of 1024) rather than cut off.
    static constexpr const char* Units[] = {"", "K", "M", "G", "T", "P", "E"};
    char text[64];
    unsigned long long total = s.markedBytes;
    for (const char* unit : Units) {
        const int length = std::snprintf(text, sizeof text, "%lu files %llu%s bytes selected",
                                         static_cast<unsigned long>(s.markedCount), total, unit);
        if (length <= StatusChars) break;
        total /= 1024;
    }
    std::snprintf(out, 40, "%-*.*s", StatusChars, StatusChars, text);
}

void paintList(ViewerState& s) {
    Window* list = s.fileList;
    win::setTextColour(win::Colour::Text);
    if (s.viewer && s.viewer->has(win::WindowFlag::Minimised)) {
        win::drawIcon(list->scrollX / 8, list->scrollY - FreeTopLine, win::Icon::Directory);
        return;
    }
    const bool vertical = scrollsVertically(s);
    const int32_t offset = vertical ? list->scrollY : list->scrollX;
    const int32_t end = vertical ? offset + list->height + 16 : offset + list->width + 8;
    bindPage(s);
    uint32_t k = firstVisibleNumber(s);
    if (k == 1) blanks(0, 0);
    Control scratch;
    for (; k <= s.entryCount; ++k) {
        const Control* item = drawnItem(s, k, scratch);
        if ((vertical ? item->y : item->x) >= end) break;
        drawEntry(s, item, *entryAt(s, k), entryMarked(s, k));
    }
    if (k > s.entryCount) {
        const Control last = placedItem(s, s.entryCount);
        clearAfter(s, s.entryCount ? &last : nullptr);
    }
    if (s.cursor)
        wm::drawStyle(drawnItem(s, s.cursor, scratch), wm::StyleButtonEdge, win::colourRole(win::RoleButtonHighlight));
}

void drawCursorFrame(ViewerState& s, uint32_t k) {
    if (!entryAt(s, k) || !s.fileList) return;
    const win::Paint paint(s.fileList);
    Control scratch;
    wm::drawStyleOverlapped(drawnItem(s, k, scratch), wm::StyleButtonEdge, win::colourRole(win::RoleButtonHighlight));
}

void drawPlainFrame(ViewerState& s, uint32_t k) {
    if (!entryAt(s, k) || !s.fileList) return;
    const win::Paint paint(s.fileList);
    Control scratch;
    wm::drawStyleOverlapped(drawnItem(s, k, scratch), wm::StyleButtonEraseEdge, wm::DefaultColour);
}

void drawMarkFrame(ViewerState& s, uint32_t k) {
    if (!entryAt(s, k) || !s.fileList) return;
    const bool marked = entryMarked(s, k);
    const int style = isStandard(s) ? (marked ? wm::StyleButtonBullet : wm::StyleButtonEraseBullet)
                                    : (marked ? wm::StyleButtonMarkRing : wm::StyleButtonEraseRing);
    const win::Paint paint(s.fileList);
    Control scratch;
    wm::drawStyleOverlapped(drawnItem(s, k, scratch), style, wm::DefaultColour);
}

void updateStatus(ViewerState& s) {
    if (!s.statusLine) return;
    const win::Paint paint(s.statusLine);
    win::send(s.statusLine, Msg::Press);
}

void markEntry(ViewerState& s, uint32_t k) {
    const FileEntry* e = entryAt(s, k);
    if (!e || e->name[0] == '.' || entryMarked(s, k)) return;
    char path[PathBytes];
    fullPath(s, *e, path);
    addMarked(s.fileList->id, path);
    s.marks[s.order[k - 1]] |= EntryMarked;
    ++s.markedCount;
    s.markedBytes += e->fullSize;
    drawMarkFrame(s, k);
}

void unmarkEntry(ViewerState& s, uint32_t k) {
    const FileEntry* e = entryAt(s, k);
    if (!e || !entryMarked(s, k)) return;
    char path[PathBytes];
    fullPath(s, *e, path);
    removeMarked(s.fileList->id, path);
    s.marks[s.order[k - 1]] &= static_cast<uint8_t>(~EntryMarked);
    if (s.markedCount) --s.markedCount;
    s.markedBytes -= std::min(s.markedBytes, e->fullSize);
    drawMarkFrame(s, k);
}

void unmarkAll(ViewerState& s) {
    for (uint32_t k = 1; k <= s.entryCount; ++k) {
        if (!entryMarked(s, k)) continue;
        s.marks[s.order[k - 1]] &= static_cast<uint8_t>(~EntryMarked);
        drawMarkFrame(s, k);
    }
}

uint32_t entryAtPoint(const ViewerState& s, int32_t x, int32_t y) {
    if (x < 0 || y < FreeTopLine || s.cellWidth <= 0 || s.cellHeight <= 0) return 0;
    const int64_t col = x / s.cellWidth, row = (y - FreeTopLine) / s.cellHeight;
    if (scrollsVertically(s) ? col >= s.perLine : row >= s.perLine) return 0;
    const int64_t k = scrollsVertically(s) ? row * s.perLine + col + 1 : col * s.perLine + row + 1;
    if (k < 1 || k > s.entryCount) return 0;
    const Control c = placedItem(s, static_cast<uint32_t>(k));
    if (x < c.x || x >= c.x + c.width || y < c.y || y >= c.y + c.height) return 0;
    return static_cast<uint32_t>(k);
}

namespace {

// A key or a press on the list: marking, opening, starting a drag (the reply StartDrag starts it).
win::Reply actOnEntry(Window* list, ViewerState& s, const win::Message& m) {
    const bool byKey = m.code == Msg::Key;
    uint32_t item = 0;
    mouse::ClickAnswer click = mouse::ClickAnswer::Single;
    const uint8_t scan = scanOf(m.key);
    if (byKey) {
        item = s.cursor;
    } else {
        const win::Point o = win::absoluteOrigin(list);
        const int32_t cx = m.x - (o.x + list->x) + list->scrollX;
        const int32_t cy = m.y - (o.y + list->y) + list->scrollY;
        item = entryAtPoint(s, cx, cy);
        if (!item) {
            Window* button = (m.buttons & mouse::ButtonLeft) ? s.nextButton : s.beforeButton;
            const win::Paint paint(button);
            win::send(button, Msg::Press);
            return win::Reply::None;
        }
        const win::Paint paint(list);
        const Control pressed = placedItem(s, item);
        wm::drawStyleOverlapped(&pressed, wm::StyleButtonEdge, win::colourRole(win::RoleButtonShadow));
        const int button = (m.buttons & mouse::ButtonLeft) ? mouse::ButtonLeft : mouse::ButtonRight;
        click = mouse::doubleClickTest(m.x, m.y, button);
        if (item == s.cursor) drawCursorFrame(s, item);
        else drawPlainFrame(s, item);
        if (button != mouse::ButtonLeft) {
            // The right button only drags (a drop then moves); it neither marks nor opens.
            const FileEntry* held = entryAt(s, item);
            if (click != mouse::ClickAnswer::None || !held || held->name[0] == '.') return win::Reply::None;
            Control* carried = dragItemFor(s, item);
            if (!carried) return win::Reply::None;
            win::drag().source = list;
            win::drag().item = carried;
            return win::Reply::StartDrag;
        }
    }
    const FileEntry* e = entryAt(s, item);
    if (!e) return win::Reply::None;
    const bool dotName = e->name[0] == '.';
    const bool marked = entryMarked(s, item);
    bool changed = false;
    if (!dotName) {
        const bool leftSingle = !byKey && click == mouse::ClickAnswer::Single;
        if (!marked && (leftSingle || (byKey && (scan == ScanSpace || scan == ScanIns)))) {
            markEntry(s, item);
            changed = true;
        } else if (marked && (leftSingle || (byKey && (scan == ScanDel || scan == ScanBackspace || scan == ScanSpace)))) {
            unmarkEntry(s, item);
            changed = true;
        }
    }
    if (changed) updateStatus(s);
    if ((byKey && scan == ScanReturn) || (!byKey && click == mouse::ClickAnswer::Double)) {
        openEntry(list, item);
        return win::Reply::None;
    }
    if (!byKey && click == mouse::ClickAnswer::None && !dotName) {
        Control* carried = dragItemFor(s, item);
        if (!carried) return win::Reply::None;
        win::DragState& d = win::drag();
        d.source = list;
        d.item = carried;
        return win::Reply::StartDrag;
    }
    return win::Reply::None;
}

}  // namespace

win::Reply fileListHandler(Window* list, const win::Message& message) {
    ViewerState* s = stateOf(list);
    if (!s) return win::Reply::None;
    switch (message.code) {
    case Msg::Paint: paintList(*s); return win::Reply::None;
    case Msg::Key:
        if (message.key == NoKey) return win::Reply::None;
        return actOnEntry(list, *s, message);
    case Msg::Pointer:
        if (!(message.buttons & (mouse::ButtonLeft | mouse::ButtonRight))) return win::Reply::None;
        return actOnEntry(list, *s, message);
    case Msg::DragQuery: return fileListDragQuery(list);
    case Msg::DragLeave: fileListDragLeave(list); return win::Reply::None;
    case Msg::Drop: fileListDrop(list); return win::Reply::None;
    case Msg::Resized:
    case Msg::Moved: return win::Reply::None;
    default:
        if (viewerOf(*s)) return win::send(viewerOf(*s), message);
        return win::Reply::None;
    }
}

win::Reply statusLineHandler(Window* status, const win::Message& message) {
    ViewerState* s = stateOf(status);
    if (!s) return win::Reply::None;
    auto repaint = [&] {
        if (status->has(win::WindowFlag::Hidden)) return;
        const win::Paint paint(status);
        win::fullRepaint(status);
    };
    switch (message.code) {
    case Msg::Paint: {
        char line[40];
        statusText(*s, line);
        win::setTextColour(win::Colour::Text);
        win::writeText(0, 0, line);
        return win::Reply::None;
    }
    case Msg::Press: repaint(); return win::Reply::None;
    case Msg::Resized:
    case Msg::Moved: return win::Reply::None;
    case Msg::Key:
        if (message.key != NoKey) repaint();
        return win::Reply::None;
    case Msg::Pointer:
        if (message.buttons) repaint();
        return win::Reply::None;
    default: return s->viewer ? win::send(s->viewer, message) : win::Reply::None;
    }
}

}  // namespace kob::viewer
