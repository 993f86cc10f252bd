// The default window handler: frame presses become moves, resizes, button toggles and the system menu;
// and the key-message rule that lets a minimised window swallow every key but ESC.
#include "wm/defaulthandler.h"

#include "platform/machine/mouse.h"
#include "window/frame.h"
#include "window/hittest.h"
#include "wm/dialog.h"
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
bool armed(const win::Message& m) { return (m.buttons & mouse::ButtonLeft) != 0 || m.key != NoKey; }

bool escWaiting(const win::Message& m) { return m.key != NoKey && scanOf(m.key) == ScanEsc; }

bool isCorner(Msg code) {
    return code == Msg::ResizeTopLeft || code == Msg::ResizeBottomLeft || code == Msg::ResizeTopRight ||
           code == Msg::ResizeBottomRight;
}

void act(Window* w, const win::Message& m) {
    const Msg code = m.code;
    if (isCorner(code)) {
        if (win::has(w->frameStyle, FrameStyle::Resizable)) {
            moveResizeOutline(w, m);
            waitUntilIdle();
        }
    } else if (code == Msg::MoveArea) {
        if (win::has(w->frameStyle, FrameStyle::Movable)) {
            drawFramePart(w, win::FrameTitleDown);
            moveResizeOutline(w, m);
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

win::Reply defaultHandler(Window* w, const win::Message& m) {
    if (!w) return win::Reply::Default;
    switch (m.code) {
    case Msg::ResizeTopLeft:
    case Msg::ResizeBottomLeft:
    case Msg::ResizeTopRight:
    case Msg::ResizeBottomRight:
    case Msg::MoveArea:
    case Msg::MaximiseButton:
    case Msg::MinimiseButton:
        if (armed(m)) act(w, m);
        return win::Reply::Default;
    case Msg::SystemMenu:
        if ((m.buttons & mouse::ButtonLeft) || escWaiting(m)) systemMenu(w);
        return win::Reply::Default;
    case Msg::FramePress: {
        if (!armed(m)) return win::Reply::Default;
        const win::Hit hit = frameHitTest(w, m.x, m.y);
        if (hit == win::Hit::SystemMenu) {
            systemMenu(w);
        } else {
            act(w, m.as(win::hitMessage(hit)));
        }
        waitUntilIdle();
        return win::Reply::Default;
    }
    default: return win::Reply::Default;
    }
}

}  // namespace kob::wm
