// The directory viewer's part of the desktop services: "fw" in the applications table, the marked list (the
// run command's marked files), and the file list hooks (drops of directories on the desktop, dropped colour
// setting files on the colour settings); and the drive prompt into the file layer.
#include "viewer/install.h"

#include "viewer/driveprompt.h"
#include "viewer/filelink.h"
#include "viewer/marked.h"
#include "viewer/open.h"
#include "viewer/reading.h"
#include "viewer/viewer.h"
#include "viewer/views.h"

namespace kob::viewer {

namespace {

// The entry an item of the list stands for, or null.
const FileEntry* itemEntry(win::Window* list, const win::Control* item) {
    const ViewerState* s = stateOf(list);
    return s ? entryAt(*s, entryNumber(*s, item)) : nullptr;
}

bool isDirectoryEntry(win::Window* list, win::Control* item) {
    const FileEntry* e = itemEntry(list, item);
    return e && (e->attributes & AttrDirectory);
}

// The desktop's drop marks the dragged entry, then walks the list's items for the marked directories:
// the items stand for those as well for the walk, the page's alone again once the marks go.
void markForDrop(win::Window* list, win::Control* item) {
    ViewerState* s = stateOf(list);
    if (!s) return;
    markEntry(*s, entryNumber(*s, item));
    s->markedItems = true;
    bindPage(*s);
}

bool isMarkedDirectory(win::Window* list, win::Control* item) {
    const ViewerState* s = stateOf(list);
    // The drag item stands for an entry that has a cell item of its own.
    if (!s || item == s->dragItem) return false;
    const uint32_t k = entryNumber(*s, item);
    const FileEntry* e = entryAt(*s, k);
    return e && (e->attributes & AttrDirectory) && entryMarked(*s, k);
}

win::Window* openDropped(win::Window* list, win::Control* item, int32_t x, int32_t y) {
    ViewerState* s = stateOf(list);
    const FileEntry* e = itemEntry(list, item);
    if (!s || !e) return nullptr;
    char path[PathBytes];
    fullPath(*s, *e, path);
    return openCopyOn(s->viewer, path, &x, &y);
}

void unmarkAllForDrop(win::Window* list) {
    ViewerState* s = stateOf(list);
    if (!s) return;
    unmarkAll(*s);
    // The marks are gone, so the counts go too; the status line would show them otherwise.
    s->markedCount = 0;
    s->markedBytes = 0;
    s->markedItems = false;
    bindPage(*s);
    updateStatus(*s);
}

// The colour settings take a dropped entry by its size and its name; the name is relative to the current
// directory, which is the dragging viewer's while it is in front.
uint32_t entrySizeForDrop(win::Window* list, win::Control* item) {
    const FileEntry* e = itemEntry(list, item);
    return e ? e->size : 0;
}

const char* entryNameForDrop(win::Window* list, win::Control* item) {
    const FileEntry* e = itemEntry(list, item);
    return e ? e->name : nullptr;
}

int markedPathCount() { return markedCount(); }

const char* markedPathAt(int index) {
    const MarkedSlot* slot = markedSlot(index + 1);
    return slot ? slot->path : nullptr;
}

}  // namespace

void fillDesktopServices(core::DesktopServices& services) {
    services.fw = {openViewer, recordOperation};
    services.emptyMarkedList = clearMarked;
    services.markedFiles = {markedPathCount, markedPathAt, unmarkAllViewers};
    services.fileList = {isDirectoryEntry, markForDrop, isMarkedDirectory, openDropped, unmarkAllForDrop,
                         entrySizeForDrop, entryNameForDrop};
}

void installFileLayerHooks() { installDrivePrompt(); }

}  // namespace kob::viewer
