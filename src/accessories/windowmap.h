// The Window Map: the desktop made three screens wide and three high, shown in miniature. Every mapped
// window is a small bordered box scaled down from its place and size, a double rectangle marks the part
// on the screen; arrow keys scroll the view (the map stays where it is on the screen), dragging a
// miniature moves its window, a double click brings the window into view. Its desktop record carries the
// desktop's scroll origin, so a scrolled desktop comes back scrolled.
#pragma once
#include <cstddef>
#include <cstdint>

#include "window/colours.h"
#include "window/window.h"

namespace kob::acc {

constexpr char WindowMapTitle[] = "Window Map";
constexpr int32_t MapWidth = 160, MapHeight = 120;  // the default and the minimum size
constexpr uint32_t MapInterval = 200;                 // hundredths
constexpr int DesktopScreens = 3;                     // in each direction
constexpr int MiniatureColour = win::paletteOf(win::Colour::Face);
constexpr int FrontMiniatureColour = win::paletteOf(win::Colour::Highlight);
constexpr int32_t MiniatureMinimum = 2;
constexpr size_t WindowMapRecordBytes = 28;
constexpr size_t RecordScrollX = 24, RecordScrollY = 26;

// Scroll steps of the arrow keys.
constexpr int32_t StepShift = 256, StepCtrl = 16, StepPlain = 64;

struct Scale {
    int32_t x, y;
};
// Desktop size over the map's client size (integer division).
Scale mapScale(const win::Window* map);

// A window that gets a miniature: a child of the root, not hidden, and no map, no confirmation dialog
// and no window of type -1.
bool isMapped(const win::Window* window);

// (record or null): 0 when a map was made; -1 when one existed (it is brought to the front and moved to
// the pointer or the screen's centre) or when the window could not be made.
int openWindowMap(const uint8_t* record);
// The opener the main loop and the desktop call.
void openWindowMapFromDesktop();
// The desktop record operation (RecordSave stores, any other direction loads).
void windowMapRecord(win::Window* map, uint8_t* record, int direction);

// Makes the miniatures match the mapped windows, in stacking order, each at its window's client
// rectangle divided by the scale.
void rebuildMap(win::Window* map);
// The timer's check: rebuilds when the front window or the front-most mapped window's place changed.
void checkMap(win::Window* map);
// Scrolls the view by (dx, dy) within the desktop, moving the map along so it stays on the screen.
// True when the view moved.
bool scrollView(win::Window* map, int32_t dx, int32_t dy);

win::Reply windowMapHandler(win::Window* map, const win::Message& message);
win::Reply miniatureHandler(win::Window* miniature, const win::Message& message);

win::Window* windowMapWindow();
// The window a miniature stands for (its id), and the front id the map saw last.
uint16_t miniatureWindowId(const win::Window* miniature);
uint16_t mapFrontId(const win::Window* map);

}  // namespace kob::acc
