// Message sending: one direct call to the handler; broadcast to the desktop and the top-level windows.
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
    // Back to front; the next step is taken before the call so that a handler may destroy its window.
    Window* const head = top->client;
    for (Window* w = head->prev; w && w != head && w->id != DesktopId;) {
        Window* const before = w->prev;
        send(w, code);
        w = before;
    }
}

}  // namespace kob::win
