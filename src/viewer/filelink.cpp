// The viewer's side of the meeting with the file operations: its list, marks, entry looks and refresh as
// the core's viewer services, and the file list's part in a drag (hover highlight, drop).
#include "viewer/filelink.h"

#include <cstdio>
#include <cstring>

#include "core/mainloop.h"
#include "core/viewerlink.h"
#include "files/doslayer.h"
#include "viewer/marked.h"
#include "viewer/reading.h"
#include "viewer/viewer.h"
#include "viewer/views.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/target.h"
#include "wm/dialog.h"
#include "wm/styles.h"

namespace kob::viewer {

using win::Control;
using win::Window;

namespace {


FileEntry* entryNumber(Window* viewer, uint32_t k) {
    ViewerState* s = stateOf(viewer);
    return s ? entryOf(entryAt(*s, k)) : nullptr;
}

uint32_t numberOf(const ViewerState& s, const Control* item) {
    for (uint32_t k = 1; k <= s.entryCount; ++k)
        if (s.entries[k - 1] == item) return k;
    return 0;
}

const char* linkPath(Window* viewer) {
    ViewerState* s = stateOf(viewer);
    return s ? s->path : nullptr;
}

uint32_t linkMarkedCount(Window* viewer) {
    ViewerState* s = stateOf(viewer);
    return s ? s->markedCount : 0;
}

uint32_t linkEntryCount(Window* viewer) {
    ViewerState* s = stateOf(viewer);
    return s ? s->entryCount : 0;
}

bool linkEntryAt(Window* viewer, uint32_t k, core::ListEntry* out) {
    const FileEntry* e = entryNumber(viewer, k);
    if (!e) return false;
    out->attributes = e->attributes;
    out->time = e->time;
    out->date = e->date;
    out->size = e->size;
    std::memcpy(out->name, e->name, sizeof out->name);
    out->name[sizeof out->name - 1] = '\0';
    out->marked = (e->marked & EntryMarked) != 0;
    out->host = e->host;
    return true;
}

void linkSetEntry(Window* viewer, uint32_t k, const core::ListEntry& in) {
    FileEntry* e = entryNumber(viewer, k);
    if (!e) return;
    e->attributes = in.attributes;
    e->time = in.time;
    e->date = in.date;
}

uint32_t linkCursorNumber(Window* viewer) {
    ViewerState* s = stateOf(viewer);
    return s ? numberOf(*s, s->cursor) : 0;
}

void linkToggleMark(Window* viewer, uint32_t k) {
    ViewerState* s = stateOf(viewer);
    const FileEntry* e = entryNumber(viewer, k);
    if (!s || !e) return;
    if (e->marked & EntryMarked) unmarkEntry(*s, entryAt(*s, k));
    else markEntry(*s, entryAt(*s, k));
    updateStatus(*s);
}

void linkMarkOnly(Window* viewer, uint32_t k) {
    if (FileEntry* e = entryNumber(viewer, k)) e->marked |= EntryMarked;
}

void linkDrawEntry(Window* viewer, uint32_t k, core::EntryLook look) {
    ViewerState* s = stateOf(viewer);
    Control* item = s ? entryAt(*s, k) : nullptr;
    if (!item || !s->fileList) return;
    const bool standard = s->viewStyle == ViewStyle::Standard;
    const int markStyle = standard ? wm::StyleButtonBullet : wm::StyleButtonMarkRing;
    const win::Paint paint(s->fileList);
    const int working = win::paletteOf(win::Colour::Working);
    switch (look) {
    case core::EntryLook::Working: wm::drawStyleOverlapped(item, markStyle, working); break;
    case core::EntryLook::Marked: wm::drawStyleOverlapped(item, markStyle, wm::DefaultColour); break;
    case core::EntryLook::Deleted: wm::drawStyleOverlapped(item, wm::StyleButtonCheck, working); break;
    }
}

void linkUnmarkAll(Window* viewer) {
    ViewerState* s = stateOf(viewer);
    if (!s) return;
    unmarkAll(*s);
    clearMarked();
    s->markedCount = 0;
    s->markedBytes = 0;
    updateStatus(*s);
}

Window* linkMenuBar(Window* viewer) {
    ViewerState* s = stateOf(viewer);
    return s ? s->menuBar : nullptr;
}

// The drag's source is a file list and its item carries an entry.
ViewerState* dragSource() {
    const win::DragState& d = win::drag();
    if (!d.source || d.source->type != win::WindowType::FileList || !entryOf(d.item)) return nullptr;
    return stateOf(d.source);
}

void unhover(ViewerState& s) {
    if (s.hover && s.hover != s.cursor && s.fileList) {
        const win::Paint paint(s.fileList);
        wm::drawStyleOverlapped(s.hover, wm::StyleButtonEraseEdge, wm::DefaultColour);
    }
    s.hover = nullptr;
}

bool sameName(const char* a, const char* b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b)) return false;
    return *a == *b;
}

}  // namespace

void installFileLink() {
    core::ViewerLink link;
    link.path = linkPath;
    link.markedCount = linkMarkedCount;
    link.entryCount = linkEntryCount;
    link.entryAt = linkEntryAt;
    link.setEntry = linkSetEntry;
    link.cursorNumber = linkCursorNumber;
    link.toggleMark = linkToggleMark;
    link.markOnly = linkMarkOnly;
    link.menuBar = linkMenuBar;
    link.drawEntry = linkDrawEntry;
    link.unmarkAll = linkUnmarkAll;
    link.refreshAll = refreshAllViewers;
    core::setViewerLink(link);
}

uint16_t fileListDragQuery(Window* list) {
    ViewerState* s = stateOf(list);
    if (!s || !dragSource()) return 0;
    core::setAcceptCursor();
    Control* under = win::drag().targetControl;
    if (under == s->hover) return 1;
    unhover(*s);
    s->hover = entryOf(under) ? under : nullptr;
    const FileEntry* e = entryOf(s->hover);
    if (e && (e->attributes & AttrDirectory) && s->hover != s->cursor) {
        const win::Paint paint(list);
        wm::drawStyleOverlapped(s->hover, wm::StyleButtonEdge, wm::DefaultColour);
    }
    return 1;
}

void fileListDragLeave(Window* list) {
    if (ViewerState* s = stateOf(list)) unhover(*s);
}

void fileListDrop(Window* list) {
    ViewerState* target = stateOf(list);
    ViewerState* source = dragSource();
    if (!target || !source) return;
    unhover(*target);
    const win::DragState& d = win::drag();
    const FileEntry* dragged = entryOf(d.item);
    const FileEntry* onto = entryOf(d.targetControl);
    if (onto && !(onto->attributes & AttrDirectory)) return;  // a plain file takes no drop
    if (d.source == list && (!onto || sameName(onto->name, dragged->name))) return;
    char destination[PathBytes];
    std::memcpy(destination, target->path, PathBytes);
    destination[PathBytes - 1] = '\0';
    if (onto) {
        files::addSeparator(destination, sizeof destination);
        if (std::strlen(destination) + std::strlen(onto->name) + 1 > sizeof destination) return;
        std::strcat(destination, onto->name);
        // The directory dropped on must still be the one listed under that name.
        if (!files::stillListed(destination, onto->host)) {
            char text[PathBytes + 40];
            std::snprintf(text, sizeof text, "%s has changed since it was listed.", onto->name);
            wm::showAlert(text);
            refreshAllViewers();
            return;
        }
    }
    const uint32_t k = numberOf(*source, d.item);
    if (k == 0) return;
    core::dropEntries(source->viewer, k, destination, d.dropButtons);
}

}  // namespace kob::viewer
