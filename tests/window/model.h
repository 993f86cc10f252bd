// What the screen should show for a tree of plain windows: the front-most visible window at each
// pixel, in its border colour on the border band and its background in the client area.
#pragma once
#include <string>
#include <vector>

#include "base/rect.h"
#include "platform/machine/graphics.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::win::testing {

inline Rect screenClient(const Window* w) {
    const Point o = absoluteOrigin(w);
    return clientRect(*w).translated(o.x, o.y);
}

inline Rect screenFrameOf(const Window* w) {
    const Point o = absoluteOrigin(w);
    return frameRect(*w).translated(o.x, o.y);
}

// -2 when the pixel belongs to nothing painted (a colour of -1).
inline int expectedColour(const Window* w, int x, int y) {
    const Rect client = screenClient(w);
    if (!client.contains(x, y)) return w->foreColour < 0 || w->border == 0 ? -2 : w->foreColour;
    const Window* head = w->client;
    for (const Window* c = head->next; c != head; c = c->next) {
        if (c->has(WindowFlag::Hidden)) continue;
        if (screenFrameOf(c).contains(x, y) && client.contains(x, y)) return expectedColour(c, x, y);
    }
    return w->backColour < 0 ? -2 : w->backColour;
}

// Number of pixels that differ from the model; the first few are described in `where`.
inline int screenMismatches(std::string* where = nullptr) {
    int bad = 0;
    for (int y = 0; y < kob::gfx::ScreenHeight; ++y)
        for (int x = 0; x < kob::gfx::ScreenWidth; ++x) {
            const int want = expectedColour(desktop(), x, y);
            if (want == -2) continue;
            const int got = kob::gfx::pixel(x, y);
            if (got != want) {
                if (where && bad < 5)
                    *where += "(" + std::to_string(x) + "," + std::to_string(y) + ") got " + std::to_string(got) +
                              " want " + std::to_string(want) + "; ";
                ++bad;
            }
        }
    return bad;
}

}  // namespace kob::win::testing
