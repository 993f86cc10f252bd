// Drawing styles 0-32 on controls, the menu-colour bevel, the focus ring, and a style drawn only where
// nothing overlaps its owner.
#include "wm/styles.h"

#include <vector>

#include "platform/machine/graphics.h"
#include "platform/machine/textlayer.h"
#include "window/colours.h"
#include "window/target.h"
#include "window/textout.h"

namespace kob::wm {

namespace {

using win::colourRole;

enum class Shape { None, Edge, Ring, Fill, LargeCheck, Bullet, SmallCheck, EraseEdge, EraseRing, Label };

struct StyleRule {
    Shape shape;
    int first;       // colour role of the shape (or of the top-left edge); -1 owner's background
    int second;      // role of the bottom-right edge, -1 when the edge has one colour
    bool argument;   // the colour argument replaces the role when it is not -1
};

constexpr int Owner = -1;

// One family; the menu family uses the same shapes with the menu roles.
struct Family {
    int reflection, shadow, highlight, mark, face, text, highlightText;
};
constexpr Family ButtonFamily{win::RoleButtonReflection, win::RoleButtonShadow, win::RoleButtonHighlight,
                              win::RoleButtonMark,       win::RoleButtonFace,   win::RoleButtonText,
                              win::RoleButtonText};
constexpr Family MenuFamily{win::RoleMenuReflection, win::RoleMenuShadow, win::RoleMenuHighlight,
                            win::RoleMenuMark,       win::RoleMenuFace,   win::RoleMenuText,
                            win::RoleMenuHighlightText};

StyleRule ruleFor(int style) {
    const bool menu = style >= StyleMenuRaised;
    const Family& f = menu ? MenuFamily : ButtonFamily;
    const int shape = menu ? style - StyleMenuRaised : style;
    switch (shape) {
    case 0: return {Shape::Edge, f.reflection, f.shadow, false};
    case 1: return {Shape::Edge, f.shadow, f.reflection, false};
    case 2: return {Shape::Edge, f.shadow, -1, true};
    case 3: return {Shape::Ring, f.highlight, -1, true};
    case 4: return {Shape::Ring, f.mark, -1, true};
    case 5: return {Shape::Fill, f.face, -1, true};
    case 6: return {Shape::Fill, f.highlight, -1, menu};  // the button family ignores the argument
    case 7: return {Shape::LargeCheck, f.mark, -1, true};
    case 8: return {Shape::Bullet, f.mark, -1, true};
    case 9: return {Shape::SmallCheck, f.mark, -1, true};
    case 10: return {Shape::EraseEdge, Owner, -1, false};
    case 11: return {Shape::EraseRing, Owner, -1, false};
    case 12: return {Shape::LargeCheck, f.face, -1, true};
    case 13: return {Shape::Bullet, Owner, -1, false};
    case 14: return {Shape::SmallCheck, Owner, -1, false};
    case 15: return {Shape::Label, f.text, -1, true};
    case 16: return menu ? StyleRule{Shape::Label, f.highlightText, -1, true} : StyleRule{Shape::None, 0, 0, false};
    default: return {Shape::None, 0, 0, false};
    }
}

void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    const int32_t ox = win::originX(), oy = win::originY();
    gfx::line(x1 + ox, y1 + oy, x2 + ox, y2 + oy, colour);
}

void outline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    const int32_t ox = win::originX(), oy = win::originY();
    gfx::box(x1 + ox, y1 + oy, x2 + ox, y2 + oy, colour);
}

void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    const int32_t ox = win::originX(), oy = win::originY();
    gfx::fillBox(x1 + ox, y1 + oy, x2 + ox, y2 + oy, colour);
}

void drawShape(const win::Control& c, Shape shape, int first, int second) {
    const int32_t x = c.x, y = c.y, w = c.width, h = c.height;
    const int32_t L = x - 1, T = y - 1, R = x + w, B = y + h;
    switch (shape) {
    case Shape::Edge:
        line(L, T, L, B, first);
        line(L, T, R, T, first);
        line(R, T, R, B, second);
        line(L, B, R, B, second);
        break;
    case Shape::Ring:
    case Shape::EraseRing: outline(L - 1, T - 1, R + 1, B + 1, first); break;
    case Shape::EraseEdge: outline(L, T, R, B, first); break;
    case Shape::Fill: fill(L, T, R, B, first); break;
    case Shape::LargeCheck:
        for (int32_t down = 0; down <= 1; ++down) {
            line(L + w / 6, B - h / 3 + down, L + w / 6, B - h / 6 + down, first);
            line(L + w / 6, B - h / 6 + down, R - w / 6, T + h / 6 + down, first);
        }
        break;
    case Shape::Bullet: fill(x + 2, y + 6, x + 6, y + 10, first); break;
    case Shape::SmallCheck:
        line(x + 3, y + 7, x + 4, y + 11, first);
        line(x + 4, y + 11, x + 7, y + 8, first);
        line(x + 2, y + 8, x + 4, y + 12, first);
        line(x + 4, y + 12, x + 10, y + 3, first);
        break;
    case Shape::None:
    case Shape::Label: break;
    }
}

