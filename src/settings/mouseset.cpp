// The mouse settings dialog.
#include "settings/mouseset.h"

#include <cstdio>

#include "core/apps.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/services.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/dialog.h"

namespace kob::settings {

using win::Msg;
using win::Window;

namespace {


// The dialog's record: both fields, alive while the modal loop runs.
struct MouseSettingsState {
    static constexpr win::WindowType Type = win::WindowType::MouseSettings;
    MouseField mickey{4, MickeyFloor, MickeyCeiling};
    MouseField doubleClick{200, DoubleClickFloor, DoubleClickCeiling};
};

// A field is told by its place: the first row is the mickey ratio.
MouseField* fieldOf(Window* field) {
    MouseSettingsState* s = win::stateOf<MouseSettingsState>(field ? field->parent : nullptr);
    if (!s) return nullptr;
    return field->y == MickeyFieldY ? &s->mickey : &s->doubleClick;
}

void repaintField(Window* field) {
    const win::Paint paint(field, win::TargetMode::FrameColumns);
    win::fullRepaint(field);
}

void change(Window* w, int delta) {
    MouseField* f = fieldOf(w);
    if (f && stepField(*f, delta)) repaintField(w);
}

void onPointer(Window* w, const win::Message& m) {
    const int step = (m.shift & ShiftShift) ? LargeStep : SmallStep;
    if (m.buttons & mouse::ButtonLeft)
        change(w, step);
    else if (m.buttons & mouse::ButtonRight)
        change(w, -step);
    else
        return;
    // Holding the button repeats at this pace.
    host::delay(mouse::doubleClickTime() / 3);
}

void onKey(Window* w, const win::Message& m) {
    switch (scanOf(m.key)) {
    case ScanUp:
    case ScanLeft: change(w, SmallStep); break;
    case ScanRight:
    case ScanDown: change(w, -SmallStep); break;
    case ScanRollDown: change(w, LargeStep); break;
    case ScanRollUp: change(w, -LargeStep); break;
    default: break;
    }
}

Window* makeField(Window* dialog, int32_t y) {
    Window* f = win::createWindow(dialog, {.x = MouseFieldX, .y = y, .width = MouseFieldWidth,
                                           .height = MouseFieldHeight, .foreColour = win::paletteOf(win::Colour::Text),
                                           .backColour = win::paletteOf(win::Colour::Face), .grid = win::GridCells});
    if (!f) return nullptr;
    win::setHandler(f, mouseFieldHandler);
    return f;
}

}  // namespace

bool stepField(MouseField& field, int delta) {
    const int next = field.value + delta;
    if (next >= field.ceiling || next <= field.floor) return false;
    field.value = next;
    return true;
}

win::Reply mouseFieldHandler(Window* w, const win::Message& message) {
    switch (message.code) {
    case Msg::Paint: {
        const MouseField* f = fieldOf(w);
        if (!f) return win::Reply::None;
        char text[8];
        std::snprintf(text, sizeof text, "%3d", f->value);
        win::setTextColour(win::Colour::Text);
        win::writeText(0, 0, text);
        return win::Reply::None;
    }
    case Msg::Pointer: onPointer(w, message); return win::Reply::None;
    case Msg::Key: onKey(w, message); return win::Reply::None;
    default: return win::Reply::None;
    }
}

win::Reply mouseSettingsHandler(Window* dialog, const win::Message& message) {
    switch (message.code) {
    case Msg::Paint:
        win::setTextColour(win::Colour::Text);
        win::writeText(1, 1, "Mickey");
        win::writeText(1, 3, "Double click");
        break;
    case Msg::Key: {
        if (scanOf(message.key) != ScanReturn) break;
        const Window* focus = dialog->focus;
        const MouseSettingsState* s = win::stateOf<MouseSettingsState>(dialog);
        if (s && !(focus && focus->type == win::WindowType::CancelButton)) {
            mouse::setMickeyRatio(s->mickey.value, s->mickey.value);
            mouse::setDoubleClickTime(s->doubleClick.value);
        }
        break;
    }
    default: break;
    }
    return wm::dialogHandler(dialog, message);
}

int openMouseSettings() {
    MouseSettingsState state;
    int ratioX = 4, ratioY = 4;
    mouse::mickeyRatio(ratioX, ratioY);
    state.mickey.value = ratioX;
    state.doubleClick.value = mouse::doubleClickTime();

    Window* d = win::createWindow(win::desktop(), {.width = MouseWidth, .height = MouseHeight,
                                                   .foreColour = win::paletteOf(win::Colour::Text),
                                                   .backColour = win::paletteOf(win::Colour::Face),
                                                   .grid = win::GridCells, .flags = win::WindowFlag::Decorated,
                                                   .title = MouseTitle, .frameStyle = win::FrameStyle::Movable});
    if (!d) return -1;
    d->type = d->client->type = win::WindowType::MouseSettings;
    win::setState(d, &state);
    win::setHandler(d, mouseSettingsHandler);
    wm::centreOnScreen(d);
    // Made back to front: TAB walks from the front-most child backwards, so the focus order is Mickey,
    // Double click, OK, CANCEL.
    Window* cancel = wm::createButton(d, d->width - 80, 48, win::WindowType::CancelButton);
    Window* ok = cancel ? wm::createButton(d, d->width - 80, 16, win::WindowType::OkButton) : nullptr;
    Window* dbl = ok ? makeField(d, DoubleClickFieldY) : nullptr;
    Window* mickey = dbl ? makeField(d, MickeyFieldY) : nullptr;
    if (!mickey) {
        win::setFlags(d, win::WindowFlag::Hidden);
        win::destroyWindow(d);
        return -1;
    }
    d->focus = mickey;
    wm::modalLoop(d);
    return 0;
}

}  // namespace kob::settings
