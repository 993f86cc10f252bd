// The decorated frame: its geometry, painting (graphics and text layer), pressed-part feedback and
// hit test.
#include "wm/frame.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/sjis.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/target.h"
#include "window/textout.h"

namespace kob::wm {

using win::Window;
using win::FrameStyle;
using win::WindowFlag;

namespace {

constexpr int32_t TitleHeight = 16;
constexpr int32_t ButtonWidth = 15;

struct FrameColours {
    int titleBar = 0, titleText = 0, face = 0, reflection = 0, shadow = 0;
};
FrameColours g_colours;

int32_t floorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && (a < 0)); }

void loadColours(bool active) {
    using namespace win;
    if (active) {
        g_colours = {colourRole(RoleCurrentTitleBar), colourRole(RoleCurrentTitleText),
                     colourRole(RoleCurrentFrameFace), colourRole(RoleCurrentFrameReflection),
                     colourRole(RoleCurrentFrameShadow)};
    } else {
        g_colours = {colourRole(RoleBackgroundTitleBar), colourRole(RoleBackgroundTitleText),
                     colourRole(RoleBackgroundFrameFace), colourRole(RoleBackgroundFrameReflection),
                     colourRole(RoleBackgroundFrameShadow)};
    }
}

void fillRect(const Rect& r, int colour) { gfx::fillBox(r.left, r.top, r.right, r.bottom, colour); }
void bevel(const Rect& r, BevelLook look, bool fill) { frameBevel(r.left, r.top, r.right, r.bottom, look, fill); }

// Spaces from `column` to the end of the row; the text window keeps them inside the frame.
void clearFrom(int32_t column, int32_t row) {
    static const std::string blank(80, ' ');
    win::writeText(column, row, blank.c_str(), 80);
}

void paintText(const Window& w, const FrameParts& p) {
    const int32_t fl = p.frame.left, ft = p.frame.top, fr = p.frame.right, fb = p.frame.bottom;
    const int32_t left = floorDiv(fl, 8), right = floorDiv(fr, 8);
    const int32_t top = floorDiv(ft, 16), bottom = floorDiv(fb, 16);
    clearFrom(left, top);
    clearFrom(left, bottom);
    for (int32_t row = top + 1; row < bottom; ++row) {
        if (p.titled && row == top + 1) continue;
        win::writeText(left, row, " ", 1);
        win::writeText(right, row, " ", 1);
    }
    if (!p.titled) return;

    const int32_t row = top + 1;
    const int32_t cells = p.hasSystemBox ? 4 : 1;
    int32_t chars = p.hasSystemBox ? text::columnOf(p.titleAreaWidth) - 2 : text::columnOf(p.titleAreaWidth);
    chars = std::clamp<int32_t>(chars, 0, 80);
    const char* title = w.title ? w.title : "";
    const size_t length = sjis::fitBytes(std::string_view(title, std::strlen(title)), static_cast<size_t>(chars));
    win::writeText(left, row, "    ", cells);
    const uint8_t saved = text::attribute();
    text::setAttribute(g_colours.titleText);
    if (length > 0) win::writeText(left + cells, row, title, static_cast<int32_t>(length));
    text::setHardwareAttribute(saved);
    clearFrom(left + cells + static_cast<int32_t>(length), row);
}

void paintGraphics(const Window& w, const FrameParts& p) {
    if (win::graphicsSuppressed()) return;
    const int32_t fl = p.frame.left, ft = p.frame.top, fr = p.frame.right, fb = p.frame.bottom;
    const bool minimised = w.has(WindowFlag::Minimised);
    if (p.titled) {
        fillRect(p.titleBar, g_colours.titleBar);
        if (!minimised) bevel(p.titleArea, BevelLook::Raised, false);
    }
    fillRect({fl, ft, fl + 2, fb}, g_colours.face);
    fillRect({fl, ft, fr, ft + 3}, g_colours.face);
    fillRect({fr - 2, ft, fr, fb}, g_colours.face);
    fillRect({fl, fb - 3, fr, fb}, g_colours.face);
    bevel(p.frame, BevelLook::Raised, false);
    bevel({fl + 2, ft + 3, fr - 2, fb - 3}, BevelLook::Sunken, false);
    if (p.hasSystemBox) {
        bevel(p.systemBox, BevelLook::Raised, true);
        const int32_t l = p.systemBox.left;
        bevel({l + 2, ft + 10, l + 12, ft + 12}, BevelLook::Raised, false);
    }
    if (p.hasMinimise) {
        bevel(p.minimiseButton, BevelLook::Raised, true);
        const int32_t cx = p.minimiseButton.left + 7;
        bevel({cx - 1, ft + 10, cx + 1, ft + 12}, BevelLook::Raised, false);
    }
    if (p.hasMaximise) {
        bevel(p.maximiseButton, BevelLook::Raised, true);
        const Rect& b = p.maximiseButton;
        bevel({b.left + 2, b.top + 2, b.right - 2, b.bottom - 2},
              w.has(WindowFlag::Maximised) ? BevelLook::Sunken : BevelLook::Raised, false);
    }
    if (p.titled) gfx::line(p.titleBar.left, ft + 19, p.titleBar.right, ft + 19, g_colours.shadow);
    if (win::has(w.frameStyle, FrameStyle::Resizable) && !minimised) {
        for (int32_t i = 0; i <= 1; ++i) {
            const int colour = i == 0 ? g_colours.shadow : g_colours.reflection;
            for (int32_t y : {ft + 20 + i, fb - 21 + i}) {
                gfx::line(fl, y, fl + 2, y, colour);
                gfx::line(fr - 2, y, fr, y, colour);
            }
            for (int32_t x : {fl + 20 + i, fr - 21 + i}) {
                gfx::line(x, ft, x, ft + 3, colour);
                gfx::line(x, fb - 2, x, fb, colour);
            }
        }
    }
}

