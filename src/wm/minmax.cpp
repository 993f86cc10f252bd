// Maximise and minimise: the restore rectangle keeps the last normal geometry, a window minimised from
// the maximised state comes back maximised, and pictures line up below the top of the visible desktop.
#include "wm/minmax.h"

#include <algorithm>
#include <cstdlib>

#include "platform/machine/graphics.h"
#include "window/target.h"

namespace kob::wm {

using win::Window;
using win::FrameStyle;
using win::WindowFlag;

namespace {

// Switches a window between normal, maximised and minimised and picks the spot for its minimised
// picture. The restore rectangle is filled only when leaving the normal state, so passing from
// minimised to maximised or back does not overwrite it. Both flags may be set together, which
// means minimised from maximised. The picture position is remembered separately, so that a window
// can return to the same spot.
constexpr int32_t TitleHeight = 16;
constexpr int32_t SmallShrink = 16;
constexpr win::WindowFlag SmallBits = WindowFlag::SmallPicture | WindowFlag::SmallPictureAlt;
constexpr int32_t PictureGap = 32;      // no other picture closer than this in both directions
constexpr int32_t PictureStepX = 40;
constexpr int32_t PictureStepY = 64;
constexpr int32_t FirstPictureX = 8, FirstPictureY = 32;

void saveRestore(Window* w) {
    w->restoreX = w->x;
    w->restoreY = w->y;
    w->restoreWidth = w->width;
    w->restoreHeight = w->height;
}

void toRestore(Window* w) {
    win::moveResize(w, w->restoreX, w->restoreY, w->restoreWidth, w->restoreHeight, win::Msg::Resized);
}

// Looks at all children, minimised or not. One still at (0, 0) does not block the first candidate
// (8, 32) in an unscrolled parent, because the vertical distance of 32 is not below the gap.
bool pictureNear(const Window* parent, int32_t x, int32_t y) {
    const Window* head = parent->client;
    for (const Window* c = head->next; c && c != head; c = c->next)
        if (std::abs(c->pictureX - x) < PictureGap && std::abs(c->pictureY - y) < PictureGap) return true;
    return false;
}

}  // namespace

void toggleMaximise(Window* w) {
    if (!w || !w->parent) return;
    if (w->has(WindowFlag::Maximised)) {
        win::clearFlags(w, WindowFlag::Minimised | WindowFlag::Maximised);
        toRestore(w);
        return;
    }
    win::setFlags(w, WindowFlag::Maximised);
    // A minimised window's current geometry is that of its picture; saving it would lose the
    // normal size. The test must come before the flag is cleared.
    if (!w->has(WindowFlag::Minimised)) saveRestore(w);
    win::clearFlags(w, WindowFlag::Minimised);
    const Window* p = w->parent;
    const bool thin = win::has(w->frameStyle, FrameStyle::ThinFrame);
    // In a parent of 400 by 300 on a larger screen, a titled window gets 400 by 284 and starts 16
    // below the visible top; with a small-picture flag it gets 384 by 268.
    int32_t width = std::min<int32_t>(p->width, gfx::ScreenWidth);
    int32_t height = std::min<int32_t>(p->height, gfx::ScreenHeight) - (thin ? 0 : TitleHeight);
    if (w->has(SmallBits)) {
        width -= SmallShrink;
        height -= SmallShrink;
    }
    win::setTarget(win::screenRecord(), win::TargetMode::Client);
    win::moveResize(w, p->scrollX, p->scrollY + (thin ? 0 : TitleHeight), width, height, win::Msg::Resized);
}

void toggleMinimise(Window* w) {
    if (!w || !w->parent) return;
    if (w->has(WindowFlag::Minimised)) {
        w->pictureX = w->x;
        w->pictureY = w->y;
        if (w->has(WindowFlag::Maximised)) {
            // Cleared so that the toggle takes its maximising branch. Minimised is still set at
            // that point, which keeps the toggle from saving the picture's geometry as the restore
            // rectangle.
            win::clearFlags(w, WindowFlag::Maximised);
            toggleMaximise(w);
        } else {
            win::setTarget(w->parent, win::TargetMode::Client);
            win::clearFlags(w, WindowFlag::Minimised);
            toRestore(w);
        }
        return;
    }
    // A maximised window already has its normal geometry in the restore rectangle.
    if (!w->has(WindowFlag::Maximised)) saveRestore(w);
    const win::Point place = picturePlace(w);
    const int32_t size = w->has(SmallBits) ? SmallPictureSize : PictureSize;
    win::setFlags(w, WindowFlag::Minimised);
    win::setTarget(w->parent, win::TargetMode::Client);
    win::moveResize(w, place.x, place.y, size, size, win::Msg::Resized);
    win::sendToBack(w);
    w->pictureX = w->x;
    w->pictureY = w->y;
}

win::Point picturePlace(const Window* w) {
    if (!w || !w->parent || !w->parent->client) return {FirstPictureX, FirstPictureY};
    const Window* p = w->parent;
    const int32_t ox = p->scrollX, oy = p->scrollY;
    const int32_t px = w->pictureX, py = w->pictureY;
    // The remembered spot is used again only if a full-size picture there lies wholly within the
    // visible part; (0, 0) stands for no spot yet.
    if ((px != 0 || py != 0) && px >= ox && px <= ox + gfx::ScreenWidth - PictureSize && py >= oy &&
        py <= oy + gfx::ScreenHeight - PictureSize)
        return {px, py};
    int32_t cx = ox + FirstPictureX, cy = oy + FirstPictureY;
    // Every child can block at most one candidate, so this many steps always find a free one.
    for (int guard = 0; guard < 65536; ++guard) {
        if (!pictureNear(p, cx, cy)) break;
        cx += PictureStepX;
        // In an unscrolled parent 200 wide, x runs 8, 48, 88, 128, 168; the next, 208, would stick
        // out, so the search goes on at x = 8, 64 lower.
        if (cx + PictureSize > p->width) {
            cx = FirstPictureX;
            cy += PictureStepY;
        }
    }
    return {cx, cy};
}

}  // namespace kob::wm
