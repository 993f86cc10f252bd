// The viewer window: opening (from a desktop record, from "fw DIR" or by default), the seven children and
// their layout, the viewer handler (activation re-check, resize, Open, About, Close), the error box then
// close, repainting, and refreshing every viewer. The handlers of the children live in their own files.
#pragma once
#include <cstdint>

#include "viewer/state.h"
#include "window/colours.h"
#include "window/messages.h"
#include "window/window.h"

namespace kob::viewer {

constexpr int32_t DefaultWidth = 408;
constexpr int32_t DefaultHeight = 240;
constexpr int32_t DefaultOffsetX = 8, DefaultOffsetY = 32;
constexpr win::FrameStyle ViewerFrameStyle = win::FrameStyle::Resizable | win::FrameStyle::Movable |
                                             win::FrameStyle::MinimiseBox | win::FrameStyle::MaximiseBox |
                                             win::FrameStyle::OpenItem | win::FrameStyle::AboutItem;  // 0x6F
constexpr int ViewerForeColour = win::paletteOf(win::Colour::ViewerFrame);
constexpr int ViewerBackColour = win::paletteOf(win::Colour::Face);
constexpr int ListBackColour = win::paletteOf(win::Colour::Face);

enum OpenResult : int { OpenOk = 0, OpenFailed = -1, OpenReadFailed = -2, OpenPathFailed = -3 };

// (record or null, argc, argv): the open operation of the applications table.
int openViewer(uint8_t* record, int argc, char** argv);
// The same, giving the new window (null on failure) and the result.
win::Window* openViewerWindow(uint8_t* record, int argc, char** argv, int* result);
win::Reply viewerHandler(win::Window* viewer, const win::Message& message);

// The viewer state of a viewer or of any of its children; null for other windows.
ViewerState* stateOf(win::Window* window);
bool isViewer(const win::Window* window);
int viewerCount();

// Message 90: nothing when fewer than two viewers exist, else the viewer and its entries go away.
void closeViewer(win::Window* viewer);
// Takes the viewer down with its entries and state whatever the number of viewers.
void destroyViewer(win::Window* viewer);
// The alert box with the text, then close; true when the viewer still exists afterwards.
bool errorBoxThenClose(win::Window* viewer, const char* text);
// True while the referenced window is still a viewer (it may have been closed meanwhile).
inline bool viewerAlive(const win::WindowRef& ref) { return isViewer(ref.get()); }

// The children at their places for the viewer's client size (after a resize), and the cells again.
void layoutChildren(win::Window* viewer);
// Repaints the whole viewer with its children where it shows.
void repaintViewer(win::Window* viewer);
// Reads the list again after the path or masks changed (the paths of the viewer are first taken out of
// the marked list): 0, or -1 after "Cannot get fileinfo." (the viewer is then closed when it can be).
int rereadOrClose(win::Window* viewer);

// Every viewer: unmark all, its marked count and bytes 0 (after a program run; the marked list is emptied
// by the caller).
void unmarkAllViewers();
// Clears the marked list, reads every viewer again keeping its cursor number and scroll offsets where
// that entry still exists, closes those that cannot be read, and repaints them.
void refreshAllViewers();

// The record operation of the applications table (RecordSave writes the window into the record).
void recordOperation(win::Window* window, uint8_t* record, int direction);
// Fills a record from the viewer for a copy of it ("duplicate").
void fillRecordFromViewer(win::Window* viewer, uint8_t* record);

constexpr int ViewerRecordBytes = 248;
enum ViewerRecordField : int {
    RecordPath = 24,
    RecordMasks = 104,
    RecordCursor = 234,
    RecordScrollX = 236,
    RecordScrollY = 238,
    RecordSortKey = 240,
    RecordMaskChoice = 242,
    RecordViewStyle = 244,
    RecordMaskCount = 246,
};

// Children's handlers (views.cpp, keys.cpp, menubar.cpp).
win::Reply fileListHandler(win::Window* list, const win::Message& message);
win::Reply statusLineHandler(win::Window* status, const win::Message& message);
win::Reply cornerBoxHandler(win::Window* corner, const win::Message& message);
win::Reply pageButtonHandler(win::Window* button, const win::Message& message);
win::Reply menuBarHandler(win::Window* bar, const win::Message& message);
// The menu bar's seven items (controls of the bar): 0, or -1 when one could not be made.
int createMenuBarItems(win::Window* bar);
// Keyboard commands of the viewer (Msg::Key).
void viewerKey(win::Window* viewer, const win::Message& message);
// The About panel.
void showAbout();

}  // namespace kob::viewer