void paintPart(const Window& w, const FrameParts& p, uint16_t code) {
    if (!p.titled) return;
    const Rect* part = nullptr;
    switch (code) {
    case win::FrameSystemBoxDown:
    case win::FrameSystemBoxUp: part = p.hasSystemBox ? &p.systemBox : nullptr; break;
    case win::FrameMinimiseDown:
    case win::FrameMinimiseUp: part = p.hasMinimise ? &p.minimiseButton : nullptr; break;
    case win::FrameMaximiseDown:
    case win::FrameMaximiseUp: part = p.hasMaximise ? &p.maximiseButton : nullptr; break;
    default: part = &p.titleArea; break;
    }
    (void)w;
    if (!part || win::graphicsSuppressed()) return;
    const bool shown = win::hidePointer();
    bevel(*part, code % 2 == 0 ? BevelLook::Sunken : BevelLook::Raised, false);
    win::showPointerIf(shown);
}

bool isPartCode(uint16_t code) { return code >= win::FrameSystemBoxDown && code <= win::FrameTitleUp; }

}  // namespace

Rect frameFor(const Window& w) {
    const bool thin = win::has(w.frameStyle, FrameStyle::ThinFrame);
    return Rect::fromSize(w.x - 3, w.y - (thin ? 4 : 20), w.width + 6, w.height + (thin ? 8 : 24));
}

FrameParts frameParts(const Window& w, int32_t ox, int32_t oy) {
    FrameParts p;
    p.frame = frameFor(w).translated(ox, oy);
    p.titled = !win::has(w.frameStyle, FrameStyle::ThinFrame);
    if (!p.titled) return p;
    const int32_t L = ox + w.x, R = L + w.width - 1, ft = p.frame.top;
    const bool plainBar = w.has(WindowFlag::Minimised);
    p.titleBar = {L, ft + 4, R, ft + 4 + TitleHeight - 1};
    p.hasSystemBox = !plainBar;
    p.systemBox = {L, ft + 4, L + 14, ft + 19};
    const bool minBox = !plainBar && win::has(w.frameStyle, FrameStyle::MinimiseBox);
    const bool maxBox = !plainBar && win::has(w.frameStyle, FrameStyle::MaximiseBox);
    p.hasMinimise = minBox;
    p.hasMaximise = maxBox;
    const Rect right{R - 14, ft + 4, R, ft + 19};
    const Rect left{R - 29, ft + 4, R - 15, ft + 19};
    if (maxBox) {
        p.maximiseButton = right;
        if (minBox) p.minimiseButton = left;
    } else if (minBox) {
        p.minimiseButton = right;
    }
    const int32_t s = p.hasSystemBox ? L + 14 : L;
    p.titleAreaWidth = w.width - (p.hasSystemBox ? ButtonWidth : 0) - ButtonWidth * ((minBox ? 1 : 0) + (maxBox ? 1 : 0));
    p.titleArea = {s + 1, ft + 4, s + p.titleAreaWidth, ft + 19};
    return p;
}

bool isActive(const Window* w) {
    const Window* const root = win::desktop();
    for (; w && w != root; w = w->parent) {
        if (!w->parent || w->parent == w) return false;
        if (win::frontChild(w->parent) != w) return false;
    }
    return w == root;
}

void frameBevel(int32_t left, int32_t top, int32_t right, int32_t bottom, BevelLook look, bool fill) {
    if (win::graphicsSuppressed()) return;
    if (fill) gfx::fillBox(left, top, right, bottom, g_colours.face);
    const int light = look == BevelLook::Raised ? g_colours.reflection : g_colours.shadow;
    const int dark = look == BevelLook::Raised ? g_colours.shadow : g_colours.reflection;
    gfx::line(left, top, right, top, light);
    gfx::line(left, top, left, bottom, light);
    gfx::line(right, top, right, bottom, dark);
    gfx::line(left, bottom, right, bottom, dark);
}

