// Message sending: one direct call to the handler; broadcast to the desktop and the top-level windows.
#include <vector>

#include "window/messages.h"
#include "window/window.h"

namespace kob::win {

uint16_t nullHandler(Window*, Msg) { return 0; }
uint16_t nullControlHandler(Control*, Msg) { return 0; }

uint16_t send(Window* window, Msg code) {
    if (!window || !window->handler) return 0;
    return window->handler(window, code);
}

void broadcast(Msg code) {
    Window* top = desktop();
    if (!top || !top->client) return;
    send(top, code);
    // Back to front, as the windows stand after the desktop's call: a handler may destroy its own
    // window or any other, so each is looked up again before its call.
    Window* const head = top->client;
    std::vector<WindowRef> windows;
    for (Window* w = head->prev; w && w != head && w->id != DesktopId; w = w->prev) windows.emplace_back(w);
    for (const WindowRef& ref : windows) send(ref.get(), code);
}

}  // namespace kob::win
