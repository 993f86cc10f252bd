// The memory window.
#include "accessories/memory.h"

#include <cstdio>

#include "accessories/accessorywindow.h"
#include "core/apps.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"

namespace kob::acc {

using win::Msg;
using win::Window;
using win::WindowFlag;
using win::WindowType;

namespace {

// The value the window shows, so that a tick repaints only on a change.
struct MemoryState {
    static constexpr win::WindowType Type = WindowType::Memory;
    int32_t shown = 0;
};

const AccessoryLook MemoryLook = {WindowType::Memory, MemoryTitle, MemoryX, MemoryY, MemoryWidth,
                                  MemoryHeight, MemoryInterval, memoryHandler};

void paint(Window* w) {
    char line[48];
    std::snprintf(line, sizeof line, MemoryFormat, static_cast<long>(shownFreeMemory(w)));
    win::setTextColour(w->foreColour);
    win::writeText(0, 0, line);
}

void tick(Window* w) {
    if (w->has(WindowFlag::Minimised)) return;
    const int32_t now = freeMemory();
    if (now == shownFreeMemory(w)) return;
    win::stateOf<MemoryState>(w)->shown = now;
    const win::Paint paint(w);
    win::fullRepaint(w);
}

}  // namespace

int32_t freeMemory() {
    const uint64_t free = heap::freeBytes();
    return free > INT32_MAX ? INT32_MAX : static_cast<int32_t>(free);
}

int32_t shownFreeMemory(const Window* w) {
    const MemoryState* s = win::stateOf<MemoryState>(w);
    return s ? s->shown : 0;
}

Window* makeMemoryWindow(const uint8_t* record) {
    Window* w = makeAccessoryWindow(MemoryLook, record);
    if (!w) return nullptr;
    auto* s = win::allocateRecord<MemoryState>();
    if (!s) {
        win::destroyWindow(w);
        return nullptr;
    }
    win::adoptState(w, s);
    s->shown = freeMemory();
    return w;
}

int openMemoryWindow(const uint8_t* record) { return makeMemoryWindow(record) ? 0 : -1; }

win::Reply memoryHandler(Window* w, const win::Message& message) {
    win::Reply reply = win::Reply::None;
    if (accessoryFrameMessage(w, message, reply)) return reply;
    switch (message.code) {
    case Msg::Paint: paint(w); break;
    case Msg::Timer: tick(w); break;
    case Msg::OpenAnother:
        if (Window* another = makeMemoryWindow(nullptr)) paintNewAccessory(another);
        break;
    case Msg::Close: win::destroyWindow(w); break;
    default: break;
    }
    return win::Reply::None;
}

}  // namespace kob::acc
