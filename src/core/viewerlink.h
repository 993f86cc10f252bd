// The meeting point of the directory viewer and the file operations, two applications that may not
// include each other: the viewer registers what the file commands may see and do of a viewer window,
// and the file operations register the File menu that the viewer's menu bar opens.
#pragma once
#include <cstdint>

#include "platform/dos/search.h"
#include "window/window.h"

namespace kob::core {

constexpr unsigned EntryNameBytes = 13;

// One entry of a viewer's list as the file commands see it.
struct ListEntry {
    uint8_t attributes = 0;
    uint16_t time = 0;  // DOS packed time
    uint16_t date = 0;  // DOS packed date
    uint32_t size = 0;
    char name[EntryNameBytes] = {};
    bool marked = false;
    dos::HostId host;  // the host file it was listed as
};

// How an entry item is drawn for the file commands (the viewer picks the box style of its view).
enum class EntryLook { Working, Marked, Deleted };

// What a viewer offers; registered by the viewer application. Entry numbers count from 1 in list order.
struct ViewerLink {
    const char* (*path)(win::Window* viewer) = nullptr;            // its directory, DOS form
    uint32_t (*markedCount)(win::Window* viewer) = nullptr;
    uint32_t (*entryCount)(win::Window* viewer) = nullptr;
    bool (*entryAt)(win::Window* viewer, uint32_t k, ListEntry* entry) = nullptr;
    void (*setEntry)(win::Window* viewer, uint32_t k, const ListEntry& entry) = nullptr;  // after Attrib
    uint32_t (*cursorNumber)(win::Window* viewer) = nullptr;       // 0 when the list is empty
    void (*toggleMark)(win::Window* viewer, uint32_t k) = nullptr;  // as the space bar on entry k
    // Sets entry k's mark bit only (not counted, not in the marked list), for a dropped unmarked entry.
    void (*markOnly)(win::Window* viewer, uint32_t k) = nullptr;
    win::Window* (*menuBar)(win::Window* viewer) = nullptr;
    void (*drawEntry)(win::Window* viewer, uint32_t k, EntryLook look) = nullptr;
    void (*unmarkAll)(win::Window* viewer) = nullptr;  // marks, counts and the marked list
    void (*refreshAll)() = nullptr;                    // every viewer reads its directory again
};

void setViewerLink(const ViewerLink& link);
const ViewerLink& viewerLink();

// The File menu of a viewer's menu bar: 0 closed or a command ran, 1 left by the left arrow key, 2 by
// the right arrow key, -1 when the pop-up could not be made (or no File menu is installed).
using FileMenu = int (*)(win::Window* viewer, win::Window* menuBar, int32_t itemX);
void setFileMenu(FileMenu menu);
int openFileMenu(win::Window* viewer, win::Window* menuBar, int32_t itemX);

// A drop of entry k of a source viewer on a destination (a viewer's directory, or a directory entry of
// it joined to that path): asks, then copies (left button) or moves (right button) the source viewer's
// marked entries there, the dragged one included. Installed by the file operations; the viewer's file
// list calls it from its drop message. 0 when it ran or was cancelled, -1 when nothing is installed.
using DropHandler = int (*)(win::Window* source, uint32_t k, const char* destination, uint16_t buttons);
void setDropHandler(DropHandler handler);
int dropEntries(win::Window* source, uint32_t k, const char* destination, uint16_t buttons);

}  // namespace kob::core
