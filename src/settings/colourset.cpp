// The colour settings window.
#include "settings/colourset.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/desktopwin.h"
#include "core/mainloop.h"
#include "core/services.h"
#include "settings/colourfile.h"
#include "window/hittest.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/services.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"
#include "wm/dialog.h"
#include "wm/lineedit.h"
#include "wm/menu.h"
#include "wm/styles.h"
#include "wm/wait.h"

namespace kob::settings {

using win::Msg;
using win::Window;
using win::WindowFlag;
using win::WindowType;

namespace {

constexpr int32_t CellStep = 16, CellSize = 14;
constexpr uint8_t RoleMenuTextColumn = 2;
constexpr char OpenBox[] = "\x81\xa0";    // the empty square, Shift-JIS
constexpr char FilledBox[] = "\x81\xa1";  // the filled square
constexpr char LoadLabel[] = " Load color ";
constexpr char SaveLabel[] = " sAve color ";
constexpr char LoadPrompt[] = "Load color setting.";
constexpr char SavePrompt[] = "Save color setting.";
constexpr char PalettePrompt[] = "Save rgb setting.";
constexpr int32_t PalettePromptOffset = 16;

struct ControlLook {
    WindowType type;
    int32_t x, y, width, height;
    int cells;  // cell controls at (16i + 1, 1); 0: one inner control
};

// In focus order.
constexpr ControlLook Looks[] = {
    {RoleSelector, 96, 16, 248, 16, 0},
    {PaletteControl, 72, 48, 256, 16, PaletteCells},
    {RgbControl, 72, 80, 48, 16, RgbCells},
    {TextColourControl, 72, 112, 128, 16, TextCells},
    {LoadButton, 232, 80, 96, 16, 0},
    {SaveButton, 232, 112, 96, 16, 0},
};

int g_currentRole = 0;

ColourSettingsState* stateOf(Window* w) { return win::stateOf<ColourSettingsState>(w); }

Window* childOfType(Window* w, WindowType type) { return w ? win::findChildByType(w, type, 0) : nullptr; }

int roleColour(const ColourSettingsState& s) { return s.workingRoles[g_currentRole]; }

void repaintControl(Window* c) {
    if (!c) return;
    const win::Paint paint(c, win::TargetMode::FrameColumns);
    win::fullRepaint(c);
}

// ---- painting -----------------------------------------------------------------------------------

void paintSample(Window* w) {
    const ColourSettingsState* s = stateOf(w);
    if (!s) return;
    win::setTextColour(win::Colour::Text);
    win::writeText(2, 1, "  ");
    const bool textRole = isTextRole(g_currentRole);
    const int colour = roleColour(*s);
    if (!win::graphicsSuppressed()) {
        const win::HiddenPointer hidden;
        win::fillBox(16, 16, 30, 31, textRole ? win::paletteOf(win::Colour::Face) : colour);
        win::drawBox(16, 16, 30, 31, win::Colour::Text);
    }
    if (textRole) {
        win::setTextColour(colour);
        win::writeText(2, 1, FilledBox);
    }
}

void paintWindow(Window* w) {
    win::setTextColour(win::Colour::Text);
    win::writeText(5, 1, "Select ");
    win::writeText(2, 3, "Color");
    win::writeText(2, 5, "RGB");
    win::writeText(2, 7, "Text");
    paintSample(w);
}

void redrawSample(Window* w) {
    const win::Paint paint(w);
    paintSample(w);
}

win::Control* cell(Window* c, int i) { return win::findControlByIndex(c, static_cast<uint16_t>(i + 1), 1); }

void paintControl(Window* c) {
    ColourSettingsState* s = stateOf(c->parent);
    if (!s) return;
    const int buttonText = win::colourRole(win::RoleButtonText);
    switch (c->type) {
    case RoleSelector:
        win::setTextColour(buttonText);
        win::writeText(0, 0, win::colourRoleName(g_currentRole));
        wm::drawStyle(cell(c, 0), wm::StyleButtonRaised, wm::DefaultColour);
        break;
    case PaletteControl:
        for (int i = 0; i < PaletteCells; ++i) {
            wm::drawStyle(cell(c, i), wm::StyleButtonFill, i);
            wm::drawStyle(cell(c, i), i == s->paletteCell ? wm::StyleButtonPressed : wm::StyleButtonRaised,
                          wm::DefaultColour);
        }
        break;
    case RgbControl: {
        const win::Rgb rgb = win::palette(s->paletteCell);
        const int values[RgbCells] = {rgb.red, rgb.green, rgb.blue};
        for (int i = 0; i < RgbCells; ++i) {
            wm::drawStyle(cell(c, i), wm::StyleButtonFill, wm::DefaultColour);
            char label[8];
            std::snprintf(label, sizeof label, "%2d", values[i]);
            win::setTextColour(buttonText);
            win::writeText(2 * i, 0, label);
            wm::drawStyle(cell(c, i), i == s->rgbCell ? wm::StyleButtonPressed : wm::StyleButtonRaised,
                          wm::DefaultColour);
        }
        break;
    }
    case TextColourControl:
        for (int i = 0; i < TextCells; ++i) {
            win::setTextColour(i);
            win::writeText(2 * i, 0, OpenBox);
            wm::drawStyle(cell(c, i), i == s->textCell ? wm::StyleButtonPressed : wm::StyleButtonRaised,
                          wm::DefaultColour);
        }
        break;
    case LoadButton:
    case SaveButton:
        win::setTextColour(buttonText);
        win::writeText(0, 0, c->type == LoadButton ? LoadLabel : SaveLabel);
        wm::drawStyle(cell(c, 0), wm::StyleButtonRaised, wm::DefaultColour);
        break;
    default: break;
    }
}

// ---- colours ------------------------------------------------------------------------------------

void colourChangeEverywhere() {
    win::broadcast(Msg::ColoursChanged);
    const win::Paint paint(win::screenRecord());
    win::fullRepaint(win::desktop());
}

// After a change of selection in the palette or the text colour control.
void paletteSelectionChanged(Window* w) {
    ColourSettingsState* s = stateOf(w);
    if (!s || isTextRole(g_currentRole)) return;
    repaintControl(childOfType(w, RgbControl));
    s->workingRoles[g_currentRole] = static_cast<int16_t>(s->paletteCell);
    redrawSample(w);
}

void textSelectionChanged(Window* w) {
    ColourSettingsState* s = stateOf(w);
    if (!s || !isTextRole(g_currentRole)) return;
    s->workingRoles[g_currentRole] = static_cast<int16_t>(s->textCell);
    redrawSample(w);
}

void stepLevel(Window* w, int delta) {
    ColourSettingsState* s = stateOf(w);
    if (!s) return;
    const win::Rgb rgb = win::palette(s->paletteCell);
    int values[RgbCells] = {rgb.red, rgb.green, rgb.blue};
    const int next = values[s->rgbCell] + delta;
    if (next < 0 || next > MaxLevel) return;
    values[s->rgbCell] = next;
    win::setPalette(s->paletteCell, values[0], values[1], values[2]);
    repaintControl(childOfType(w, RgbControl));
}

// Moves a control's selected cell by one, not past either end; true when it moved.
bool stepCell(int& selected, int count, int delta) {
    const int next = selected + delta;
    if (next < 0 || next >= count) return false;
    selected = next;
    return true;
}

int& selectedCell(ColourSettingsState& s, WindowType type) {
    switch (type) {
    case PaletteControl: return s.paletteCell;
    case RgbControl: return s.rgbCell;
    default: return s.textCell;
    }
}

void selectionChanged(Window* c) {
    Window* w = c->parent;
    if (c->type == PaletteControl) paletteSelectionChanged(w);
    if (c->type == TextColourControl) textSelectionChanged(w);
}

// ---- the role menu and the file prompts -----------------------------------------------------------

void chooseRole(Window* selector) {
    Window* w = selector->parent;
    ColourSettingsState* s = stateOf(w);
    if (!s) return;
    wm::drawStyle(cell(selector, 0), wm::StyleButtonPressed, wm::DefaultColour);
    wm::waitUntilIdle();
    wm::drawStyle(cell(selector, 0), wm::StyleButtonRaised, wm::DefaultColour);

    Window* menu = win::createWindow(win::desktop(), {.width = selector->width,
                                                      .height = wm::MenuItemHeight * win::ColourRoleCount,
                                                      .border = 1, .foreColour = win::paletteOf(win::Colour::Edge),
                                                      .backColour = win::colourRole(win::RoleMenuFace),
                                                      .grid = win::GridCells});
    if (!menu) return;
    if (wm::createMenuItems(menu, selector->width - 2, win::ColourRoleCount) != 0) {
        wm::closeMenu(menu);
        return;
    }
    for (int i = 0; i < win::ColourRoleCount; ++i) {
        win::Control* item = win::findControlByIndex(menu, static_cast<uint16_t>(i + 1), 1);
        if (!item) continue;
        item->label = win::colourRoleName(i);
        item->textColumn = RoleMenuTextColumn;
        item->controlFlags = wm::ItemLabel | (i == g_currentRole ? wm::ItemChecked : 0);
    }
    wm::centreOnScreen(menu);
    wm::drawMenu(menu);
    const int chosen = wm::runMenu(menu, wm::MenuVertical, 0);
    wm::closeMenu(menu);
    if (chosen < 1 || chosen > win::ColourRoleCount) return;

    g_currentRole = chosen - 1;
    repaintControl(selector);
    redrawSample(w);
    const int colour = roleColour(*s);
    if (isTextRole(g_currentRole)) {
        if (colour >= 0 && colour < TextCells) s->textCell = colour;
        repaintControl(childOfType(w, TextColourControl));
    } else {
        if (colour >= 0 && colour < PaletteCells) s->paletteCell = colour;
        repaintControl(childOfType(w, PaletteControl));
        repaintControl(childOfType(w, RgbControl));
    }
    // The main loop takes a TAB next, which moves the focus on.
    win::redispatchKey(makeKey(ScanTab, '\t'), 0);
}

// The line input box below a control (desktop coordinates); true with a non-empty answer.
bool askName(Window* w, int32_t x, int32_t y, const char* prompt, char* name, bool keep) {
    char buffer[InputFieldWidth + 1] = {};
    if (keep) std::strncpy(buffer, name, InputFieldWidth);
    const int result = wm::lineInputBox(x, y, buffer, InputFieldWidth, prompt, true, keep);
    if (result != wm::LineAccepted || !buffer[0]) return false;
    std::strncpy(name, buffer, SettingNameBytes - 1);
    name[SettingNameBytes - 1] = '\0';
    return true;
}

void pressButton(Window* button) {
    wm::drawStyle(cell(button, 0), wm::StyleButtonPressed, wm::DefaultColour);
    wm::waitUntilIdle();
    wm::drawStyle(cell(button, 0), wm::StyleButtonRaised, wm::DefaultColour);
    Window* w = button->parent;
    ColourSettingsState* s = stateOf(w);
    if (!s) return;
    char name[SettingNameBytes];
    std::memcpy(name, s->settingFileName, SettingNameBytes);
    const int32_t y = w->y + button->y + 16;
    if (!askName(w, w->x, y, button->type == LoadButton ? LoadPrompt : SavePrompt, name, true)) return;
    if (button->type == LoadButton) {
        loadColourSetting(w, name);
    } else {
        std::memcpy(s->settingFileName, name, SettingNameBytes);
        saveColourSettingFile(name);  // a failure shows nothing
    }
}

void savePalette(Window* w) {
    char name[SettingNameBytes] = {};
    if (askName(w, w->x + PalettePromptOffset, w->y + PalettePromptOffset, PalettePrompt, name, false))
        savePaletteFile(name);
}

// ---- controls -----------------------------------------------------------------------------------

void controlPointer(Window* c, const win::Message& m) {
    if (!(m.buttons & (mouse::ButtonLeft | mouse::ButtonRight))) return;
    const bool left = (m.buttons & mouse::ButtonLeft) != 0;
    ColourSettingsState* s = stateOf(c->parent);
    if (!s) return;
    switch (c->type) {
    case RoleSelector:
        if (left) chooseRole(c);
        return;
    case LoadButton:
    case SaveButton:
        if (left) pressButton(c);
        return;
    default: break;
    }
    win::Control* hit = win::controlAtPoint(c, m.x, m.y);
    if (!hit || hit->index == 0) return;
    const int i = hit->index - 1;
    int& selected = selectedCell(*s, c->type);
    if (c->type == RgbControl && i == selected) {
        stepLevel(c->parent, left ? 1 : -1);
        host::delay(mouse::doubleClickTime() / 3);  // holding the button repeats at this pace
        return;
    }
    if (!left) return;
    selected = i;
    wm::drawStyle(hit, wm::StyleButtonPressed, wm::DefaultColour);
    wm::waitUntilIdle();
    repaintControl(c);
    selectionChanged(c);
}

void controlKey(Window* c, const win::Message& m) {
    ColourSettingsState* s = stateOf(c->parent);
    if (!s) return;
    if (m.code == Msg::Press) {
        // The focus arrived by TAB: the selected cell applies to the current role again.
        if (c->type == RgbControl) repaintControl(c);
        selectionChanged(c);
        return;
    }
    const uint8_t scan = scanOf(m.key);
    switch (c->type) {
    case RoleSelector: chooseRole(c); return;
    case LoadButton:
    case SaveButton: pressButton(c); return;
    case RgbControl:
        if (scan == ScanUp) return stepLevel(c->parent, 1);
        if (scan == ScanDown) return stepLevel(c->parent, -1);
        break;
    default: break;
    }
    if (scan != ScanLeft && scan != ScanRight) return;
    const int count = c->type == PaletteControl ? PaletteCells : c->type == RgbControl ? RgbCells : TextCells;
    if (!stepCell(selectedCell(*s, c->type), count, scan == ScanLeft ? -1 : 1)) return;
    repaintControl(c);
    selectionChanged(c);
}

// ---- the window ---------------------------------------------------------------------------------

bool skipped(const Window* c) {
    if (isTextRole(g_currentRole)) return c->type == PaletteControl || c->type == RgbControl;
    return c->type == TextColourControl;
}

void moveFocus(Window* w, Window* to) {
    const win::Paint paint(w);
    if (w->focus) wm::focusRing(w->focus, w->backColour);
    w->focus = to;
    if (to) wm::focusRing(to, win::colourRole(win::RoleButtonHighlight));
}

void tab(Window* w, bool backwards) {
    Window* const head = w->client;
    Window* c = w->focus ? w->focus : head;
    for (int guard = 0; guard < 16; ++guard) {
        c = backwards ? c->prev : c->next;
        if (c == head) continue;
        if (!skipped(c)) break;
    }
    if (c == head) return;
    moveFocus(w, c);
    const win::Paint paint(c);
    win::send(c, Msg::Press);
}

void focusAndSend(Window* w, WindowType type, const win::Message& key) {
    Window* c = childOfType(w, type);
    if (!c) return;
    moveFocus(w, c);
    const win::Paint paint(c);
    win::send(c, key);
}

void finishOk(Window* w) {
    ColourSettingsState* s = stateOf(w);
    if (s)
        for (int i = 0; i < win::ColourRoleCount; ++i) win::setColourRole(i, s->workingRoles[i]);
    win::setFlags(w, WindowFlag::Hidden);
    win::destroyWindow(w);
    colourChangeEverywhere();  // the new roles show on every frame
}

void finishCancel(Window* w) {
    ColourSettingsState* s = stateOf(w);
    if (s) {
        for (int i = 0; i < win::ColourRoleCount; ++i) win::setColourRole(i, s->savedRoles[i]);
        for (int i = 0; i < PaletteCells; ++i) win::setPalette(i, s->savedRed[i], s->savedGreen[i], s->savedBlue[i]);
    }
    win::setFlags(w, WindowFlag::Hidden);
    win::destroyWindow(w);
    colourChangeEverywhere();
}

// A drag of one file entry of exactly the colour file's size, from a viewer's file list.
const char* droppableName() {
    const win::DragState& d = win::drag();
    const core::FileListHooks& h = core::desktopServices().fileList;
    if (!d.source || d.source->type != WindowType::FileList || !d.item || d.item->key != 0) return nullptr;
    if (!h.isDirectory || !h.entrySize || !h.entryName) return nullptr;
    if (h.isDirectory(d.source, d.item) || h.entrySize(d.source, d.item) != ColourFileBytes) return nullptr;
    return h.entryName(d.source, d.item);
}

void onKey(Window* w, const win::Message& m) {
    switch (scanOf(m.key)) {
    case ScanTab: tab(w, (m.shift & ShiftShift) != 0); return;
    case ScanS: focusAndSend(w, RoleSelector, m); return;
    case ScanC: focusAndSend(w, PaletteControl, m); return;
    case ScanR: focusAndSend(w, RgbControl, m); return;
    case ScanT: focusAndSend(w, TextColourControl, m); return;
    case ScanL: focusAndSend(w, LoadButton, m); return;
    case ScanA: focusAndSend(w, SaveButton, m); return;
    case ScanV: savePalette(w); return;
    case ScanReturn:
        if (w->focus && w->focus->type == WindowType::CancelButton)
            finishCancel(w);
        else
            finishOk(w);
        return;
    default: wm::dialogHandler(w, m); return;
    }
}

Window* makeControl(Window* w, const ControlLook& look) {
    Window* c = win::createWindow(w, {.x = look.x, .y = look.y, .width = look.width, .height = look.height,
                                      .border = 1, .foreColour = win::colourRole(win::RoleButtonShadow),
                                      .backColour = win::paletteOf(win::Colour::Face), .grid = win::GridCells});
    if (!c) return nullptr;
    c->type = c->client->type = look.type;
    win::setHandler(c, colourControlHandler);
    if (look.cells == 0) {
        if (wm::addInnerControl(c) == 0) return c;
    } else {
        int made = 0;
        for (; made < look.cells; ++made)
            if (!win::createControl(c, CellStep * made + 1, 1, CellSize, CellSize)) break;
        if (made == look.cells) return c;
    }
    win::destroyWindow(c);
    return nullptr;
}

// Back to front, so that TAB (which walks from the front-most child backwards) follows the table.
bool makeControls(Window* w) {
    if (!wm::createButton(w, w->width - 80, 48, WindowType::CancelButton)) return false;
    if (!wm::createButton(w, w->width - 80, 16, WindowType::OkButton)) return false;
    for (int i = static_cast<int>(std::size(Looks)) - 1; i >= 0; --i)
        if (!makeControl(w, Looks[i])) return false;
    return true;
}

}  // namespace

bool isTextRole(int role) {
    switch (role) {
    case win::RoleCurrentTitleText:
    case win::RoleBackgroundTitleText:
    case win::RoleMenuText:
    case win::RoleMenuHighlightText:
    case win::RoleButtonText: return true;
    default: return false;
    }
}

int currentRole() { return g_currentRole; }

Window* colourSettingsWindow() {
    return win::desktop() ? win::findChildByType(win::desktop(), WindowType::ColourSettings, 0) : nullptr;
}

ColourSettingsState* colourSettingsState(Window* w) {
    return stateOf(w);
}

int loadColourSetting(Window* w, const char* name) {
    ColourSettingsState* s = colourSettingsState(w);
    if (!s || !name) return -1;
    std::strncpy(s->settingFileName, name, SettingNameBytes - 1);
    s->settingFileName[SettingNameBytes - 1] = '\0';
    ColourSetting setting;
    if (readColourSettingFile(name, setting) != 0) return -1;
    applyPalette(setting.palette);
    for (int i = 0; i < win::ColourRoleCount; ++i) {
        s->workingRoles[i] = setting.roles[i];
        win::setColourRole(i, setting.roles[i]);
    }
    colourChangeEverywhere();
    return 0;
}

int openColourSettings(uint8_t* record, int argc, char** argv) {
    Window* const desk = win::desktop();
    if (!desk) return -1;
    if (Window* existing = colourSettingsWindow()) {
        core::activation(existing, core::ActivateHow::Window);
        return 0;
    }
    Window* w = win::createWindow(desk, {.x = desk->scrollX + ColourOffset, .y = desk->scrollY + ColourOffset,
                                         .width = ColourWidth, .height = ColourHeight,
                                         .foreColour = win::paletteOf(win::Colour::Text),
                                         .backColour = win::paletteOf(win::Colour::Face), .grid = win::GridCells,
                                         .flags = WindowFlag::Decorated, .title = ColourTitle,
                                         .frameStyle = win::FrameStyle::Movable});
    if (!w) return -1;
    w->type = w->client->type = WindowType::ColourSettings;
    auto* s = win::allocateRecord<ColourSettingsState>();
    if (!s) {
        win::destroyWindow(w);
        return -1;
    }
    win::adoptState(w, s);
    win::setHandler(w, colourSettingsHandler);
    g_currentRole = 0;
    for (int i = 0; i < win::ColourRoleCount; ++i)
        s->workingRoles[i] = s->savedRoles[i] = static_cast<int16_t>(win::colourRole(i));
    for (int i = 0; i < PaletteCells; ++i) {
        const win::Rgb c = win::palette(i);
        s->savedRed[i] = static_cast<uint8_t>(c.red);
        s->savedGreen[i] = static_cast<uint8_t>(c.green);
        s->savedBlue[i] = static_cast<uint8_t>(c.blue);
    }
    const int first = s->workingRoles[0];
    s->paletteCell = first >= 0 && first < PaletteCells ? first : 0;
    if (!makeControls(w)) {
        win::setFlags(w, WindowFlag::Hidden);
        win::destroyWindow(w);
        return -1;
    }
    w->focus = childOfType(w, RoleSelector);
    if (!record && argc > 1 && argv && argv[1] && argv[1][0]) loadColourSetting(w, argv[1]);
    return 0;
}

win::Reply colourSettingsHandler(Window* w, const win::Message& message) {
    switch (message.code) {
    case Msg::Paint:
        paintWindow(w);
        return wm::dialogHandler(w, message);
    case Msg::Key: onKey(w, message); return win::Reply::None;
    case Msg::BroughtToFront: win::bringToFront(w); return win::Reply::None;
    case Msg::Close: finishCancel(w); return win::Reply::None;
    case Msg::DragQuery:
        if (!droppableName()) return win::Reply::None;
        core::setAcceptCursor();
        return win::Reply::Accept;
    case Msg::Drop: {
        const char* name = droppableName();
        if (!name) return win::Reply::None;
        char copy[SettingNameBytes];
        std::strncpy(copy, name, SettingNameBytes - 1);
        copy[SettingNameBytes - 1] = '\0';
        loadColourSetting(w, copy);
        if (colourSettingsWindow() == w) core::activation(w, core::ActivateHow::Window);
        return win::Reply::None;
    }
    default: return wm::dialogHandler(w, message);
    }
}

win::Reply colourControlHandler(Window* c, const win::Message& message) {
    switch (message.code) {
    case Msg::Paint: paintControl(c); return win::Reply::None;
    case Msg::Pointer: controlPointer(c, message); return win::Reply::None;
    case Msg::Key:
    case Msg::Press: controlKey(c, message); return win::Reply::None;
    case Msg::Idle: return win::Reply::None;
    default: return win::send(c->parent, message);  // activation, drops and the rest belong to the window
    }
}

}  // namespace kob::settings
