// Message sending: one direct call to the handler; broadcast to the desktop and the top-level windows.
#include <vector>

#include "window/messages.h"
#include "window/window.h"

namespace kob::win {

Reply nullHandler(Window*, const Message&) { return Reply::None; }
Reply nullControlHandler(Control*, const Message&) { return Reply::None; }

Reply send(Window* window, const Message& message) {
    if (!window || !window->handler) return Reply::None;
    return window->handler(window, message);
}

Reply send(Window* window, Msg code) { return send(window, plain(code)); }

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