int ownerBackground(const win::Control& c) { return c.owner ? c.owner->backColour : 0; }

}  // namespace

void drawStyle(const win::Control* control, int style, int colour) {
    if (!control || style < 0 || style > StyleMenuHighlightLabel) return;
    const StyleRule rule = ruleFor(style);
    if (rule.shape == Shape::None) return;
    auto resolve = [&](int role) { return role == Owner ? ownerBackground(*control) : colourRole(role); };
    const int first = rule.argument && colour != DefaultColour ? colour : resolve(rule.first);
    const int second = rule.second >= 0 ? colourRole(rule.second) : first;

    const bool shown = win::hidePointer();
    if (rule.shape == Shape::Label) {
        if (control->label) {
            const uint8_t saved = text::attribute();
            text::setAttribute(first);
            win::writeText(text::columnOf(control->x) + static_cast<int8_t>(control->textColumn),
                text::rowOf(control->y),
                           control->label);
            text::setHardwareAttribute(saved);
        }
    } else if (!win::graphicsSuppressed()) {
        drawShape(*control, rule.shape, first, second);
    }
    win::showPointerIf(shown);
}

void menuBevel(int32_t left, int32_t top, int32_t right, int32_t bottom, bool sunken, int colour) {
    if (win::graphicsSuppressed()) return;
    const int light = colourRole(win::RoleMenuReflection);
    const int dark = colour > 0 ? colour : colourRole(win::RoleMenuShadow);
    const int topLeft = sunken ? dark : light;
    const int bottomRight = sunken ? light : dark;
    line(left, top, left, bottom, topLeft);
    line(left, top, right, top, topLeft);
    line(right, top, right, bottom, bottomRight);
    line(left, bottom, right, bottom, bottomRight);
}

void focusRing(const win::Window* window, int colour) {
    if (!window || win::graphicsSuppressed()) return;
    const bool shown = win::hidePointer();
    outline(window->x - 2, window->y - 2, window->x + window->width + 1, window->y + window->height + 1, colour);
    win::showPointerIf(shown);
}

namespace {

Rect screenFrameOf(const win::Window* w) {
    const win::Point o = win::absoluteOrigin(w);
    return win::frameRect(*w).translated(o.x, o.y);
}

// Draws in every part of the region that none of the occluders from `next` on covers.
void drawVisible(const Rect& region, const std::vector<Rect>& occluders, size_t next, const win::Control* c,
                 int style, int colour) {
    if (region.isEmpty()) return;
    for (size_t i = next; i < occluders.size(); ++i) {
        if (!occluders[i].intersects(region)) continue;
        Rect pieces[4];
        const int count = shatter(region, occluders[i], pieces);
        for (int k = 0; k < count; ++k) drawVisible(pieces[k], occluders, i + 1, c, style, colour);
        return;
    }
    win::setGraphicsView(region);
    // Only the text cells lying wholly inside the part, so a label never shows through a window.
    win::setTextWindow(text::columnOf(region.left + 15), text::rowOf(region.top + 31), text::columnOf(region.right + 1),
                       text::rowOf(region.bottom + 1));
    drawStyle(c, style, colour);
}

}  // namespace

void drawStyleOverlapped(const win::Control* control, int style, int colour) {
    if (!control || !control->owner) return;
    win::Window* owner = control->owner;
    if (win::isClientRecord(owner)) owner = owner->parent;
    std::vector<Rect> occluders;
    // The owner's own children lie over its client area too.
    if (const win::Window* head = owner->client)
        for (const win::Window* s = head->next; s && s != head; s = s->next)
            if (!s->has(win::WindowFlag::Hidden)) occluders.push_back(screenFrameOf(s));
    for (const win::Window* a = owner; a && a->parent && a->parent != a && a != win::desktop(); a = a->parent) {
        const win::Window* head = a->parent->client;
        for (const win::Window* s = head->next; s && s != head && s != a; s = s->next)
            if (!s->has(win::WindowFlag::Hidden)) occluders.push_back(screenFrameOf(s));
    }
    win::DrawingState saved;
    win::saveDrawingState(saved);
    const Rect savedText = win::target().textWindow;
    win::setTarget(owner, win::TargetMode::Client);
    if (!win::graphicsSuppressed()) drawVisible(win::target().view, occluders, 0, control, style, colour);
    win::setTextWindow(savedText.left, savedText.top, savedText.right, savedText.bottom);
    win::restoreDrawingState(saved);
}

}  // namespace kob::wm
