// The rectangle type: inclusive edges, intersection, and shatter's pieces over a table of overlaps.
#include <gtest/gtest.h>

#include "base/rect.h"

namespace kob {
namespace {

TEST(Rect, FromSizeAndEdges) {
    const Rect r = Rect::fromSize(10, 20, 30, 40);
    EXPECT_EQ(r, (Rect{10, 20, 39, 59}));
    EXPECT_EQ(r.width(), 30);
    EXPECT_EQ(r.height(), 40);
    EXPECT_TRUE(r.contains(39, 59));
    EXPECT_FALSE(r.contains(40, 59));
    EXPECT_TRUE(Rect::fromSize(0, 0, 0, 5).isEmpty());
    EXPECT_TRUE(Rect{}.isEmpty());
    EXPECT_EQ(Rect{}.area(), 0);
}

TEST(Rect, IntersectAndUnite) {
    const Rect a{0, 0, 99, 99}, b{50, 60, 200, 70};
    EXPECT_EQ(a.intersected(b), (Rect{50, 60, 99, 70}));
    EXPECT_TRUE(a.intersects(b));
    EXPECT_FALSE(a.intersects(Rect{100, 0, 120, 10}));  // touching is not overlapping
    EXPECT_EQ(a.united(b), (Rect{0, 0, 200, 99}));
    EXPECT_EQ(a.united(Rect{}), a);
}

// Pieces lie inside the region, miss the hammer, do not overlap, and with the overlap add up to the region.
TEST(Rect, ShatterProperties) {
    const Rect region{100, 100, 299, 199};
    const Rect hammers[] = {
        {150, 120, 200, 150}, {50, 50, 150, 150},  {250, 150, 400, 300}, {0, 0, 999, 999},
        {100, 100, 299, 199}, {120, 0, 140, 999},  {0, 130, 999, 140},   {300, 100, 310, 199},
        {99, 99, 100, 100},   {-50, 150, 120, 160}, {299, 199, 299, 199},
    };
    for (const Rect& h : hammers) {
        Rect pieces[4];
        const int n = shatter(region, h, pieces);
        int64_t area = region.intersected(h).area();
        for (int i = 0; i < n; ++i) {
            EXPECT_FALSE(pieces[i].isEmpty());
            EXPECT_TRUE(region.contains(pieces[i]));
            EXPECT_FALSE(pieces[i].intersects(h));
            for (int j = i + 1; j < n; ++j) EXPECT_FALSE(pieces[i].intersects(pieces[j]));
            area += pieces[i].area();
        }
        EXPECT_EQ(area, region.area()) << h.left << "," << h.top << "," << h.right << "," << h.bottom;
    }
}

TEST(Rect, ShatterOrderAboveLeftRightBelow) {
    Rect pieces[4];
    ASSERT_EQ(shatter(Rect{0, 0, 99, 99}, Rect{40, 40, 59, 59}, pieces), 4);
    EXPECT_EQ(pieces[0], (Rect{0, 0, 99, 39}));
    EXPECT_EQ(pieces[1], (Rect{0, 40, 39, 59}));
    EXPECT_EQ(pieces[2], (Rect{60, 40, 99, 59}));
    EXPECT_EQ(pieces[3], (Rect{0, 60, 99, 99}));
    EXPECT_EQ(shatter(Rect{0, 0, 9, 9}, Rect{20, 20, 30, 30}, pieces), 1);
    EXPECT_EQ(pieces[0], (Rect{0, 0, 9, 9}));
    EXPECT_EQ(shatter(Rect{}, Rect{20, 20, 30, 30}, pieces), 0);
}

}  // namespace
}  // namespace kob