int frameProcedure(Window* w, uint16_t code, int32_t ox, int32_t oy) {
    if (!w || code == win::FrameNothing15 || code == win::FrameNothing4) return 0;
    const Rect f = frameFor(*w);
    w->frameX = f.left;
    w->frameY = f.top;
    w->frameWidth = f.width();
    w->frameHeight = f.height();
    if (w->has(WindowFlag::Hidden) || code == win::FrameCompute || code == win::FrameGeometry) return 0;

    const FrameParts p = frameParts(*w, ox, oy);
    loadColours(isActive(w));
    if (isPartCode(code)) {
        paintPart(*w, p, code);
        return 0;
    }
    paintText(*w, p);
    if (code == win::FrameTextOnly || code == win::FrameTextRenew || w->foreColour == -1) return 0;
    paintGraphics(*w, p);
    win::setGraphicsView(win::target().view);
    return 0;
}

void drawFramePart(Window* w, uint16_t code) {
    if (!w || !win::screenRecord()) return;
    win::DrawingState saved;
    win::saveDrawingState(saved);
    win::setTarget(win::screenRecord(), win::TargetMode::Client);
    const win::Point o = win::absoluteOrigin(w);
    win::frameOperation(w, code, o.x, o.y);
    win::restoreDrawingState(saved);
}

namespace {

bool doubleClick(int32_t x, int32_t y) {
    return mouse::read().buttons == mouse::ButtonLeft
        && mouse::doubleClickTest(x, y, mouse::ButtonLeft) == mouse::ClickAnswer::Double;
}

win::Hit decoratedCode(const Window& w, int32_t px, int32_t py, int32_t x, int32_t y) {
    const Rect f = win::frameRect(w);
    const win::FrameStyle style = w.frameStyle;
    const bool movable = win::has(style, FrameStyle::Movable);
    const bool minimised = w.has(WindowFlag::Minimised);
    const win::Hit moveOrNothing = movable ? win::Hit::Move : win::Hit::Nothing;
    if (px < f.left + 3 || py < f.top + 4 || px > f.right - 3 || py > f.bottom - 4) {
        if (!minimised && win::has(style, FrameStyle::Resizable)) {
            if (px <= f.left + 20 && py <= f.top + 20) return win::Hit::ResizeTopLeft;
            if (px <= f.left + 20 && py >= f.bottom - 20) return win::Hit::ResizeBottomLeft;
            if (px >= f.right - 20 && py <= f.top + 20) return win::Hit::ResizeTopRight;
            if (px >= f.right - 20 && py >= f.bottom - 20) return win::Hit::ResizeBottomRight;
        }
        return moveOrNothing;
    }
    if (py >= w.y) return win::Hit::Client;
    if (minimised) return win::Hit::Move;
    const bool minBox = win::has(style, FrameStyle::MinimiseBox), maxBox = win::has(style, FrameStyle::MaximiseBox);
    if (px >= f.left + 3 && px <= f.left + 18) return win::Hit::SystemMenu;
    if (px >= f.right - 33 && px <= f.right - 18) return minBox && maxBox ? win::Hit::Minimise : moveOrNothing;
    if (px > f.right - 18 && px <= f.right - 3) {
        if (maxBox) return win::Hit::Maximise;
        if (minBox) return win::Hit::Minimise;
        return moveOrNothing;
    }
    if (!movable) return win::Hit::Nothing;
    return doubleClick(x, y) ? win::Hit::Maximise : win::Hit::Move;
}

}  // namespace

win::Hit frameHitTest(Window* w, int32_t x, int32_t y) {
    if (!w) return win::Hit::Nothing;
    const win::Point o = win::absoluteOrigin(w);
    const int32_t px = x - o.x, py = y - o.y;
    if (!win::frameRect(*w).contains(px, py)) return win::Hit::Nothing;
    win::Hit result = w->has(WindowFlag::Decorated) ? decoratedCode(*w, px, py, x, y) : win::Hit::Client;
    if (result == win::Hit::Client) {
        for (const Window* a = w; a && a != win::desktop() && a->parent != a; a = a->parent) {
            if (a->has(WindowFlag::Minimised)) {
                result = doubleClick(x, y) ? win::Hit::Minimise : win::Hit::SystemMenu;
                break;
            }
        }
    }
    if (w->has(WindowFlag::Maximised) && !w->has(WindowFlag::Minimised)) {
        switch (result) {
        case win::Hit::ResizeTopLeft:
        case win::Hit::ResizeBottomLeft:
        case win::Hit::ResizeTopRight:
        case win::Hit::ResizeBottomRight:
        case win::Hit::Move: result = win::Hit::Nothing; break;
        default: break;
        }
    }
    return result;
}

}  // namespace kob::wm
