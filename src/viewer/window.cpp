// The viewer window: opening, children, layout, activation re-check, closing and refreshing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/sjis.h"
#include "core/desktopfile.h"
#include "core/session.h"
#include "files/doslayer.h"
#include "viewer/layout.h"
#include "viewer/marked.h"
#include "viewer/reading.h"
#include "viewer/viewer.h"
#include "viewer/views.h"
#include "window/colours.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"
#include "wm/defaulthandler.h"
#include "wm/dialog.h"

namespace kob::viewer {

using win::Msg;
using win::Window;

namespace {

constexpr int32_t ChildLine = 16;

void copyPath(char* out, const char* text) { sjis::copyBounded(out, PathBytes, text); }

// A = width truncated to whole columns, B = one eighth of those columns.
int32_t wholeColumns(int32_t w) { return win::columnX(win::columnOf(w)); }
int32_t pageButtonWidth(int32_t w) { return win::columnX(win::columnOf(w) / 8); }

// The client size the children are laid out for: a minimised viewer keeps the layout of its restore size.
void layoutSize(const Window* v, int32_t& w, int32_t& h) {
    w = v->width;
    h = v->height;
    if (v->has(win::WindowFlag::Minimised)) {
        w = std::max<int32_t>(v->restoreWidth, 2 * SimpleCellWidth);
        h = std::max<int32_t>(v->restoreHeight, SimpleCellHeight + 64);
    }
}

// A child of the viewer; its state is the viewer's, found through its parent.
Window* makeChild(Window* viewer, win::WindowType type, int32_t x, int32_t y, int32_t w, int32_t h, int fore,
                  int back, win::WindowProc handler, int32_t minW, int32_t minH) {
    Window* c = win::createWindow(viewer, {.x = x,
                                           .y = y,
                                           .width = std::max<int32_t>(w, 1),
                                           .height = std::max<int32_t>(h, 1),
                                           .foreColour = fore,
                                           .backColour = back});
    if (!c) return nullptr;
    c->type = c->client->type = type;
    win::setMinimum(c, minW, minH);
    win::setHandler(c, handler);
    return c;
}

bool makeChildren(Window* v, ViewerState& s) {
    int32_t w = 0, h = 0;
    layoutSize(v, w, h);
    const int32_t a = wholeColumns(w), b = pageButtonWidth(w);
    const int face = win::colourRole(win::RoleMenuFace);
    s.menuBar = makeChild(v, win::WindowType::MenuBar, 0, 0, win::ScreenWidth, ChildLine, -1, face, menuBarHandler, 0, 0);
    if (!s.menuBar || createMenuBarItems(s.menuBar) != 0) return false;
    s.cornerBox = makeChild(v, win::WindowType::CornerBox, 0, h - 14, 32, 14, -1, ViewerBackColour, cornerBoxHandler, 16, 16);
    s.nPageButton = makeChild(v, win::WindowType::NextPageButton, a - 4 * b, h - ChildLine, b, ChildLine, -1, face, pageButtonHandler, 8, 16);
    s.bPageButton = makeChild(v, win::WindowType::BeforePageButton, a - 3 * b, h - ChildLine, b, ChildLine, -1, face, pageButtonHandler, 8, 16);
    s.nextButton = makeChild(v, win::WindowType::NextButton, a - 2 * b, h - ChildLine, b, ChildLine, -1, face, pageButtonHandler, 8, 16);
    s.beforeButton = makeChild(v, win::WindowType::BeforeButton, a - b, h - ChildLine, b, ChildLine, -1, face, pageButtonHandler, 8, 16);
    s.statusLine = makeChild(v, win::WindowType::StatusLine, 32, h - ChildLine, w - 4 * b - 32, ChildLine, ViewerBackColour,
                             ListBackColour, statusLineHandler, 16, 16);
    return s.cornerBox && s.nPageButton && s.bPageButton && s.nextButton && s.beforeButton && s.statusLine;
}

ViewerState* allocateState() { return win::allocateRecord<ViewerState>(); }

// The state with its list, freed by the window while the list's controls are still there.
void releaseState(ViewerState* s) {
    if (!s) return;
    releaseList(*s);
    win::releaseRecord(s);
}

// Takes the window down with its state (a partly made viewer, or a close).
void takeDown(Window* v) { win::destroyWindow(v); }

void loadRecordFields(ViewerState& s, const uint8_t* record) {
    char path[PathBytes];
    std::memcpy(path, record + RecordPath, PathBytes);
    path[PathBytes - 1] = '\0';
    copyPath(s.path, path);
    for (int m = 0; m < MaxMasks; ++m) {
        std::memcpy(s.masks[m], record + RecordMasks + m * MaskBytes, MaskBytes);
        s.masks[m][MaskBytes - 1] = '\0';
    }
    s.sortKey = static_cast<SortKey>(core::getWord(record + RecordSortKey));
    s.maskChoice = core::getWord(record + RecordMaskChoice);
    s.viewStyle = static_cast<ViewStyle>(core::getWord(record + RecordViewStyle));
    if (s.viewStyle > ViewStyle::Standard) s.viewStyle = ViewStyle::HorizSimple;
    s.maskCount = std::min<uint16_t>(core::getWord(record + RecordMaskCount), MaxMasks);
}

// The record's cursor number and scroll offsets, when that entry exists.
void restoreCursor(ViewerState& s, const uint8_t* record) {
    const uint32_t k = core::getWord(record + RecordCursor);
    if (!entryAt(s, k)) return;
    s.cursor = k;
    s.fileList->scrollX = std::max<int32_t>(core::getSigned(record + RecordScrollX), 0);
    s.fileList->scrollY = std::max<int32_t>(core::getSigned(record + RecordScrollY), 0);
    bindPage(s);
}

}  // namespace

bool isViewer(const Window* w) { return w && !win::isClientRecord(w) && win::stateOf<ViewerState>(w); }

ViewerState* stateOf(Window* w) {
    for (Window* a = w; a && a != win::desktop() && a->parent != a; a = a->parent)
        if (isViewer(a)) return win::stateOf<ViewerState>(a);
    return nullptr;
}

int viewerCount() {
    int n = 0;
    Window* desk = win::desktop();
    if (!desk) return 0;
    for (Window* w = win::frontChild(desk); w && !win::isClientRecord(w); w = w->next) n += isViewer(w);
    return n;
}

Window* openViewerWindow(uint8_t* record, int argc, char** argv, int* result) {
    auto fail = [&](int code) -> Window* {
        if (result) *result = code;
        return nullptr;
    };
    Window* desk = win::desktop();
    if (!desk) return fail(OpenFailed);
    char path[PathBytes];
    if (record) {
        char raw[PathBytes];
        std::memcpy(raw, record + RecordPath, PathBytes);
        raw[PathBytes - 1] = '\0';
        copyPath(path, raw);
        if (!files::changeDirectory(path)) return fail(OpenFailed);
    } else if (argc > 1 && argv && argv[1]) {
        copyPath(path, argv[1]);
    } else {
        copyPath(path, core::startDirectory());
    }

    const auto [x, y, w, h, flags] =
        record ? core::recordedPlace(record, win::MinimumWindowSize, win::MinimumWindowSize)
               : core::WindowPlace{desk->scrollX + DefaultOffsetX, desk->scrollY + DefaultOffsetY, DefaultWidth,
                                   DefaultHeight};
    Window* v = win::createWindow(desk, {.x = x,
                                         .y = y,
                                         .width = w,
                                         .height = h,
                                         .foreColour = ViewerForeColour,
                                         .backColour = ViewerBackColour,
                                         .grid = win::GridCells,
                                         .flags = flags,
                                         .title = "",
                                         .frameStyle = ViewerFrameStyle});
    if (!v) return fail(OpenFailed);
    v->type = v->client->type = win::WindowType::Viewer;
    if (record) core::commonPart(v, record, core::RecordLoad);
    ViewerState* s = allocateState();
    if (!s) {
        win::destroyWindow(v);
        return fail(OpenFailed);
    }
    s->viewer = v;
    win::adoptState<ViewerState, releaseState>(v, s);
    if (!makeChildren(v, *s)) {
        takeDown(v);
        return fail(OpenFailed);
    }
    copyPath(s->path, path);
    if (record) {
        loadRecordFields(*s, record);
    } else {
        std::strcpy(s->masks[0], "*.*");
        s->maskCount = 1;
        s->sortKey = SortKey::Name;
        s->maskChoice = 2;
        s->viewStyle = ViewStyle::HorizSimple;
    }
    s->flags = 0;
    int32_t lw = 0, lh = 0;
    layoutSize(v, lw, lh);
    s->fileList = makeChild(v, win::WindowType::FileList, 0, ChildLine, lw, std::max<int32_t>(lh - 2 * ChildLine, 16), -1,
                            ListBackColour, fileListHandler, 32, 32);
    if (!s->fileList) {
        takeDown(v);
        return fail(OpenFailed);
    }
    layoutCells(*s);
    if (readDirectory(*s) < 0) {
        takeDown(v);
        return fail(OpenReadFailed);
    }
    if (record) restoreCursor(*s, record);
    v->title = s->title;
    win::setHandler(v, viewerHandler);
    const win::WindowRef ref(v);
    const char* full = files::changeDirectory(s->path);
    if (!full) {
        char message[PathBytes + 20];
        std::snprintf(message, sizeof message, "Unable to open %s", s->path);
        const win::Paint paint(v);
        win::send(v, Msg::Close);
        wm::showAlert(message);
        if (result) *result = OpenPathFailed;
        return viewerAlive(ref) ? ref.get() : nullptr;
    }
    copyPath(s->path, full);
    buildTitle(*s);
    if (result) *result = OpenOk;
    return v;
}

int openViewer(uint8_t* record, int argc, char** argv) {
    int result = OpenFailed;
    openViewerWindow(record, argc, argv, &result);
    return result;
}

void layoutChildren(Window* v) {
    ViewerState* s = stateOf(v);
    if (!s) return;
    int32_t w = 0, h = 0;
    layoutSize(v, w, h);
    const int32_t a = wholeColumns(w), b = pageButtonWidth(w);
    if (s->fileList) {
        Window* list = s->fileList;
        win::setFlags(list, win::WindowFlag::Hidden);
        // The content extent is the list's maximum size; it must not hold the list below its new size.
        list->maxWidth = std::max<int32_t>(list->maxWidth, w);
        list->maxHeight = std::max<int32_t>(list->maxHeight, h);
        win::moveResize(list, 0, ChildLine, w, std::max<int32_t>(h - 2 * ChildLine, 16), Msg::Resized);
        win::clearFlags(list, win::WindowFlag::Hidden);
    }
    struct Place {
        Window* child;
        int32_t x;
    };
    const Place buttons[] = {{s->nPageButton, a - 4 * b}, {s->bPageButton, a - 3 * b}, {s->nextButton, a - 2 * b},
                             {s->beforeButton, a - b}};
    for (const Place& p : buttons)
        if (p.child) win::moveResize(p.child, p.x, h - ChildLine, b, ChildLine, Msg::Resized);
    if (s->cornerBox) win::moveResize(s->cornerBox, 0, h - ChildLine, 32, ChildLine, Msg::Resized);
    if (s->statusLine) win::moveResize(s->statusLine, 32, h - ChildLine, w - 4 * b - 32, ChildLine, Msg::Resized);
    layoutCells(*s);
}

void repaintViewer(Window* v) {
    if (!v) return;
    const win::Paint paint(v, win::TargetMode::FrameColumns);
    win::fullRepaint(v);
}

void destroyViewer(Window* v) {
    if (!isViewer(v)) return;
    if (ViewerState* s = stateOf(v)) removeViewerPaths(*s);
    takeDown(v);
}

void closeViewer(Window* v) {
    if (!isViewer(v) || viewerCount() < 2) return;
    if (ViewerState* s = stateOf(v)) removeViewerPaths(*s);
    takeDown(v);
}

bool errorBoxThenClose(Window* v, const char* text) {
    const win::WindowRef ref(v);
    wm::showAlert(text);
    if (!viewerAlive(ref)) return false;
    closeViewer(ref.get());
    return viewerAlive(ref);
}

int rereadOrClose(Window* v) {
    ViewerState* s = stateOf(v);
    if (!s) return -1;
    if (readDirectory(*s) >= 0) return 0;
    errorBoxThenClose(v, "Cannot get fileinfo.");
    return -1;
}

namespace {

// Message 7: the viewer's directory becomes the process's current directory again, or, when it is gone,
// the place the user picks.
void activationRecheck(Window* v) {
    ViewerState* s = stateOf(v);
    if (!s || (s->flags & ViewerBusy)) return;
    s->flags |= ViewerBusy;
    if (files::changeDirectory(s->path)) {
        s->flags &= static_cast<uint16_t>(~ViewerBusy);
        return;
    }
    const win::WindowRef ref(v);
    const char* place = files::currentDirectory();
    if (!viewerAlive(ref)) return;
    copyPath(s->path, place);
    removeViewerPaths(*s);
    const int read = readDirectory(*s);
    s->flags &= static_cast<uint16_t>(~ViewerBusy);
    if (read < 0) {
        errorBoxThenClose(v, "Cannot get fileinfo.");
        return;
    }
    repaintViewer(v);
}

void openAnother(Window* v) {
    uint8_t record[ViewerRecordBytes] = {};
    fillRecordFromViewer(v, record);
    Window* fresh = openViewerWindow(record, 0, nullptr, nullptr);
    if (!fresh) {
        wm::showAlert("Unable to open directory viewer.");
        return;
    }
    win::bringToFront(fresh);
    const win::Paint paint(win::desktop());
    if (fresh->next && !win::isClientRecord(fresh->next)) win::frameRepaint(fresh->next);
    repaintViewer(fresh);
}

void coloursChanged(ViewerState& s) {
    const int face = win::colourRole(win::RoleMenuFace);
    for (Window* c : {s.menuBar, s.beforeButton, s.nextButton, s.bPageButton, s.nPageButton})
        if (c) c->backColour = c->client->backColour = static_cast<int16_t>(face);
}

}  // namespace

win::Reply viewerHandler(Window* v, const win::Message& message) {
    ViewerState* s = stateOf(v);
    if (!s) return win::Reply::None;
    if (wm::isFrameMessage(message.code)) return wm::defaultHandler(v, message);
    switch (message.code) {
    case Msg::Activate: activationRecheck(v); return win::Reply::None;
    case Msg::Resized:
        if (!v->has(win::WindowFlag::Minimised)) layoutChildren(v);
        return win::Reply::None;
    case Msg::MaximiseButton:
    case Msg::FramePress: return wm::defaultHandler(v, message);
    case Msg::OpenAnother: openAnother(v); return win::Reply::None;
    case Msg::BroughtToFront: win::bringToFront(v); return win::Reply::None;
    case Msg::Key: viewerKey(v, message); return win::Reply::None;
    case Msg::About: showAbout(); return win::Reply::None;
    case Msg::Close: closeViewer(v); return win::Reply::None;
    case Msg::ColoursChanged: coloursChanged(*s); return win::Reply::None;
    default: return win::Reply::None;
    }
}

void unmarkAllViewers() {
    Window* desk = win::desktop();
    if (!desk) return;
    for (Window* w = win::frontChild(desk); w && !win::isClientRecord(w); w = w->next) {
        ViewerState* s = isViewer(w) ? stateOf(w) : nullptr;
        if (!s) continue;
        unmarkAll(*s);
        s->markedCount = 0;
        s->markedBytes = 0;
        updateStatus(*s);
    }
}

void refreshAllViewers() {
    clearMarked();
    readAfresh();
    Window* desk = win::desktop();
    if (!desk) return;
    std::vector<win::WindowRef> viewers;
    for (Window* w = win::frontChild(desk); w && !win::isClientRecord(w); w = w->next)
        if (isViewer(w)) viewers.emplace_back(w);
    for (const win::WindowRef& ref : viewers) {
        if (!viewerAlive(ref)) continue;
        Window* v = ref.get();
        ViewerState* s = stateOf(v);
        const uint32_t number = s->cursor;
        const int32_t sx = s->fileList->scrollX, sy = s->fileList->scrollY;
        if (readDirectory(*s) < 0) {
            closeViewer(v);
            continue;
        }
        if (entryAt(*s, number)) {
            s->cursor = number;
            s->fileList->scrollX = sx;
            s->fileList->scrollY = sy;
            bindPage(*s);
        }
        repaintViewer(v);
    }
}

}  // namespace kob::viewer
