// Dialogs: the modal loop, the dialog handler and its focus ring, the OK and CANCEL buttons, the alert
// box on the message window, centring on the screen and the confirmation dialog.
#include "wm/dialog.h"

#include <algorithm>
#include <cstring>

#include "window/input.h"
#include "platform/machine/tasks.h"
#include "platform/machine/graphics.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/hittest.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/defaulthandler.h"
#include "wm/frame.h"
#include "wm/styles.h"
#include "wm/wait.h"

namespace kob::wm {

using win::Msg;
using win::Window;
using win::FrameStyle;
using win::WindowFlag;
using win::WindowType;

namespace {

Window* g_messageWindow = nullptr;

constexpr const char* OkLabel = "   OK   ";
constexpr const char* CancelLabel = " CANCEL ";
constexpr const char* AlertOkLabel = " OK ";
constexpr int32_t AlertHeight = 80;
constexpr int32_t ConfirmExtraWidth = 96;
constexpr int32_t ConfirmMinHeight = 80;
constexpr size_t ConfirmTextLimit = 129;
constexpr int DialogBackground = 15;
constexpr int MessageBorderColour = 11;
constexpr int AlertTextColour = 4;
constexpr int ConfirmTextColour = 0;
constexpr int ConfirmFrameColour = 0;

bool exists(uint16_t id) { return win::findChildById(win::desktop(), id, 0) != nullptr; }

win::Control* innerControl(Window* button) { return win::findControlByIndex(button, 1, 1); }

bool isPressKey(KeyWord key) {
    return key != NoKey && (scanOf(key) == ScanSpace || scanOf(key) == ScanReturn);
}

Window* nextChild(Window* dialog, Window* from, bool backwards) {
    Window* const head = dialog->client;
    if (head->next == head) return nullptr;
    Window* c = from ? (backwards ? from->prev : from->next) : head->next;
    if (c == head) c = backwards ? head->prev : head->next;
    return c;
}

}  // namespace

void hideMessageWindow(Window* mw) {
    if (!mw) return;
    Window* const parent = mw->parent;
    win::setTarget(mw, win::TargetMode::FrameCells);
    const bool empty = win::graphicsSuppressed();
    win::setFlags(mw, WindowFlag::Hidden);
    win::reorder(mw, win::Reorder::Back);
    if (!empty) win::fullRepaint(parent);
    win::setTarget(parent, win::TargetMode::Client);
    win::frameRepaint(parent);
    win::setTarget(win::screenRecord(), win::TargetMode::Client);
}

void showMessageWindow(Window* mw) {
    if (!mw) return;
    win::clearFlags(mw, WindowFlag::Hidden);
    win::setTarget(mw, win::TargetMode::Client);
    if (win::frontChild(mw->parent) == mw) {
        win::setTarget(mw, win::TargetMode::FrameColumns);
        win::fullRepaint(mw);
    } else {
        win::bringToFront(mw);
    }
}

namespace {

void pressOk(Window* button) {
    Window* const dialog = button->parent;
    drawStyle(innerControl(button), StyleButtonPressed, DefaultColour);
    waitUntilIdle();
    win::send(dialog, win::Message{.code = Msg::Key, .key = PressedButtonKey});  // closes the dialog, and this button with it
}

}  // namespace

void setMessageWindow(Window* window) { g_messageWindow = window; }
Window* messageWindow() { return g_messageWindow; }

win::Reply modalLoop(Window* dialog) {
    if (!dialog) return win::Reply::None;
    win::InputState& in = win::input();
    const uint16_t id = dialog->id;
    win::setTarget(win::screenRecord(), win::TargetMode::Client);
    // The window it came in front of shows inactive from now on.
    if (dialog->next && !win::isClientRecord(dialog->next)) win::frameRepaint(dialog->next);
    win::fullRepaint(dialog);
    win::Reply result = win::Reply::None;
    for (;;) {
        if (!exists(id)) return result;
        if (!in.keyRedispatch) {
            in.key = kbd::readKey(kbd::ReadMode::Word);
            in.shift = kbd::shiftState();
        }
        do {
            in.keyRedispatch = 0;
            const Msg m = keyMessageFor(dialog, in.key);
            win::setTarget(dialog, win::TargetMode::Client);
            result = win::send(dialog, win::inputMessage(m));
            tasks::yield();
        } while (in.keyRedispatch && exists(id));
        in.key = NoKey;
        if (!exists(id)) return result;

        if (!in.pointerRedispatch) {
            win::readPointer();
        }
        do {
            in.pointerRedispatch = 0;
            Window* w = win::windowAtPoint(in.pointerX, in.pointerY);
            if (win::topLevelOf(w) == dialog) {
                const win::Hit hit = frameHitTest(w, in.pointerX, in.pointerY);
                win::setTarget(w, win::TargetMode::Client);
                result = win::send(w, win::inputMessage(win::hitMessage(hit)));
            }
            tasks::yield();
        } while (in.pointerRedispatch && exists(id));
        in.buttons = 0;
    }
}

win::Reply dialogHandler(Window* dialog, const win::Message& m) {
    if (!dialog) return win::Reply::None;
    const Msg code = m.code;
    if (isFrameMessage(code)) {
        defaultHandler(dialog, m);
        return win::Reply::None;
    }
    switch (code) {
    case Msg::Paint:
        if (dialog->focus) focusRing(dialog->focus, win::colourRole(win::RoleButtonHighlight));
        return win::Reply::None;
    case Msg::Key: {
        const uint8_t scan = m.key == NoKey ? 0xFF : scanOf(m.key);
        Window* const focus = dialog->focus;
        switch (scan) {
        case ScanEsc: defaultHandler(dialog, m.as(Msg::SystemMenu)); return win::Reply::None;
        case ScanTab: {
            win::setTarget(dialog, win::TargetMode::Client);
            if (focus) focusRing(focus, dialog->backColour);
            Window* next = nextChild(dialog, focus, (m.shift & ShiftShift) != 0);
            dialog->focus = next;
            if (!next) return win::Reply::None;
            focusRing(next, win::colourRole(win::RoleButtonHighlight));
            win::setTarget(next, win::TargetMode::FrameColumns);
            win::fullRepaint(next);
            win::setTarget(next, win::TargetMode::Client);
            win::send(next, m);
            return win::Reply::None;
        }
        case ScanReturn: {
            const win::Reply result = focus && focus->type == WindowType::CancelButton ? win::Reply::Cancel : win::Reply::Ok;
            win::setFlags(dialog, WindowFlag::Hidden);
            win::destroyWindow(dialog);
            win::setTarget(win::screenRecord(), win::TargetMode::Client);
            win::fullRepaint(win::desktop());
            return result;
        }
        case ScanSpace:
            if (!focus) return win::Reply::None;
            win::setTarget(focus, win::TargetMode::Client);
            return win::send(focus, m);
        case ScanRollUp:
        case ScanRollDown:
        case ScanUp:
        case ScanLeft:
        case ScanRight:
        case ScanDown:
            if (focus) {
                win::setTarget(focus, win::TargetMode::Client);
                win::send(focus, m);
            }
            return win::Reply::None;
        default: return win::Reply::None;
        }
    }
    case Msg::MaximiseButton: defaultHandler(dialog, m); return win::Reply::None;
    case Msg::Close: win::destroyWindow(dialog); return win::Reply::None;
    default: return win::Reply::None;
    }
}

// The label in the button-text colour over the raised inside.
static void paintButton(Window* button, const char* label) {
    const uint8_t saved = text::attribute();
    text::setAttribute(win::colourRole(win::RoleButtonText));
    win::writeText(0, 0, label);
    text::setHardwareAttribute(saved);
    drawStyle(innerControl(button), StyleButtonRaised, DefaultColour);
}

win::Reply okButtonHandler(Window* button, const win::Message& m) {
    if (!button) return win::Reply::None;
    switch (m.code) {
    case Msg::Paint: paintButton(button, OkLabel); return win::Reply::None;
    case Msg::Pointer: {
        if (!(m.buttons & mouse::ButtonLeft)) return win::Reply::None;
        button->parent->focus = button;
        pressOk(button);
        return win::Reply::Ok;
    }
    case Msg::Key: {
        if (!isPressKey(m.key)) return win::Reply::None;
        const bool focused = button->parent->focus == button;
        pressOk(button);
        return focused ? win::Reply::Ok : win::Reply::Cancel;
    }
    default: return win::send(button->parent, m);
    }
}

win::Reply cancelButtonHandler(Window* button, const win::Message& m) {
    if (!button) return win::Reply::None;
    switch (m.code) {
    case Msg::Paint: paintButton(button, CancelLabel); return win::Reply::None;
    case Msg::Pointer:
    case Msg::Key: {
        const bool pressed = m.code == Msg::Pointer ? (m.buttons & mouse::ButtonLeft) != 0 : isPressKey(m.key);
        if (!pressed) return win::Reply::None;
        drawStyle(innerControl(button), StyleButtonPressed, DefaultColour);
        waitUntilIdle();
        win::send(button->parent, Msg::Close);  // the dialog destroys itself and this button
        return win::Reply::Cancel;
    }
    default: return win::send(button->parent, m);
    }
}

int addInnerControl(Window* button) {
    if (!button) return -1;
    return win::createControl(button, 1, 1, button->width - 2, button->height - 2) ? 0 : -1;
}

Window* createButton(Window* dialog, int32_t x, int32_t y, win::WindowType type) {
    Window* b = win::createWindow(dialog, {.x = x, .y = y, .width = DialogButtonWidth, .height = DialogButtonHeight,
                                           .border = 1, .foreColour = win::colourRole(win::RoleButtonShadow),
                                           .backColour = DialogBackground, .grid = win::GridCells});
    if (!b) return nullptr;
    b->type = b->client->type = type;
    win::setHandler(b, type == WindowType::CancelButton ? cancelButtonHandler : okButtonHandler);
    if (addInnerControl(b) != 0) {
        win::destroyWindow(b);
        return nullptr;
    }
    return b;
}

void centreOnScreen(Window* w) {
    if (!w) return;
    const Window* desk = win::desktop();
    w->x = (gfx::ScreenWidth - w->width) / 2 + (desk ? desk->scrollX : 0);
    w->y = (gfx::ScreenHeight - w->height) / 2 + (desk ? desk->scrollY : 0);
    const win::Point o = win::absoluteOrigin(w);
    win::frameOperation(w, win::FrameCompute, o.x, o.y);
}

int showAlert(const char* message) {
    Window* const mw = g_messageWindow;
    if (!mw || !message) return -1;
    win::InputState& in = win::input();
    const uint8_t savedAttribute = text::attribute();
    text::setAttribute(AlertTextColour);

    mw->foreColour = mw->client->foreColour = MessageBorderColour;
    mw->width = text::columnX(static_cast<int32_t>(std::strlen(message))) + 16;
    mw->height = AlertHeight;
    centreOnScreen(mw);
    showMessageWindow(mw);

    win::Control* ok = win::createControl(mw, (mw->width / 2) / text::CellWidth * text::CellWidth - 16,
        mw->height - 32, 32, 16);
    if (!ok) {
        hideMessageWindow(mw);
        text::setHardwareAttribute(savedAttribute);
        return -1;
    }
    win::setTarget(mw, win::TargetMode::Client);
    win::writeText(1, 1, message);

    text::setAttribute(win::colourRole(win::RoleButtonText));
    win::writeText(text::columnOf(ok->x), text::rowOf(ok->y), AlertOkLabel);
    drawStyle(ok, StyleButtonRaised, DefaultColour);
    drawStyle(ok, StyleButtonRing, DefaultColour);
    for (;;) {
        in.key = kbd::readKey(kbd::ReadMode::Word);
        const mouse::State st = win::readPointer();
        win::setTarget(mw, win::TargetMode::Client);
        if (st.buttons != 0) {
            if (win::controlAtPoint(mw, st.x, st.y) == ok) {
                drawStyle(ok, StyleButtonPressed, DefaultColour);
                waitUntilIdle();
                drawStyle(ok, StyleButtonRaised, DefaultColour);
                break;
            }
        } else if (isPressKey(in.key)) {
            drawStyle(ok, StyleButtonPressed, DefaultColour);
            waitUntilIdle();
            break;
        }
    }
    hideMessageWindow(mw);
    text::setHardwareAttribute(savedAttribute);
    win::removeControl(ok);
    return 0;
}

// The confirmation dialog's state: the text it shows (only read).
struct ConfirmState {
    static constexpr win::WindowType Type = WindowType::ConfirmDialog;
    const char* text = nullptr;
};

win::Reply confirmHandler(Window* dialog, const win::Message& m) {
    const ConfirmState* state = win::stateOf<ConfirmState>(dialog);
    if (m.code == Msg::Paint && state && state->text) {
        const uint8_t saved = text::attribute();
        text::setAttribute(ConfirmTextColour);
        const char* t = state->text;
        const size_t length = std::min(std::strlen(t), ConfirmTextLimit);
        int32_t row = 1;
        for (size_t start = 0; start < length;) {
            size_t end = start;
            while (end < length && t[end] != '\n') ++end;
            if (end > start) win::writeText(1, row++, t + start, static_cast<int32_t>(end - start));
            start = end + 1;
        }
        text::setHardwareAttribute(saved);
    }
    return dialogHandler(dialog, m);
}

int confirm(const char* title, int32_t width, int32_t height, const char* message) {
    win::InputState& in = win::input();
    const uint8_t savedAttribute = text::attribute();
    Window* const desk = win::desktop();
    Window* d = win::createWindow(desk, {.x = 0, .y = 0, .width = width, .height = height,
                                         .foreColour = ConfirmFrameColour, .backColour = DialogBackground,
                                         .grid = win::GridCells, .flags = WindowFlag::Decorated,
                                         .title = title ? title : "", .frameStyle = FrameStyle::Movable});
    if (!d) return -1;
    ConfirmState state{.text = message};  // lives until the modal loop below has ended
    win::setHandler(d, confirmHandler);
    d->type = d->client->type = WindowType::ConfirmDialog;
    win::setState(d, &state);
    d->width += ConfirmExtraWidth;
    d->minWidth = d->width;
    if (d->height < ConfirmMinHeight) d->height = d->minHeight = ConfirmMinHeight;

    if (in.buttons != 0) {
        // At the pointer, pulled back so that the whole frame stays on the visible desktop.
        int32_t x = desk->scrollX + in.pointerX, y = desk->scrollY + in.pointerY;
        const Rect f = frameFor(*d).translated(x - d->x, y - d->y);
        const int32_t right = desk->scrollX + gfx::ScreenWidth - 1, bottom = desk->scrollY + gfx::ScreenHeight - 1;
        if (f.right > right) x -= f.right - right;
        if (f.bottom > bottom) y -= f.bottom - bottom;
        d->x = x;
        d->y = y;
        const win::Point o = win::absoluteOrigin(d);
        win::frameOperation(d, win::FrameCompute, o.x, o.y);
    } else {
        centreOnScreen(d);
    }
    Window* ok = createButton(d, d->width - 80, 16, WindowType::OkButton);
    Window* cancel = ok ? createButton(d, d->width - 80, 48, WindowType::CancelButton) : nullptr;
    if (!ok || !cancel) {
        win::setFlags(d, WindowFlag::Hidden);
        win::destroyWindow(d);
        text::setHardwareAttribute(savedAttribute);
        return -1;
    }
    d->focus = ok;
    const win::Reply result = modalLoop(d);
    text::setHardwareAttribute(savedAttribute);
    return result == win::Reply::Ok ? 0 : -1;
}

}  // namespace kob::wm
