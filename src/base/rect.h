// The one rectangle type of the shell: inclusive edges, as views, frames and clips are given.
// Client areas are stored as position and size; fromSize() is the one place that converts.
#pragma once
#include <cstdint>

namespace kob {

struct Rect {
    int32_t left = 0, top = 0, right = -1, bottom = -1;  // inclusive; the default is empty

    static constexpr Rect fromSize(int32_t x, int32_t y, int32_t width, int32_t height) {
        return Rect{x, y, x + width - 1, y + height - 1};
    }
    constexpr int32_t width() const { return right - left + 1; }
    constexpr int32_t height() const { return bottom - top + 1; }
    constexpr bool isEmpty() const { return left > right || top > bottom; }
    constexpr bool contains(int32_t x, int32_t y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    constexpr bool contains(const Rect& r) const {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    // Larger left and top, smaller right and bottom; the result may be empty.
    constexpr Rect intersected(const Rect& r) const {
        return Rect{left > r.left ? left : r.left, top > r.top ? top : r.top,
                    right < r.right ? right : r.right, bottom < r.bottom ? bottom : r.bottom};
    }
    constexpr bool intersects(const Rect& r) const { return !intersected(r).isEmpty(); }
    // The smallest rectangle holding both (an empty one adds nothing).
    constexpr Rect united(const Rect& r) const {
        if (isEmpty()) return r;
        if (r.isEmpty()) return *this;
        return Rect{left < r.left ? left : r.left, top < r.top ? top : r.top,
                    right > r.right ? right : r.right, bottom > r.bottom ? bottom : r.bottom};
    }
    constexpr Rect translated(int32_t dx, int32_t dy) const {
        return Rect{left + dx, top + dy, right + dx, bottom + dy};
    }
    constexpr int64_t area() const { return isEmpty() ? 0 : int64_t(width()) * height(); }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The region minus the hammer, as at most four non-empty pieces in this order: above the hammer,
// left of it, right of it, below it (the side pieces span only the hammer's rows). When the two do
// not overlap the region itself is the one piece. Returns the number of pieces written to out.
int shatter(const Rect& region, const Rect& hammer, Rect out[4]);

}  // namespace kob
