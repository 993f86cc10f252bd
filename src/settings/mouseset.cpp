// The mouse settings dialog.
#include "settings/mouseset.h"

#include <cstdio>

#include "core/apps.h"
#include "platform/machine/host.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/input.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/dialog.h"

namespace kob::settings {

using win::Msg;
using win::Window;

namespace {

constexpr int LabelColour = 0;
constexpr int DialogBackground = 15;
constexpr int DialogForeground = 0;

// The dialog's record: both fields, alive while the modal loop runs.
struct MouseSettingsState {
    MouseField mickey{4, MickeyFloor, MickeyCeiling};
    MouseField doubleClick{200, DoubleClickFloor, DoubleClickCeiling};
};

MouseField* fieldOf(Window* w) { return static_cast<MouseField*>(w->state); }
MouseSettingsState* stateOf(Window* w) { return static_cast<MouseSettingsState*>(w->state); }

void repaintField(Window* field) {
    win::setTarget(field, win::TargetMode::FrameColumns);
    win::fullRepaint(field);
}

void change(Window* w, int delta) {
    MouseField* f = fieldOf(w);
    if (f && stepField(*f, delta)) repaintField(w);
}

void onPointer(Window* w) {
    const win::InputState& in = win::input();
    const int step = (in.shift & ShiftShift) ? LargeStep : SmallStep;
    if (in.buttons & mouse::ButtonLeft)
        change(w, step);
    else if (in.buttons & mouse::ButtonRight)
        change(w, -step);
    else
        return;
    // Holding the button repeats at this pace.
    host::delay(mouse::doubleClickTime() / 3);
}

void onKey(Window* w) {
    switch (scanOf(win::input().key)) {
    case ScanUp:
    case ScanLeft: change(w, SmallStep); break;
    case ScanRight:
    case ScanDown: change(w, -SmallStep); break;
    case ScanRollDown: change(w, LargeStep); break;
    case ScanRollUp: change(w, -LargeStep); break;
    default: break;
    }
}

Window* makeField(Window* dialog, int32_t y, MouseField* field) {
    Window* f = win::createWindow(dialog, MouseFieldX, y, MouseFieldWidth, MouseFieldHeight, 0, DialogForeground,
                                  DialogBackground, win::GridCells, 0);
    if (!f) return nullptr;
    f->state = field;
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

uint16_t mouseFieldHandler(Window* w, Msg code) {
    switch (code) {
    case Msg::Paint: {
        const MouseField* f = fieldOf(w);
        if (!f) return 0;
        char text[8];
        std::snprintf(text, sizeof text, "%3d", f->value);
        text::setAttribute(LabelColour);
        win::writeText(0, 0, text);
        return 0;
    }
    case Msg::Pointer: onPointer(w); return 0;
    case Msg::Key: onKey(w); return 0;
    default: return 0;
    }
}

uint16_t mouseSettingsHandler(Window* dialog, Msg code) {
    switch (code) {
    case Msg::Paint:
        text::setAttribute(LabelColour);
        win::writeText(1, 1, "Mickey");
        win::writeText(1, 3, "Double click");
        break;
    case Msg::Key: {
        if (scanOf(win::input().key) != ScanReturn) break;
        const Window* focus = dialog->focus;
        const MouseSettingsState* s = stateOf(dialog);
        if (s && !(focus && focus->type == wm::TypeCancelButton)) {
            mouse::setMickeyRatio(s->mickey.value, s->mickey.value);
            mouse::setDoubleClickTime(s->doubleClick.value);
        }
        break;
    }
    default: break;
    }
    return wm::dialogHandler(dialog, code);
}

int openMouseSettings() {
    MouseSettingsState state;
    int ratioX = 4, ratioY = 4;
    mouse::mickeyRatio(ratioX, ratioY);
    state.mickey.value = ratioX;
    state.doubleClick.value = mouse::doubleClickTime();

    Window* d = win::createTitledWindow(win::desktop(), 0, 0, MouseWidth, MouseHeight, 0, DialogForeground,
                                        DialogBackground, win::GridCells, win::Decorated, MouseTitle, win::Movable);
    if (!d) return -1;
    d->type = d->client->type = core::MouseSettingsWindowType;
    d->state = &state;
    win::setHandler(d, mouseSettingsHandler);
    wm::centreOnScreen(d);
    // Made back to front: TAB walks from the front-most child backwards, so the focus order is Mickey,
    // Double click, OK, CANCEL.
    Window* cancel = wm::createButton(d, d->width - 80, 48, wm::TypeCancelButton);
    Window* ok = cancel ? wm::createButton(d, d->width - 80, 16, wm::TypeOkButton) : nullptr;
    Window* dbl = ok ? makeField(d, DoubleClickFieldY, &state.doubleClick) : nullptr;
    Window* mickey = dbl ? makeField(d, MickeyFieldY, &state.mickey) : nullptr;
    if (!mickey) {
        win::flagOperation(d, win::Hidden, '$');
        win::destroyWindow(d);
        return -1;
    }
    d->focus = mickey;
    wm::modalLoop(d);
    return 0;
}

}  // namespace kob::settings
