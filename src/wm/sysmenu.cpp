// The system menu: nine items with the rules that leave some out, opening upwards near the bottom of
// the visible desktop, the double-click shortcut (Restore or Close) and the actions.
#include "wm/sysmenu.h"

#include "window/input.h"
#include "window/hooks.h"
#include "platform/machine/graphics.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/target.h"
#include "wm/install.h"
#include "wm/defaulthandler.h"
#include "wm/frame.h"
#include "wm/menu.h"
#include "wm/moveresize.h"

namespace kob::wm {

using win::Msg;
using win::Window;
using win::FrameStyle;
using win::WindowFlag;

namespace {

constexpr int MenuBorderColour = 7;
constexpr kbd::ReadMode DiscardKey = kbd::ReadMode::Discard;

struct ItemText {
    char letter;
    const char* label;
};
constexpr ItemText Items[SystemItemCount] = {
    {'R', " Restore"}, {'M', " Move"}, {'S', " Size"},  {'N', " miNimize"}, {'X', " maXimize"},
    {'O', " Open"},    {'C', " Close"}, {'A', " About"}, {'Q', " Quit"},
};

void openQuitDialog() {
    if (shellServices().quitDialog) shellServices().quitDialog();
}

}  // namespace

const char* systemItemLabel(SystemItem item) { return Items[static_cast<int>(item)].label; }
char systemItemLetter(SystemItem item) { return Items[static_cast<int>(item)].letter; }

int systemMenuItems(const Window* w, SystemItem out[SystemItemCount]) {
    if (!w) return 0;
    bool in[SystemItemCount];
    for (bool& b : in) b = true;
    auto drop = [&](SystemItem item) { in[static_cast<int>(item)] = false; };
    const win::FrameStyle style = w->frameStyle;
    const bool minimised = w->has(WindowFlag::Minimised), maximised = w->has(WindowFlag::Maximised);
    if (maximised && !minimised) {
        drop(SystemItem::Move);
        drop(SystemItem::Size);
        drop(SystemItem::Maximise);
        drop(SystemItem::Open);
    }
    const bool boxes = win::has(style, FrameStyle::MinimiseBox | FrameStyle::MaximiseBox);
    if (!(boxes && (minimised || maximised))) drop(SystemItem::Restore);
    if (!win::has(style, FrameStyle::Movable)) drop(SystemItem::Move);
    if (!win::has(style, FrameStyle::Resizable) || minimised) drop(SystemItem::Size);
    if (!win::has(style, FrameStyle::MinimiseBox) || minimised) drop(SystemItem::Minimise);
    if (!win::has(style, FrameStyle::MaximiseBox) || maximised) drop(SystemItem::Maximise);
    if (!win::has(style, FrameStyle::OpenItem)) drop(SystemItem::Open);
    if (!win::has(style, FrameStyle::AboutItem)) drop(SystemItem::About);
    int count = 0;
    for (int i = 0; i < SystemItemCount; ++i)
        if (in[i]) out[count++] = static_cast<SystemItem>(i);
    return count;
}

SystemMenuEnd systemMenu(Window* w) {
    if (!w || !w->parent) return SystemMenuEnd::Failed;
    win::InputState& in = win::input();
    // Pending ESC presses would close the menu at once.
    while (kbd::readKey(kbd::ReadMode::Peek) != NoKey && scanOf(kbd::readKey(kbd::ReadMode::Peek)) == ScanEsc)
        kbd::readKey(DiscardKey);
    drawFramePart(w, win::FrameSystemBoxDown);

    SystemItem items[SystemItemCount];
    const int count = systemMenuItems(w, items);
    Window* const desk = win::desktop();
    const win::Point o = win::absoluteOrigin(w);
    // The window's client top-left in desktop coordinates.
    const int32_t x = o.x + w->x - desk->x + desk->scrollX;
    const int32_t clientTop = o.y + w->y - desk->y + desk->scrollY;
    int32_t y = clientTop;
    const int32_t visibleBottom = desk->scrollY + gfx::ScreenHeight;
    if (y + MenuItemHeight * count >= visibleBottom && clientTop > desk->scrollY + gfx::ScreenHeight / 2)
        y -= MenuItemHeight * (count + 1);

    Window* menu = win::createWindow(desk, {.x = x, .y = y, .width = SystemMenuWidth, .height = MenuItemHeight * count,
                                            .border = 1, .foreColour = MenuBorderColour,
                                            .backColour = win::colourRole(win::RoleMenuFace), .grid = win::GridCells});
    if (!menu || createMenuItems(menu, SystemItemWidth, count) != 0) {
        if (menu) closeMenu(menu);
        drawFramePart(w, win::FrameSystemBoxUp);
        return SystemMenuEnd::Failed;
    }
    for (int i = 0; i < count; ++i) {
        win::Control* c = win::findControlByIndex(menu, static_cast<uint16_t>(i + 1), 1);
        if (!c) continue;
        c->key = systemItemLetter(items[i]);
        c->label = systemItemLabel(items[i]);
        c->controlFlags = ItemLabel;
    }
    drawMenu(menu);

    // The menu waits and yields: the window or the menu may be destroyed meanwhile. What it chose goes to
    // the window with the input the menu read last, as the menu's own dispatch.
    const win::WindowRef windowRef(w), menuRef(menu);
    int chosen = -1;  // into items[], -1 none
    bool byPointer = false;
    if (mouse::doubleClickTest(in.pointerX, in.pointerY, mouse::ButtonLeft) == mouse::ClickAnswer::Double) {
        const SystemItem shortcut = insideMinimised(w) ? SystemItem::Restore : SystemItem::Close;
        items[0] = shortcut;
        chosen = 0;
        byPointer = true;
    } else {
        const int index = runMenu(menu, MenuVertical, 0);
        chosen = index - 1;
        byPointer = (in.buttons & mouse::ButtonLeft) != 0;
    }
    closeMenu(menuRef.get());
    if (!(w = windowRef.get())) return SystemMenuEnd::WindowGone;  // gone: not touched again
    drawFramePart(w, win::FrameSystemBoxUp);

    SystemMenuEnd result = SystemMenuEnd::Nothing;
    if (chosen < 0 || chosen >= count) {
        win::setTarget(w, win::TargetMode::Client);
        return result;
    }
    win::setTarget(w, win::TargetMode::Client);
    switch (items[chosen]) {
    case SystemItem::Restore:
        win::send(w, win::inputMessage(w->has(WindowFlag::Minimised) ? Msg::MinimiseButton : Msg::MaximiseButton));
        break;
    case SystemItem::Move:
        moveResizeOutline(w, win::inputMessage(Msg::MoveArea));
        result = SystemMenuEnd::Moved;
        break;
    case SystemItem::Size: {
        result = SystemMenuEnd::Sized;
        if (byPointer) {
            const win::Point wo = win::absoluteOrigin(w);
            mouse::setPosition(wo.x + w->frameX + w->frameWidth, wo.y + w->frameY + w->frameHeight);
            win::readPointer();
        }
        moveResizeOutline(w, win::inputMessage(Msg::ResizeBottomRight));
        break;
    }
    case SystemItem::Minimise: win::send(w, win::inputMessage(Msg::MinimiseButton)); break;
    case SystemItem::Maximise: win::send(w, win::inputMessage(Msg::MaximiseButton)); break;
    case SystemItem::Open: win::send(w, Msg::OpenAnother); break;
    case SystemItem::About: win::send(w, Msg::About); break;
    case SystemItem::Close:
        if (win::topLevelCount() > win::fixedWindowCount() + 1) {
            win::send(w, Msg::Close);
            return SystemMenuEnd::WindowGone;  // the window may be gone: not touched again
        }
        openQuitDialog();
        break;
    case SystemItem::Quit: openQuitDialog(); break;
    }
    if (!(w = windowRef.get())) return SystemMenuEnd::WindowGone;
    win::setTarget(w, win::TargetMode::Client);
    return result;
}

}  // namespace kob::wm
