// Entering a directory from the list, opening a marked one in a new viewer, and handing a file to the core.
#include "viewer/open.h"

#include <cstring>

#include "base/sjis.h"
#include "core/desktopfile.h"
#include "core/runcommand.h"
#include "files/doslayer.h"
#include "viewer/layout.h"
#include "viewer/reading.h"
#include "viewer/viewer.h"
#include "viewer/views.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/target.h"
#include "wm/dialog.h"

namespace kob::viewer {

using win::Window;

namespace {

// change directory, else current directory with the busy flag set around it.
const char* changeOrAsk(ViewerState& s, const char* text) {
    if (const char* p = files::changeDirectory(text)) return p;
    s.flags |= ViewerBusy;
    const char* p = files::currentDirectory();
    s.flags &= static_cast<uint16_t>(~ViewerBusy);
    return p;
}

// The last component of a path ("A:\WORK\SRC" gives "SRC").
void lastComponent(const char* path, char out[NameBytes]) {
    sjis::copyBounded(out, NameBytes, path + files::directoryPartLength(path));
}

void enterDirectory(Window* list, ViewerState& s, const FileEntry& e) {
    Window* v = s.viewer;
    removeViewerPaths(s);
    char remembered[NameBytes] = {};
    const bool up = std::strcmp(e.name, "..") == 0;
    if (up) lastComponent(s.path, remembered);
    char name[NameBytes];
    sjis::copyBounded(name, sizeof name, e.name);
    const win::WindowRef ref(v);
    const char* reached = changeOrAsk(s, name);
    if (!viewerAlive(ref)) return;
    sjis::copyBounded(s.path, PathBytes, reached);
    if (rereadOrClose(v) != 0) return;
    if (up && remembered[0]) {
        for (uint32_t k = 1; k <= s.entryCount; ++k) {
            const FileEntry* f = entryAt(s, k);
            if (!f || std::strcmp(f->name, remembered) != 0) continue;
            const CellPos c = cellOfNumber(s, k);
            s.cursor = k;
            if (scrollsVertically(s)) {
                if (c.y < list->scrollY || c.y + s.cellHeight > list->scrollY + list->height) list->scrollY = c.y;
            } else if (c.x < list->scrollX || c.x + s.cellWidth > list->scrollX + list->width) {
                list->scrollX = c.x;
            }
            bindPage(s);
            break;
        }
    }
    win::Paint paint(list);
    win::fullRepaint(list);
    updateStatus(s);  // the reading forgot the marks: the count of the old directory must not stay
    paint.retarget(v, win::TargetMode::FrameColumns);
    win::frameRepaint(v);
}

}  // namespace

Window* openCopyOn(Window* viewer, const char* path, const int32_t* x, const int32_t* y) {
    uint8_t record[ViewerRecordBytes] = {};
    fillRecordFromViewer(viewer, record);
    std::memset(record + RecordPath, 0, PathBytes);
    std::memcpy(record + RecordPath, path, sjis::fitBytes(path, PathBytes - 1));
    if (x && y) {
        core::putClamped(record + core::RecordX, *x);
        core::putClamped(record + core::RecordY, *y);
        core::putClamped(record + core::RecordRestoreX, *x);
        core::putClamped(record + core::RecordRestoreY, *y);
    }
    return openViewerWindow(record, 0, nullptr, nullptr);
}

void openEntry(Window* list, uint32_t k) {
    ViewerState* s = stateOf(list);
    const FileEntry* e = s ? entryAt(*s, k) : nullptr;
    if (!s || !e || std::strcmp(e->name, ".") == 0) return;
    if (!(e->attributes & AttrDirectory)) {
        // An association, a program or a colour file, by its full path: a name like -RF.TXT then never
        // reaches a program as a switch.
        char path[PathBytes];
        fullPath(*s, *e, path);
        core::openFileEntry(path);
        return;
    }
    if (!entryMarked(*s, k)) {
        enterDirectory(list, *s, *e);
        return;
    }
    char name[NameBytes];
    sjis::copyBounded(name, sizeof name, e->name);
    const char* reached = changeOrAsk(*s, name);
    char path[PathBytes];
    sjis::copyBounded(path, sizeof path, reached);
    unmarkEntry(*s, k);
    updateStatus(*s);
    Window* fresh = openCopyOn(s->viewer, path, nullptr, nullptr);
    if (!fresh) {
        wm::showAlert("Unable to open fw window.");
        return;
    }
    win::bringToFront(fresh);
    const win::Paint paint(win::desktop());
    if (fresh->next && !win::isClientRecord(fresh->next)) win::frameRepaint(fresh->next);
    repaintViewer(fresh);
}

}  // namespace kob::viewer
