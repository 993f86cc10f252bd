// The viewer's menu bar: its items and text with the free space, the accelerators, walking the bar with
// Left and Right, and the Drive, Mask, Sort, Run, View and Path commands (File opens its pop-up).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/sjis.h"
#include "core/config.h"
#include "core/runcommand.h"
#include "files/doslayer.h"
#include "viewer/filemenu.h"
#include "viewer/layout.h"
#include "viewer/reading.h"
#include "viewer/sort.h"
#include "viewer/viewer.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/hittest.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/pictures.h"
#include "window/repaint.h"
#include "window/services.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/wait.h"
#include "wm/lineedit.h"
#include "wm/menu.h"
#include "wm/styles.h"

namespace kob::viewer {

using win::Control;
using win::Msg;
using win::Window;

namespace {

enum CommandResult : int { StayHere = 0, WalkLeft = 1, WalkRight = 2 };
using Command = int (*)(Window* bar, Control* item);

int fileCommand(Window* bar, Control* item);
int driveCommand(Window* bar, Control* item);
int maskCommand(Window* bar, Control* item);
int sortCommand(Window* bar, Control* item);
int runCommand(Window* bar, Control* item);
int viewCommand(Window* bar, Control* item);
int pathCommand(Window* bar, Control* item);

struct BarItem {
    const char* label;
    int32_t x, width;
    uint8_t accelerator;
    Command command;
};
constexpr int BarItemCount = 7;
const BarItem BarItems[BarItemCount] = {
    {"File", 8, 32, ScanF, fileCommand},   {"Drive", 48, 40, ScanD, driveCommand},
    {"Mask", 96, 32, ScanM, maskCommand},  {"Sort", 136, 32, ScanS, sortCommand},
    {"Run", 176, 24, ScanR, runCommand},   {"View", 208, 32, ScanV, viewCommand},
    {"Path", 248, 32, ScanP, pathCommand},
};
constexpr int32_t BarItemY = 2, BarItemHeight = 12;
constexpr int MaxMaskItems = 21, MaxRunItems = 40, LargeDriveMenu = 15;
constexpr int WalkYields = 20;

int32_t menuHeightFor(int count) { return wm::MenuItemHeight * std::min(count, wm::MenuColumnItems); }

const BarItem* barItemOf(const Control* c) {
    return c && c->index >= 1 && c->index <= BarItemCount ? &BarItems[c->index - 1] : nullptr;
}

// The result of a command by the last key of its menu.
int walkResult() {
    const uint8_t scan = scanOf(win::input().key);
    if (win::input().key == NoKey) return StayHere;
    return scan == ScanLeft ? WalkLeft : scan == ScanRight ? WalkRight : StayHere;
}

struct PopupItem {
    const char* label;
    int key;
};

// A pop-up under the bar item, filled with the items; null (nothing left behind) when it cannot be made.
Window* makePopup(Window* bar, const Control* item, int32_t width, int32_t height, const PopupItem* items, int count) {
    Window* desk = win::desktop();
    const win::Point o = win::absoluteOrigin(bar);
    const int32_t barX = o.x + bar->x - desk->x + desk->scrollX;
    const int32_t barY = o.y + bar->y - desk->y + desk->scrollY;
    const int32_t x = barX + item->x;
    int32_t y = barY + bar->height;
    const int32_t screenBarY = o.y + bar->y;
    if (screenBarY + bar->height + height > win::ScreenHeight && screenBarY >= win::ScreenHeight / 2) y = barY - height;
    Window* menu = win::createWindow(desk, {.x = x,
                                            .y = y,
                                            .width = width,
                                            .height = height,
                                            .border = 1,
                                            .foreColour = win::paletteOf(win::Colour::Text),
                                            .backColour = win::colourRole(win::RoleMenuFace),
                                            .grid = win::GridCells});
    if (!menu) return nullptr;
    if (wm::createMenuItems(menu, width - 2, count) != 0) {
        wm::closeMenu(menu);
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        Control* c = win::findControlByIndex(menu, static_cast<uint16_t>(i + 1), 1);
        if (!c) continue;
        c->label = items[i].label;
        c->key = static_cast<int16_t>(items[i].key);
        c->controlFlags = wm::ItemLabel;
    }
    wm::drawMenu(menu);
    return menu;
}

int runPopup(Window* menu, int mark) {
    wm::waitForRelease();
    return wm::runMenu(menu, wm::MenuVertical | wm::MenuLeaveSideways, mark);
}

Window* viewerOfBar(Window* bar) {
    ViewerState* s = stateOf(bar);
    return s ? s->viewer : nullptr;
}

// After a change of place or masks: the list from the top, or the error box and close.
void readAfterChange(Window* v) {
    ViewerState* s = stateOf(v);
    if (!s || rereadOrClose(v) != 0) return;
    s->fileList->scrollX = s->fileList->scrollY = 0;
    repaintViewer(v);
}

void setPath(ViewerState& s, const char* path) {
    const size_t n = sjis::fitBytes(path ? path : "", PathBytes - 1);
    std::memcpy(s.path, path, n);
    s.path[n] = '\0';
}

// The File menu and its commands: filemenu.cpp.
int fileCommand(Window* bar, Control* item) {
    switch (fileMenu(viewerOfBar(bar), bar, item->x)) {
    case 1: return WalkLeft;
    case 2: return WalkRight;
    default: return StayHere;
    }
}

int driveCommand(Window* bar, Control* item) {
    Window* v = viewerOfBar(bar);
    ViewerState* s = stateOf(v);
    const int n = std::clamp(files::driveCount(), 0, 26);
    if (!s || n == 0) return StayHere;
    static char labels[26][4];
    PopupItem items[26];
    for (int i = 0; i < n; ++i) {
        std::snprintf(labels[i], sizeof labels[i], "[%c]", 'A' + i);
        items[i] = {labels[i], 'A' + i};
    }
    // More than 15 drives: two columns once past 20, as the menu engine lays them out, so every drive shows.
    const int32_t height = menuHeightFor(n);
    Window* menu = makePopup(bar, item, n > LargeDriveMenu ? 80 : 40, height, items, n);
    if (!menu) return StayHere;
    const int mark = (s->path[0] >= 'A' && s->path[0] <= 'Z') ? s->path[0] - 'A' + 1 : 0;
    const int chosen = runPopup(menu, mark);
    const int result = walkResult();
    wm::closeMenu(menu);
    if (chosen < 1) return result;
    const win::WindowRef ref(v);
    char drive[3] = {static_cast<char>('A' + chosen - 1), ':', '\0'};
    s->flags |= ViewerBusy;
    const char* place = files::changeDirectory(drive);
    if (!place) place = files::currentDirectory();
    if (!viewerAlive(ref)) return result;
    s->flags &= static_cast<uint16_t>(~ViewerBusy);
    removeViewerPaths(*s);
    setPath(*s, place);
    readAfterChange(v);
    return result;
}

int maskCommand(Window* bar, Control* item) {
    Window* v = viewerOfBar(bar);
    ViewerState* s = stateOf(v);
    if (!s) return StayHere;
    const auto& configured = core::configSection(core::ConfigSection::Masks);
    const int n = std::min<int>(1 + static_cast<int>(configured.size()), MaxMaskItems);
    PopupItem items[MaxMaskItems];
    items[0] = {"0 keyin..", '0'};
    for (int i = 1; i < n; ++i)
        items[i] = {configured[i - 1].key, static_cast<unsigned char>(configured[i - 1].key[0])};
    Window* menu = makePopup(bar, item, 216, win::rowY(n), items, n);
    if (!menu) return StayHere;
    const int chosen = runPopup(menu, s->maskChoice);
    const int result = walkResult();
    if (chosen < 1) {
        wm::closeMenu(menu);
        return result;
    }
    char line[80] = {};
    if (chosen == 1) {
        const int32_t x = v->x + bar->x + item->x, y = v->y + bar->y + bar->height;
        const int r = wm::lineInputBox(x, y, line, 68, "Input file mask.", true, false);
        if (r != wm::LineAccepted || line[0] == '\0') {
            wm::closeMenu(menu);
            return result;
        }
    } else {
        std::snprintf(line, sizeof line, "%s", configured[chosen - 2].value);
    }
    splitMaskLine(*s, line);
    s->maskChoice = static_cast<uint16_t>(chosen);
    removeViewerPaths(*s);
    wm::closeMenu(menu);
    readAfterChange(v);
    return result;
}

const std::string& sjisText(const char* utf8) {
    static std::string texts[6];
    static const char* sources[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (sources[i] == utf8) return texts[i];
        if (!sources[i]) {
            sources[i] = utf8;
            texts[i] = sjis::fromUtf8(utf8);
            return texts[i];
        }
    }
    return texts[0];
}

int sortCommand(Window* bar, Control* item) {
    Window* v = viewerOfBar(bar);
    ViewerState* s = stateOf(v);
    if (!s) return StayHere;
    static const char* Labels[6] = {"F ファイル名", "E 拡張子", "N 新しい順", "O 古い順", "L 大きい順", "S 小さい順"};
    static const char Keys[6] = {'F', 'E', 'N', 'O', 'L', 'S'};
    PopupItem items[6];
    for (int i = 0; i < 6; ++i) items[i] = {sjisText(Labels[i]).c_str(), Keys[i]};
    Window* menu = makePopup(bar, item, 128, 96, items, 6);
    if (!menu) return StayHere;
    const int chosen = runPopup(menu, static_cast<int>(s->sortKey));
    const int result = walkResult();
    wm::closeMenu(menu);
    if (chosen >= 1) {
        s->sortKey = static_cast<SortKey>(chosen);
        sortList(*s);
        const win::Paint paint(s->fileList);
        win::fullRepaint(s->fileList);
    }
    return result;
}

int runCommand(Window* bar, Control* item) {
    Window* v = viewerOfBar(bar);
    if (!v) return StayHere;
    const auto& configured = core::configSection(core::ConfigSection::Run);
    const int n = std::min<int>(1 + static_cast<int>(configured.size()), MaxRunItems);
    PopupItem items[MaxRunItems];
    items[0] = {"0 keyin..", '0'};
    for (int i = 1; i < n; ++i) items[i] = {configured[i - 1].key, -1};
    Window* menu = makePopup(bar, item, 184, win::rowY(std::min(n, wm::MenuColumnItems)), items, n);
    if (!menu) return StayHere;
    const int chosen = runPopup(menu, 0);
    const int result = walkResult();
    wm::closeMenu(menu);
    repaintViewer(v);
    if (chosen == 1) {
        char line[80] = {};
        const int r = wm::lineInputBox(v->x, v->y + bar->y + bar->height, line, 80, "Input command.", true, false);
        if (r == wm::LineAccepted && line[0]) core::runCommand(line);
    } else if (chosen > 1) {
        core::runCommand(configured[chosen - 2].value);
    }
    return result;
}

int viewCommand(Window* bar, Control* item) {
    Window* v = viewerOfBar(bar);
    ViewerState* s = stateOf(v);
    if (!s) return StayHere;
    static const PopupItem Items[] = {{"Horiz simple", 'H'}, {"Vert simple", 'V'}, {"Standard", 'S'}};
    Window* menu = makePopup(bar, item, 128, 48, Items, 3);
    if (!menu) return StayHere;
    const int chosen = runPopup(menu, static_cast<int>(s->viewStyle) + 1);
    const int result = walkResult();
    if (chosen < 1) {
        wm::closeMenu(menu);
        return result;
    }
    s->viewStyle = static_cast<ViewStyle>(chosen - 1);
    layoutCells(*s);
    wm::closeMenu(menu);
    if (!v->has(win::WindowFlag::Minimised) && (v->width < v->minWidth || v->height < v->minHeight)) {
        win::moveResize(v, v->x, v->y, std::max(v->width, v->minWidth), std::max(v->height, v->minHeight),
                        Msg::Resized);
        layoutChildren(v);
    }
    const win::Point o = win::absoluteOrigin(v);
    win::frameOperation(v, win::FrameCompute, o.x, o.y);
    const win::Paint paint(win::desktop());
    repaintViewer(v);
    return result;
}

int pathCommand(Window* bar, Control*) {
    Window* v = viewerOfBar(bar);
    ViewerState* s = stateOf(v);
    if (!s) return StayHere;
    wm::waitForRelease();
    char line[72] = {};
    static const std::string prompt = sjis::fromUtf8("カレントパスを変更します。パス名を入力して下さい。");
    const int r = wm::lineInputBox(v->x + 8, v->y + 16, line, 70, prompt.c_str(), true, false);
    const int result = r == wm::LinePrevious ? WalkLeft : r == wm::LineNext ? WalkRight : StayHere;
    if (r != wm::LineAccepted || line[0] == '\0') return result;
    const win::WindowRef ref(v);
    const char* place = files::changeDirectory(line);
    if (!place) {
        s->flags |= ViewerBusy;
        place = files::currentDirectory();
        if (!viewerAlive(ref)) return result;
        s->flags &= static_cast<uint16_t>(~ViewerBusy);
    }
    char full[PathBytes];
    const size_t n = sjis::fitBytes(place, 66);  // at most 66 characters
    std::memcpy(full, place, n);
    full[n] = '\0';
    setPath(*s, full);
    removeViewerPaths(*s);
    if (rereadOrClose(v) == 0) repaintViewer(v);
    return result;
}

void drawItem(Window* bar, Control* item, bool pressed) {
    const win::Paint paint(bar);
    if (pressed) {
        wm::drawStyle(item, wm::StyleMenuHighlightFill, wm::DefaultColour);
        wm::drawStyle(item, wm::StyleMenuPressed, wm::DefaultColour);
        wm::drawStyle(item, wm::StyleMenuHighlightLabel, wm::DefaultColour);
    } else {
        wm::drawStyle(item, wm::StyleMenuFill, wm::DefaultColour);
        wm::drawStyle(item, wm::StyleMenuLabel, wm::DefaultColour);
    }
}

void runItem(Window* bar, Control* item) {
    Window* v = viewerOfBar(bar);
    if (!v || !item) return;
    const win::WindowRef ref(v);
    for (;;) {
        const BarItem* b = barItemOf(item);
        if (!b) return;
        drawItem(bar, item, true);
        const int result = b->command(bar, item);
        if (!viewerAlive(ref)) return;
        if (result != WalkLeft && result != WalkRight) {
            repaintViewer(v);
            return;
        }
        drawItem(bar, item, false);
        int next = item->index + (result == WalkLeft ? -1 : 1);
        if (next < 1) next = BarItemCount;
        if (next > BarItemCount) next = 1;
        item = win::findControlByIndex(bar, static_cast<uint16_t>(next), 1);
        for (int i = 0; i < WalkYields; ++i) tasks::yield();
    }
}

void paintBar(Window* bar, ViewerState& s) {
    if (s.viewer && s.viewer->has(win::WindowFlag::Minimised)) {
        if (!win::graphicsSuppressed())
            win::fillBox(0, 0, 32, 32, win::Colour::Face);
        win::drawIcon(0, 0, win::Icon::Directory);
        return;
    }
    if (!win::graphicsSuppressed()) wm::menuBevel(0, 0, bar->width - 1, bar->height - 1, false, 0);
    const int drive = (s.path[0] >= 'A' && s.path[0] <= 'Z') ? s.path[0] - 'A' + 1 : 0;
    char text[96];
    std::snprintf(text, sizeof text, "File Drive Mask Sort Run View Path : %12ld bytes free",
                  static_cast<long>(files::freeSpace(drive)));
    win::setTextColour(win::colourRole(win::RoleMenuText));
    win::writeText(1, 0, text);
}

}  // namespace

int createMenuBarItems(Window* bar) {
    for (int i = 0; i < BarItemCount; ++i) {
        Control* c = win::createControl(bar, BarItems[i].x, BarItemY, BarItems[i].width, BarItemHeight);
        if (!c) return -1;
        c->key = BarItems[i].accelerator;
        c->label = BarItems[i].label;
    }
    return 0;
}

win::Reply menuBarHandler(Window* bar, const win::Message& message) {
    ViewerState* s = stateOf(bar);
    if (!s) return win::Reply::None;
    switch (message.code) {
    case Msg::Paint: paintBar(bar, *s); return win::Reply::None;
    case Msg::Key:
        if (message.key == NoKey) return win::Reply::None;
        runItem(bar, win::findControlByKey(bar, scanOf(message.key), 1));
        return win::Reply::None;
    case Msg::Pointer: {
        if (!(message.buttons & mouse::ButtonLeft)) return win::Reply::None;
        Control* c = win::controlAtPoint(bar, message.x, message.y);
        if (c && c->index != 0) runItem(bar, c);
        return win::Reply::None;
    }
    case Msg::DragQuery:
    case Msg::Drop:
    case Msg::Resized:
    case Msg::Moved: return win::Reply::None;
    default: return s->viewer ? win::send(s->viewer, message) : win::Reply::None;
    }
}

}  // namespace kob::viewer
