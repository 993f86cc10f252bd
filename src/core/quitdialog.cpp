// The quit dialog: three menu items in a row, run by the pop-up menu engine.
#include "core/quitdialog.h"

#include "core/session.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/dialog.h"
#include "wm/menu.h"

namespace kob::core {

using win::Window;

namespace {

struct ItemLook {
    const char* label;
    int32_t x, width;
    char letter;
};

constexpr int32_t ItemY = 16;
constexpr ItemLook Items[] = {
    {"Y:end", 40, 42, 'Y'},
    {"Q:change", 96, 66, 'Q'},
    {"C:cancel", 176, 66, 'C'},
};

// The desktop file saved, or an alert saying it could not be.
[[noreturn]] void endWith(int code) { core::endShellByUser(code); }

// Centred on the screen, then snapped to whole text cells so the labels sit on their items.
void centre(Window* w) {
    wm::centreOnScreen(w);
    win::alignToGrid(w->grid, w->x, w->y, w->width, w->height);
    const win::Point o = win::absoluteOrigin(w);
    win::frameOperation(w, win::FrameCompute, o.x, o.y);
}

}  // namespace

void quitDialog() {
    Window* menu = win::createWindow(win::desktop(), {.x = 0, .y = 0, .width = QuitDialogWidth,
                                                      .height = QuitDialogHeight, .border = QuitDialogBorder,
                                                      .foreColour = QuitDialogForeColour,
                                                      .backColour = win::colourRole(win::RoleMenuFace),
                                                      .grid = win::GridCells});
    if (!menu) endWith(core::ExitEnd);
    centre(menu);
    for (const ItemLook& look : Items) {
        win::Control* item = win::createControl(menu, look.x, ItemY, look.width, wm::MenuItemHeight);
        if (!item) endWith(core::ExitEnd);
        item->key = look.letter;
        item->label = look.label;
        item->controlFlags = wm::ItemLabel;
    }
    wm::drawMenu(menu);
    switch (wm::runMenu(menu, wm::MenuHorizontal, 0)) {
    case QuitEnd: endWith(core::ExitEnd);
    case QuitChange: endWith(core::ExitChange);
    default: wm::closeMenu(menu); break;
    }
}

}  // namespace kob::core
