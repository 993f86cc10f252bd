// The default window handler: frame presses become moves, resizes, button toggles and the system menu;
// and the key-message rule that lets a minimised window swallow every key but ESC.
#include "wm/defaulthandler.h"

#include "window/input.h"
#include "platform/machine/mouse.h"
#include "window/frame.h"
#include "wm/frame.h"
#include "wm/minmax.h"
#include "wm/moveresize.h"
#include "wm/sysmenu.h"
#include "wm/wait.h"

namespace kob::wm {

using win::Msg;
using win::Window;
using win::FrameStyle;
using win::WindowFlag;

namespace {

// Frame messages act only on a press or a keystroke; the main loop sends the hit-test code on every pass.
bool armed() {
    const win::InputState& in = win::input();
    return (in.buttons & mouse::ButtonLeft) != 0 || in.key != NoKey;
}

bool escWaiting() {
    const win::InputState& in = win::input();
    return in.key != NoKey && scanOf(in.key) == ScanEsc;
}

bool isCorner(Msg code) {
    return code == Msg::ResizeTopLeft || code == Msg::ResizeBottomLeft || code == Msg::ResizeTopRight ||
           code == Msg::ResizeBottomRight;
}

void act(Window* w, Msg code) {
    if (isCorner(code)) {
        if (win::has(w->frameStyle, FrameStyle::Resizable)) {
            moveResizeOutline(w, code);
            waitUntilIdle();
        }
    } else if (code == Msg::MoveArea) {
        if (win::has(w->frameStyle, FrameStyle::Movable)) {
            drawFramePart(w, win::FrameTitleDown);
            moveResizeOutline(w, code);
            waitUntilIdle();
        }
    } else if (code == Msg::MaximiseButton) {
        if (win::has(w->frameStyle, FrameStyle::MaximiseBox)) {
            drawFramePart(w, win::FrameMaximiseDown);
            toggleMaximise(w);
        }
    } else if (code == Msg::MinimiseButton) {
        if (win::has(w->frameStyle, FrameStyle::MinimiseBox)) {
            drawFramePart(w, win::FrameMinimiseDown);
            toggleMinimise(w);
        }
    }
}

}  // namespace

bool insideMinimised(const Window* w) {
    for (; w && w != win::desktop() && w->parent != w; w = w->parent)
        if (w->has(WindowFlag::Minimised)) return true;
    return false;
}

Msg keyMessageFor(Window* w, KeyWord key) {
    if (key == NoKey) return Msg::Idle;
    const bool esc = scanOf(key) == ScanEsc;
    if (insideMinimised(w)) return esc ? Msg::SystemMenu : Msg::Idle;
    return esc ? Msg::SystemMenu : Msg::Key;
}

bool isFrameMessage(Msg code) {
    return isCorner(code) || code == Msg::MoveArea || code == Msg::SystemMenu || code == Msg::MinimiseButton;
}

uint16_t defaultHandler(Window* w, Msg code) {
    if (!w) return win::code(code);
    switch (code) {
    case Msg::ResizeTopLeft:
    case Msg::ResizeBottomLeft:
    case Msg::ResizeTopRight:
    case Msg::ResizeBottomRight:
    case Msg::MoveArea:
    case Msg::MaximiseButton:
    case Msg::MinimiseButton:
        if (armed()) act(w, code);
        return win::code(code);
    case Msg::SystemMenu:
        if ((win::input().buttons & mouse::ButtonLeft) || escWaiting()) return static_cast<uint16_t>(systemMenu(w));
        return win::code(code);
    case Msg::FramePress: {
        if (!armed()) return win::code(code);
        const win::InputState& in = win::input();
        const Msg hit = frameHitTest(w, in.pointerX, in.pointerY);
        uint16_t result = win::code(hit);
        if (hit == Msg::SystemMenu) {
            result = static_cast<uint16_t>(systemMenu(w));
        } else {
            act(w, hit);
        }
        waitUntilIdle();
        return result;
    }
    default: return win::code(code);
    }
}

}  // namespace kob::wm
