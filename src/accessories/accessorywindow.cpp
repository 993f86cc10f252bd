// The accessory window shared by the memory window and the clock.
#include "accessories/accessorywindow.h"

#include <algorithm>

#include "core/desktopfile.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/target.h"
#include "wm/defaulthandler.h"

namespace kob::acc {

using win::Msg;
using win::Window;
using win::WindowFlag;

Window* makeAccessoryWindow(const AccessoryLook& look, const uint8_t* record) {
    Window* desk = win::desktop();
    if (!desk) return nullptr;
    const auto [x, y, width, height, flags] =
        record ? core::recordedPlace(record, AccessoryMinimumSize, AccessoryMinimumSize)
               : core::WindowPlace{desk->scrollX + look.x, desk->scrollY + look.y, look.width, look.height};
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

bool accessoryFrameMessage(Window* window, const win::Message& message, win::Reply& reply) {
    if (wm::isFrameMessage(message.code)) {
        reply = wm::defaultHandler(window, message);
        return true;
    }
    if (message.code != Msg::Key || scanOf(message.key) != ScanEsc) return false;
    reply = wm::defaultHandler(window, message.as(Msg::SystemMenu));
    return true;
}

void paintNewAccessory(Window* window) {
    const win::Paint paint(win::desktop());
    // The window it came in front of shows inactive from now on.
    if (window->next && !win::isClientRecord(window->next)) win::frameRepaint(window->next);
    win::fullRepaint(window);
}

}  // namespace kob::acc
