// The About panel: the product line, the credits, the free memory and the current drive's free space.
#include <algorithm>
#include <cstdio>

#include "files/doslayer.h"
#include "viewer/viewer.h"
#include "window/paint.h"
#include "window/pictures.h"
#include "window/textout.h"
#include "window/window.h"
#include "wm/dialog.h"

namespace kob::viewer {

using win::Msg;
using win::Window;

namespace {

constexpr int32_t PanelWidth = 320, PanelHeight = 256;
constexpr int32_t OkY = 224;
constexpr int PanelBorder = 3;

// Taken when the panel opens; one panel at a time (it is modal).
struct AboutFigures {
    char memory[32];
    char drive[16];
    char disk[32];
} g_figures;

win::Reply aboutHandler(Window* panel, const win::Message& message) {
    if (message.code == Msg::Paint) {
        win::setTextColour(win::Colour::Text);
        win::drawIcon(2, 16, win::Icon::Directory);
        win::writeText(7, 1, "Kobenu ver 0.52");
        win::writeText(11, 2, "written anew for Linux hosts");
        win::writeText(5, 4, "    /// Special thanks ///");
        win::writeText(5, 5, "           GLIO.LIB");
        win::writeText(5, 6, " and Kob's own LIO graphics layer");
        win::writeText(5, 8, "/// Memory ///");
        win::writeText(14, 9, g_figures.memory);
        win::writeText(5, 11, "/// Disk ");
        win::writeText(14, 11, g_figures.drive);
        win::writeText(14, 12, g_figures.disk);
    }
    return wm::dialogHandler(panel, message);
}

}  // namespace

void showAbout() {
    Window* desk = win::desktop();
    if (!desk) return;
    const uint64_t free = heap::freeBytes();
    std::snprintf(g_figures.memory, sizeof g_figures.memory, "%ld bytes free",
                  static_cast<long>(std::min<uint64_t>(free, INT32_MAX)));
    const int drive = files::currentDrive();
    std::snprintf(g_figures.drive, sizeof g_figures.drive, "%c: ///", 'A' + drive);
    std::snprintf(g_figures.disk, sizeof g_figures.disk, "%ld bytes free",
                  static_cast<long>(files::freeSpace(drive + 1)));

    const int32_t x = win::ScreenWidth / 2 - PanelWidth / 2 + desk->scrollX;
    const int32_t y = win::ScreenHeight / 2 - PanelHeight / 2 + desk->scrollY;
    Window* panel = win::createWindow(desk, {.x = x,
                                             .y = y,
                                             .width = PanelWidth,
                                             .height = PanelHeight,
                                             .border = PanelBorder,
                                             .foreColour = win::paletteOf(win::Colour::Highlight),
                                             .backColour = win::paletteOf(win::Colour::Face),
                                             .grid = win::GridCells,
                                             .flags = win::WindowFlag::Decorated,
                                             .title = "",
                                             .frameStyle = win::FrameStyle::ThinFrame});
    if (!panel) return;
    win::setHandler(panel, aboutHandler);
    // The dialog kit's OK button, centred; it is 64 wide, as every OK button of the shell.
    Window* ok = wm::createButton(panel, PanelWidth / 2 - wm::DialogButtonWidth / 2, OkY, win::WindowType::OkButton);
    if (!ok) {
        win::destroyWindow(panel);
        return;
    }
    panel->focus = ok;
    win::bringToFront(panel);
    wm::modalLoop(panel);
}

}  // namespace kob::viewer
