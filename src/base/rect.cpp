// Rectangle splitting for occlusion and damage: the region minus one rectangle.
#include "base/rect.h"

namespace kob {

int shatter(const Rect& region, const Rect& hammer, Rect out[4]) {
    if (region.isEmpty()) return 0;
    if (!region.intersects(hammer)) {
        out[0] = region;
        return 1;
    }
    const Rect pieces[4] = {
        {region.left, region.top, region.right, hammer.top - 1},
        {region.left, hammer.top, hammer.left - 1, hammer.bottom},
        {hammer.right + 1, hammer.top, region.right, hammer.bottom},
        {region.left, hammer.bottom + 1, region.right, region.bottom},
    };
    int count = 0;
    for (const Rect& piece : pieces) {
        const Rect clipped = piece.intersected(region);
        if (!clipped.isEmpty()) out[count++] = clipped;
    }
    return count;
}

}  // namespace kob
