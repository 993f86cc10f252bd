// The accessory window shared by the memory window and the clock.
#include "accessories/accessorywindow.h"

#include <algorithm>

#include "accessories/clock.h"
#include "accessories/memory.h"
#include "core/apps.h"
#include "core/desktopfile.h"
#include "window/input.h"
#include "platform/machine/graphics.h"
#include "window/repaint.h"
#include "window/target.h"
#include "wm/defaulthandler.h"

namespace kob::acc {

using win::Msg;
using win::Window;
using win::WindowFlag;

namespace {

// A record may carry only the state flags; the frame is always decorated, and a damaged record must
// not make an accessory modal.
constexpr win::WindowFlag RecordFlagMask =
    WindowFlag::Hidden | WindowFlag::Minimised | WindowFlag::Maximised | WindowFlag::SmallPicture
        | WindowFlag::SmallPictureAlt;


}  // namespace

Window* makeAccessoryWindow(const AccessoryLook& look, const uint8_t* record) {
    Window* desk = win::desktop();
    if (!desk) return nullptr;
    int32_t x = desk->scrollX + look.x, y = desk->scrollY + look.y;
    int32_t width = look.width, height = look.height;
    win::WindowFlag flags = WindowFlag::Decorated;
    if (record) {
        const core::CommonPart saved = core::readCommonPart(record);
        x = saved.x;
        y = saved.y;
        // Sizes stay within what the window system itself would allow.
        width = std::clamp<int32_t>(saved.width, AccessoryMinimumSize, gfx::ScreenWidth);
        height = std::clamp<int32_t>(saved.height, AccessoryMinimumSize, gfx::ScreenHeight);
        flags = (saved.flags & RecordFlagMask) | WindowFlag::Decorated;
    }
    Window* w = win::createWindow(desk, {.x = x, .y = y, .width = width, .height = height,
                                         .foreColour = AccessoryForeColour, .backColour = AccessoryBackColour,
                                         .grid = AccessoryGrid, .flags = flags, .title = look.title,
                                         .frameStyle = AccessoryFrameStyle});
    if (!w) return nullptr;
    w->type = w->client->type = look.type;
    w->timerMode = win::TimerPeriodic;
    w->timerInterval = look.interval;
    w->timerElapsed = 0;
    win::setMinimum(w, AccessoryMinimumSize, AccessoryMinimumSize);
    win::setHandler(w, look.handler);
    // The record's buffer is the caller's; the common part only reads it when loading.
    if (record) core::commonPart(w, const_cast<uint8_t*>(record), core::RecordLoad);
    return w;
}

bool accessoryFrameMessage(Window* window, Msg code, uint16_t& reply) {
    switch (code) {
    case Msg::ResizeTopLeft:
    case Msg::ResizeBottomLeft:
    case Msg::ResizeTopRight:
    case Msg::ResizeBottomRight:
    case Msg::MoveArea:
    case Msg::SystemMenu:
    case Msg::MinimiseButton: reply = wm::defaultHandler(window, code); return true;
    case Msg::Key:
        if (scanOf(win::input().key) != ScanEsc) return false;
        reply = wm::defaultHandler(window, Msg::SystemMenu);
        return true;
    default: return false;
    }
}

void paintNewAccessory(Window* window) {
    win::setTarget(win::desktop(), win::TargetMode::Client);
    // The window it came in front of shows inactive from now on.
    if (window->next && !win::isClientRecord(window->next)) win::frameRepaint(window->next);
    win::fullRepaint(window);
}

}  // namespace kob::acc
