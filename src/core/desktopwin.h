// The desktop window's handler: double clicks open the Task List (left) and the Window Map (right),
// directories dragged from a viewer's file list are accepted and open as minimised viewers at the drop
// point, and a change of colours takes the root-window colour role.
#pragma once
#include <cstdint>

#include "window/messages.h"

namespace kob::win {
struct Window;
struct Control;
}  // namespace kob::win

namespace kob::core {

// Installed on the desktop at start-up.
win::Reply desktopHandler(win::Window* window, const win::Message& message);

// What the desktop needs to know about a viewer's file list (window type 5) and its entries; the viewer's
// part of the desktop services (services.h). Every hook gets the list window and one of its entry controls.
struct FileListHooks {
    bool (*isDirectory)(win::Window* list, win::Control* item);        // attribute bit 0x10
    void (*mark)(win::Window* list, win::Control* item);
    bool (*isMarkedDirectory)(win::Window* list, win::Control* item);  // false for non-entry controls
    // Opens a viewer filled from the list's viewer, for the item's directory (the viewer's path + separator
    // + name), at and restoring to (x, y) on the desktop; the new window or null.
    win::Window* (*openDirectory)(win::Window* list, win::Control* item, int32_t x, int32_t y);
    void (*unmarkAll)(win::Window* list);
    // The entry's size in bytes and its name (relative to the current directory); optional, used by the
    // windows that take dropped files (the colour settings).
    uint32_t (*entrySize)(win::Window* list, win::Control* item) = nullptr;
    const char* (*entryName)(win::Window* list, win::Control* item) = nullptr;
};

// The step between the pictures of the viewers opened by one drop.
constexpr int32_t DropPictureStep = 32;

}  // namespace kob::core
