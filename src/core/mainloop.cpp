// The main event loop: one key message to the front window and one pointer message to the window
// under the pointer on every pass (and the wheel's cursor keys), activation and cycling, and the drag loop.
#include "core/mainloop.h"

#include <optional>

#include "window/input.h"
#include "core/services.h"
#include "core/session.h"
#include "platform/machine/tasks.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "window/hittest.h"
#include "window/hooks.h"
#include "window/messages.h"
#include "window/repaint.h"
#include "window/target.h"
#include "wm/wait.h"

namespace kob::core {

using win::Msg;
using win::Window;
using win::WindowFlag;

namespace {

bool endRequested = false;

Window* frontWindow() { return win::frontChild(win::desktop()); }

// Sends a key or pointer message with the input state and runs the drag sequence when the window asks
// for one.
void dispatch(Window* window, Msg code) {
    win::setTarget(window, win::TargetMode::Client);
    if (win::send(window, win::inputMessage(code)) == win::Reply::StartDrag) dragSequence();
}

// Delivers the input state's key to the front window as the key phase does.
void deliverKey() {
    win::InputState& in = win::input();
    do {
        in.keyRedispatch = 0;
        Window* w = frontWindow();
        if (!w) return;
        in.currentCode = win::keyMessage(w, in.key);
        // Another task may destroy the window during the yield.
        const win::WindowRef ref(w);
        tasks::yield();
        w = ref.get();
        if (!w) return;
        if (in.key != NoKey && scanOf(in.key) == ScanEsc) {
            const bool shift = (in.shift & ShiftShift) != 0;
            const bool ctrl = (in.shift & ShiftCtrl) != 0;
            if (shift && ctrl) {
                if (desktopServices().openWindowMap) desktopServices().openWindowMap();
            } else if (shift) {
                if (needsActivation(nullptr) == 1) activation(nullptr, ActivateHow::Cycle);
            } else if (ctrl) {
                if (desktopServices().openTaskList) desktopServices().openTaskList();
            } else {
                win::setTarget(w, win::TargetMode::Client);
                win::send(w, win::inputMessage(in.currentCode));
            }
        } else {
            dispatch(w, in.currentCode);
        }
    } while (in.keyRedispatch);
}

void keyPhase() {
    win::InputState& in = win::input();
    in.key = kbd::readKey(kbd::ReadMode::Word);
    in.shift = kbd::shiftState();
    deliverKey();
}

void pointerPhase() {
    win::InputState& in = win::input();
    in.key = NoKey;
    win::readPointer();
    do {
        in.pointerRedispatch = 0;
        Window* w = win::windowAtPoint(in.pointerX, in.pointerY);
        in.currentCode = win::hitMessage(win::hitTest(w, in.pointerX, in.pointerY));
        // Another task may destroy the window during a yield (here and in needsActivation).
        const win::WindowRef ref(w);
        tasks::yield();
        if (!w || (w = ref.get())) {
            if (in.buttons != 0 && needsActivation(w) == 1)
                activation(ref.get(), ActivateHow::Window);
            else if (!w || (w = ref.get()))
                dispatch(w, in.currentCode);
        }
        in.buttons = 0;
    } while (in.pointerRedispatch);
}

// The wheel turned over the front viewer's file list is a cursor key for each notch, with the shift state
// held, as if typed: the list moves exactly as with the keys. Anywhere else it does nothing: keys reach
// only the front window (a window behind it is drawn only by the repaint), and in other windows the
// cursor keys do more than scroll.
void wheelPhase() {
    const mouse::Wheel turned = mouse::takeWheel();
    if (turned.x == 0 && turned.y == 0) return;
    win::InputState& in = win::input();
    Window* under = win::windowAtPoint(in.pointerX, in.pointerY);
    if (!under || under->type != win::WindowType::FileList) return;
    const win::WindowRef viewer(win::topLevelOf(under));
    if (!viewer.get() || viewer.get() != frontWindow()) return;
    const struct {
        int notches;
        Scan positive, negative;
    } axes[] = {{turned.y, ScanUp, ScanDown}, {turned.x, ScanRight, ScanLeft}};
    for (const auto& axis : axes) {
        const Scan scan = axis.notches > 0 ? axis.positive : axis.negative;
        for (int i = 0; i < (axis.notches > 0 ? axis.notches : -axis.notches); ++i) {
            // A notch before may have closed the viewer or put another window in front.
            if (!viewer.get() || viewer.get() != frontWindow()) break;
            in.shift = kbd::shiftState();
            in.key = keyWordFor(scan, in.shift);
            deliverKey();
        }
    }
    in.key = NoKey;
}

// Sends the front window to the back until a visible one is in front.
void cycle() {
    Window* front = frontWindow();
    if (!front) return;
    bool metHidden = front->has(WindowFlag::Hidden);
    win::sendToBack(front);
    // Bounded by the number of windows, so a desktop of hidden windows cannot loop for ever.
    for (int guard = win::topLevelCount(); guard > 0; --guard) {
        Window* now = frontWindow();
        if (!now || !now->has(WindowFlag::Hidden)) break;
        metHidden = true;
        win::sendToBack(now);
    }
    Window* now = frontWindow();
    if (metHidden && now) {
        win::setTarget(now, win::TargetMode::FrameColumns);
        win::frameRepaint(now);
    }
}

}  // namespace

void requestEnd() { endRequested = true; }
bool endIsRequested() { return endRequested; }

int needsActivation(Window* window) {
    Window* front = frontWindow();
    if (front && front->has(WindowFlag::Modal)) return 0;
    if (!window) return 1;
    if (window == win::desktop() || window == win::screenRecord() || window->has(WindowFlag::Hidden)) {
        tasks::yield();
        return 0;
    }
    Window* top = win::topLevelOf(window);
    if (!top) return 0;
    return top != front ? 1 : 0;
}

void activation(Window* window, ActivateHow how) {
    if (window) {
        if (window->has(WindowFlag::Hidden)) return;
        win::bringToFront(window);
    } else if (how == ActivateHow::Cycle) {
        cycle();
        window = frontWindow();
    }
    win::InputState& in = win::input();
    in.buttons = 0;
    in.key = NoKey;
    if (!window) return;
    win::setTarget(window, win::TargetMode::Client);
    win::send(window, Msg::BroughtToFront);
}

void setAcceptCursor() { win::setCursorIfChanged(win::CursorKind::Accept); }

std::optional<win::Reply> dragLoop() {
    win::InputState& in = win::input();
    win::DragState& d = win::drag();
    if (!d.source || in.dragging) return std::nullopt;
    const uint8_t* remembered = win::currentCursorShape();
    in.dragging = true;
    // Any window may be destroyed while the loop yields or sends: only references are kept across.
    const win::WindowRef source(d.source);
    win::WindowRef previousTarget(win::screenRecord()), target;
    win::Control* previousControl = nullptr;
    std::optional<win::Reply> reply;
    auto ask = [&]() {
        reply = win::send(target.get(), Msg::DragQuery);
        if (reply == win::Reply::None) win::setCursorIfChanged(win::CursorKind::Refuse);
    };
    for (;;) {
        const mouse::State st = mouse::read();
        d.x = static_cast<int16_t>(st.x);
        d.y = static_cast<int16_t>(st.y);
        d.buttons = static_cast<uint16_t>(st.buttons);
        if (d.buttons == 0) break;
        d.source = source.get();
        d.target = win::windowAtPoint(d.x, d.y);
        d.targetControl = win::controlAtPoint(d.target, d.x, d.y);
        target = win::WindowRef(d.target);
        ask();
        if (target != previousTarget || d.targetControl != previousControl) {
            if (target != previousTarget) win::send(previousTarget.get(), Msg::DragLeave);
            ask();
            previousTarget = target;
            previousControl = d.targetControl;
        }
        // Waits for the pointer to change instead of spinning; the headless machine delivers its
        // scripted motion here. Keys typed meanwhile are dropped, or they would stop the delivery.
        wm::idlePass();
    }
    in.dragging = false;
    d.source = source.get();
    d.target = target.get();
    if (remembered) win::setCursorShape(0, 0, remembered);
    in.pointerX = d.x;
    in.pointerY = d.y;
    return reply;
}

void dragSequence() {
    const std::optional<win::Reply> reply = dragLoop();
    win::setCursor(win::CursorKind::Normal);
    if (reply == win::Reply::Accept) {
        win::DragState& d = win::drag();
        d.dropButtons = win::input().buttons;
        win::send(d.target, Msg::Drop);  // the drag loop left a live window or null here
    }
}

void mainLoop() {
    if (Window* front = frontWindow()) {
        win::setTarget(front, win::TargetMode::Client);
        win::send(front, Msg::Activate);
    }
    for (;;) {
        keyPhase();
        pointerPhase();
        wheelPhase();
        // The host window closed goes at once; the last window closed by the user may still say that the
        // desktop file could not be saved.
        if (endRequested) endShell(ExitEnd, "", true);
        if (win::topLevelCount() <= win::fixedWindowCount()) endShellByUser(ExitEnd);
    }
}

}  // namespace kob::core
