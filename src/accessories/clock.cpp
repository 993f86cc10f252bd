// The clock.
#include "accessories/clock.h"

#include <cstdio>

#include "accessories/accessorywindow.h"
#include "core/apps.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/services.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"

namespace kob::acc {

using win::Msg;
using win::Window;
using win::WindowFlag;
using win::WindowType;

namespace {

const AccessoryLook ClockLook = {WindowType::Clock, ClockTitle, ClockX, ClockY, ClockWidth,
                                 ClockHeight, ClockInterval, clockHandler};

ClockTime* timeRecord(Window* w) { return win::stateOf<ClockTime>(w); }

void store(ClockTime& t, const clock::TimeOfDay& now) {
    t.minute = static_cast<uint8_t>(now.minute);
    t.hour = static_cast<uint8_t>(now.hour);
    t.hundredths = static_cast<uint8_t>(now.hundredths);
    t.second = static_cast<uint8_t>(now.second);
}

void paint(Window* w) {
    const ClockTime* t = timeRecord(w);
    if (!t) return;
    char line[32];
    std::snprintf(line, sizeof line, ClockFormat, t->hour, t->minute, t->second);
    win::setTextColour(w->foreColour);
    win::writeText(0, 0, line);
    if (w->backColour == -1 || win::graphicsSuppressed()) return;
    // One pixel beyond the client on both sides; the view keeps it inside.
    const win::HiddenPointer hidden;
    win::fillBox(0, 0, w->width, w->height, w->backColour);
}

void tick(Window* w) {
    ClockTime* t = timeRecord(w);
    if (!t || w->has(WindowFlag::Minimised)) return;
    const clock::TimeOfDay now = clock::timeOfDay();
    if (now.second == t->second && t->hundredths <= LateHundredths) return;
    // A late reading is taken again within its second, but the text on screen stays the same: a repaint
    // then would only redraw it on every pass of the main loop for the rest of the second.
    const bool textChanges = now.second != t->second || now.minute != t->minute || now.hour != t->hour;
    store(*t, now);
    if (!textChanges) return;
    const win::Paint paint(w);
    if (win::frontChild(win::desktop()) == w) {
        win::fullRepaint(w);
        return;
    }
    const int16_t back = w->backColour;
    w->backColour = w->client->backColour = -1;
    win::fullRepaint(w);
    w->backColour = w->client->backColour = back;
}

void closeClock(Window* w) { win::destroyWindow(w); }

}  // namespace

Window* makeClock(const uint8_t* record) {
    Window* w = makeAccessoryWindow(ClockLook, record);
    if (!w) return nullptr;
    auto* t = win::allocateRecord<ClockTime>();
    if (!t) {
        win::destroyWindow(w);
        return nullptr;
    }
    store(*t, clock::timeOfDay());
    win::adoptState(w, t);
    return w;
}

int openClock(const uint8_t* record) { return makeClock(record) ? 0 : -1; }

const ClockTime* clockTime(const Window* w) {
    return win::stateOf<ClockTime>(w);
}

win::Reply clockHandler(Window* w, const win::Message& message) {
    win::Reply reply = win::Reply::None;
    if (accessoryFrameMessage(w, message, reply)) return reply;
    switch (message.code) {
    case Msg::Paint: paint(w); break;
    case Msg::Idle:
    case Msg::Timer: tick(w); break;
    case Msg::OpenAnother:
        if (Window* another = makeClock(nullptr)) paintNewAccessory(another);
        break;
    case Msg::Close: closeClock(w); break;
    default: break;
    }
    return win::Reply::None;
}

}  // namespace kob::acc
