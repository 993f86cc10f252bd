// The file list's part in a drag of entries: the hover highlight over a directory entry, and the drop that
// the File menu's copy and move carry out.
#include "viewer/filelink.h"

#include <cstdio>
#include <cstring>

#include "core/mainloop.h"
#include "files/doslayer.h"
#include "viewer/filemenu.h"
#include "viewer/layout.h"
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

// The drag's source is a file list and its item carries one of its entries.
ViewerState* dragSource() {
    const win::DragState& d = win::drag();
    if (!d.source || d.source->type != win::WindowType::FileList) return nullptr;
    ViewerState* s = stateOf(d.source);
    return s && entryNumber(*s, d.item) != 0 ? s : nullptr;
}

void unhover(ViewerState& s) {
    if (s.hover && s.hover != s.cursor && s.fileList && entryAt(s, s.hover)) {
        const win::Paint paint(s.fileList);
        const Control item = placedItem(s, s.hover);
        wm::drawStyleOverlapped(&item, wm::StyleButtonEraseEdge, wm::DefaultColour);
    }
    s.hover = 0;
}

bool sameName(const char* a, const char* b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b)) return false;
    return *a == *b;
}

}  // namespace

win::Reply fileListDragQuery(Window* list) {
    ViewerState* s = stateOf(list);
    if (!s || !dragSource()) return win::Reply::None;
    core::setAcceptCursor();
    const uint32_t under = entryNumber(*s, win::drag().targetControl);
    if (under == s->hover) return win::Reply::Accept;
    unhover(*s);
    s->hover = under;
    const FileEntry* e = entryAt(*s, s->hover);
    if (e && (e->attributes & AttrDirectory) && s->hover != s->cursor) {
        const win::Paint paint(list);
        const Control item = placedItem(*s, s->hover);
        wm::drawStyleOverlapped(&item, wm::StyleButtonEdge, wm::DefaultColour);
    }
    return win::Reply::Accept;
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
    const uint32_t k = entryNumber(*source, d.item);
    const FileEntry* dragged = entryAt(*source, k);
    const FileEntry* onto = entryAt(*target, entryNumber(*target, d.targetControl));
    if (!dragged) return;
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
    dropEntries(source->viewer, k, destination, d.dropButtons);
}

}  // namespace kob::viewer
