// What the memory window and the clock have in common: the window they live in (made from a desktop
// record or at a default place), the frame messages they hand to the window manager, and their
// registration in the applications table.
#pragma once
#include <cstdint>

#include "window/colours.h"
#include "window/window.h"

namespace kob::acc {

constexpr int32_t AccessoryMinimumSize = 16;
constexpr uint8_t AccessoryGrid = win::GridCellsKeepText | win::GridCells;  // whole text cells
constexpr win::FrameStyle AccessoryFrameStyle = win::FrameStyle::Movable | win::FrameStyle::MinimiseBox
    | win::FrameStyle::OpenItem;
constexpr int AccessoryForeColour = win::paletteOf(win::Colour::AccessoryText);
constexpr int AccessoryBackColour = win::paletteOf(win::Colour::AccessoryFace);

struct AccessoryLook {
    win::WindowType type;
    const char* title;
    int32_t x, y;            // default place, relative to the desktop's scroll origin
    int32_t width, height;   // default size
    uint32_t interval;       // timer period in hundredths of a second
    win::WindowProc handler;
};

// With a record: the window at the record's place, size and flags, then the record's common part
// loaded into it. Without: at the default place with the decorated flag only. The timer is on. Null
// when the window cannot be made.
win::Window* makeAccessoryWindow(const AccessoryLook& look, const uint8_t* record);

// The frame and system-menu messages (the Resize* corners, MoveArea, SystemMenu, MinimiseButton) and ESC
// (as SystemMenu) go to the default window handler: true and its reply in `reply`. False for every other message.
bool accessoryFrameMessage(win::Window* window, const win::Message& message, win::Reply& reply);

// Paints a window just made by Open: it is the front window of the desktop.
void paintNewAccessory(win::Window* window);

}  // namespace kob::acc
