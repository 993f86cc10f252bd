// The pop-up menu engine: items in columns of 20, drawing by item flags, the run loop with its three
// modes, key letters, navigation and the pointer, and closing.
#include "wm/menu.h"

#include <cctype>

#include "window/input.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/hittest.h"
#include "window/repaint.h"
#include "window/target.h"
#include "platform/machine/keys.h"
#include "wm/styles.h"
#include "wm/wait.h"

namespace kob::wm {

using win::Control;
using win::Window;
using win::WindowFlag;

namespace {

constexpr int32_t ColumnHeight = MenuItemHeight * MenuColumnItems;  // 320

void recomputeFrame(Window* menu) {
    const win::Point o = win::absoluteOrigin(menu);
    win::frameOperation(menu, win::FrameCompute, o.x, o.y);
}

int itemCount(Window* menu) {
    Control* const head = menu->controls;
    return head && head->next != head ? head->next->index : 0;  // the newest has the highest index
}

Control* item(Window* menu, int index) { return win::findControlByIndex(menu, static_cast<uint16_t>(index), 1); }

void drawNormal(Control* c, int mark) {
    drawStyle(c, StyleMenuFill, DefaultColour);
    drawStyle(c, StyleMenuLabel, DefaultColour);
    if (c && c->index == mark) drawStyle(c, StyleMenuSmallCheck, DefaultColour);
}

void drawHighlighted(Control* c, int mark) {
    drawStyle(c, StyleMenuHighlightFill, DefaultColour);
    drawStyle(c, StyleMenuHighlightLabel, DefaultColour);
    if (c && c->index == mark) drawStyle(c, StyleMenuSmallCheck, DefaultColour);
}

// One step with wrap-around.
int stepOne(int current, int delta, int count) {
    if (count <= 0) return current;
    const int next = current + delta;
    if (next < 1) return count;
    if (next > count) return 1;
    return next;
}

// Twenty items, or nowhere when the list ends on the way.
int stepTwenty(int current, int delta, int count) {
    const int next = current + delta * MenuColumnItems;
    return next >= 1 && next <= count ? next : current;
}

enum class Direction { None, Up, Left, Right, Down };

Direction navigation(KeyWord key, uint8_t shift, bool& ctrlLetter) {
    const bool ctrl = (shift & ShiftCtrl) != 0;
    ctrlLetter = false;
    switch (scanOf(key)) {
    case ScanUp: return Direction::Up;
    case ScanLeft: return Direction::Left;
    case ScanRight: return Direction::Right;
    case ScanDown: return Direction::Down;
    default: break;
    }
    if (!ctrl) return Direction::None;
    ctrlLetter = true;
    switch (scanOf(key)) {
    case ScanE: return Direction::Up;
    case ScanS: return Direction::Left;
    case ScanD: return Direction::Right;
    case ScanX: return Direction::Down;
    default: ctrlLetter = false; return Direction::None;
    }
}

KeyWord arrowWord(Direction d) {
    switch (d) {
    case Direction::Up: return makeKey(ScanUp, 0);
    case Direction::Left: return makeKey(ScanLeft, 0);
    case Direction::Right: return makeKey(ScanRight, 0);
    case Direction::Down: return makeKey(ScanDown, 0);
    case Direction::None: break;
    }
    return NoKey;
}

}  // namespace

int createMenuItems(Window* menu, int32_t itemWidth, int count) {
    if (!menu) return -1;
    menu->width = itemWidth + 2;
    int32_t column = 0, y = 0;
    for (int i = 0; i < count; ++i) {
        if (y >= ColumnHeight) {
            menu->height = ColumnHeight;
            menu->width += itemWidth + 2;
            column += itemWidth + 2;
            y = 0;
        }
        if (!win::createControl(menu, column + 1, y + 1, itemWidth, MenuItemHeight)) {
            recomputeFrame(menu);
            return -1;
        }
        y += MenuItemHeight;
    }
    recomputeFrame(menu);
    return 0;
}

void drawMenu(Window* menu) {
    if (!menu || !menu->parent) return;
    win::setTarget(menu->parent, win::TargetMode::Client);
    win::fullRepaint(menu);
    if (menu->backColour == win::colourRole(win::RoleMenuFace))
        menuBevel(menu->x - 1, menu->y - 1, menu->x + menu->width, menu->y + menu->height, false, 0);
    win::setTarget(menu, win::TargetMode::Client);
    text::setAttribute(win::colourRole(win::RoleMenuText));
    const int count = itemCount(menu);
    for (int i = 1; i <= count; ++i) {
        Control* c = item(menu, i);
        if (!c) continue;
        if (c->controlFlags & ItemHighlighted) {
            drawStyle(c, StyleMenuRing, DefaultColour);
            if (c->controlFlags & ItemLabel) drawStyle(c, StyleMenuHighlightLabel, DefaultColour);
        } else if (c->controlFlags & ItemLabel) {
            drawStyle(c, StyleMenuLabel, DefaultColour);
        }
        if (c->controlFlags & ItemChecked) drawStyle(c, StyleMenuCheck, DefaultColour);
    }
}

int runMenu(Window* menu, int mode, int markIndex) {
    if (!menu) return 0;
    win::InputState& in = win::input();
    waitForRelease();
    win::setTarget(menu, win::TargetMode::Client);
    const int count = itemCount(menu);
    int current = count > 0 ? 1 : 0;
    if (current) drawHighlighted(item(menu, current), markIndex);
    for (int i = 1; i <= count; ++i)
        if (i == markIndex && i != current) drawStyle(item(menu, i), StyleMenuSmallCheck, DefaultColour);

    const bool vertical = (mode & MenuHorizontal) == 0;
    bool firstPass = true;
    int lastX = 0, lastY = 0;
    const win::WindowRef ref(menu);  // reading the keyboard yields: another task may destroy the menu
    for (;;) {
        in.key = kbd::readKey(kbd::ReadMode::Word);
        in.shift = kbd::shiftState();
        const mouse::State st = win::readPointer();
        if (!ref.get()) return 0;
        win::setTarget(menu, win::TargetMode::Client);

        Control* under = win::controlAtPoint(menu, st.x, st.y);
        if (under && under->index == 0) under = nullptr;
        // The pointer takes the highlight only when it moves or presses, so the keys keep working
        // while it rests over an item.
        const bool pointerActive = firstPass || st.x != lastX || st.y != lastY || st.buttons != 0;
        firstPass = false;
        lastX = st.x;
        lastY = st.y;
        int candidate = under && pointerActive ? under->index : 0;
        bool isReturn = false;

        if (in.key != NoKey) {
            const int ch = std::toupper(charOf(in.key));
            for (int i = 1; i <= count && ch != 0; ++i) {
                Control* c = item(menu, i);
                if (c && c->key >= 0 && std::toupper(c->key & 0xFF) == ch) {
                    candidate = i;
                    isReturn = true;
                    break;
                }
            }
            const bool ctrl = (in.shift & ShiftCtrl) != 0;
            if (scanOf(in.key) == ScanReturn || (ctrl && scanOf(in.key) == ScanM)) isReturn = true;
            bool ctrlLetter = false;
            const Direction d = isReturn ? Direction::None : navigation(in.key, in.shift, ctrlLetter);
            if (d != Direction::None && current) {
                const bool oneStep = vertical ? (d == Direction::Up || d == Direction::Down)
                                              : (d == Direction::Left || d == Direction::Right);
                const int delta = (d == Direction::Up || d == Direction::Left) ? -1 : 1;
                if (oneStep) {
                    candidate = stepOne(current, delta, count);
                } else if (mode & MenuLeaveSideways) {
                    if (ctrlLetter) in.key = arrowWord(d);
                    drawNormal(item(menu, current), markIndex);
                    return 0;
                } else {
                    candidate = stepTwenty(current, delta, count);
                }
            }
        }

        if (candidate && candidate != current) {
            if (current) drawNormal(item(menu, current), markIndex);
            drawHighlighted(item(menu, candidate), markIndex);
            current = candidate;
        }

        if ((st.buttons & mouse::ButtonLeft) || isReturn) {
            if ((st.buttons & mouse::ButtonLeft) && !under) return 0;
            if (!current) return 0;
            drawStyle(item(menu, current), StyleMenuPressed, DefaultColour);
            return current;
        }
        if (st.buttons & mouse::ButtonRight) return 0;
        if (in.key != NoKey && scanOf(in.key) == ScanEsc) return 0;
    }
}

void closeMenu(Window* menu) {
    if (!menu || !menu->parent) return;
    Window* const parent = menu->parent;
    win::DrawingState saved;
    win::saveDrawingState(saved);
    win::setTarget(menu, win::TargetMode::FrameCells);
    const Rect area = win::target().view;
    const bool empty = win::graphicsSuppressed();
    win::setFlags(menu, WindowFlag::Hidden);
    win::destroyWindow(menu);
    if (!empty) {
        win::setGraphicsView(area);
        win::fullRepaint(parent);
    }
    win::restoreDrawingState(saved);
}

}  // namespace kob::wm
