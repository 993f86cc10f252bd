// Graphics planes: filled boxes at byte boundaries, view clipping, lines, the inverting outline, palette.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/machine/graphics.h"

using namespace kob;

namespace {

using gfx::ScreenHeight;
using gfx::ScreenWidth;

// Draws into the four graphics planes and reads the result back, pixel by pixel or as raw bytes. A
// colour is a 4-bit number with one bit in each plane, and pixel() puts those bits together again.
// Planes, view and palette are shared by the whole process, so the tests begin with gfx::init(),
// which also removes a view left by an earlier test. Where a call must draw nothing, an unchanged
// generation() shows that it was dropped, even if drawing would have left the same colours.
std::vector<uint8_t> planesCopy() {
    std::vector<uint8_t> out;
    for (int p = 0; p < gfx::PlaneCount; ++p) {
        const uint8_t* d = gfx::planeData(p);
        out.insert(out.end(), d, d + gfx::PlaneBytes);
    }
    return out;
}

// A fixed pseudo-random picture, so that inversions and clipping are checked against every colour.
void noise() {
    // A linear congruential generator with a fixed start, so the picture is the same each time.
    // The unsigned product wraps by definition, and bits 16 to 23 are used because the low bits of
    // such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (int p = 0; p < gfx::PlaneCount; ++p) {
        uint8_t* d = gfx::plane(p, Rect{0, 0, ScreenWidth - 1, ScreenHeight - 1});
        for (int i = 0; i < gfx::PlaneBytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            d[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
}

// Scans the whole screen, so stray pixels far from the expected shape are counted too.
int countColour(int colour) {
    int n = 0;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) n += gfx::pixel(x, y) == colour;
    return n;
}

// Fails in both directions: on a pixel inside that lacks the colour and on a pixel outside that
// has it.
bool onlyInside(int colour, int x1, int y1, int x2, int y2) {
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
            if ((gfx::pixel(x, y) == colour) != inside) return false;
        }
    return true;
}

}  // namespace

TEST(Graphics, FillBoxExactAtByteBoundaries) {
    struct Case {
        int x1, x2;
    };
    // Eight pixels share a byte, so the ranges cover each kind of edge: within one byte (5..6),
    // exactly one byte (8..15), across a boundary (7..8), partial at both ends (3..12), and the
    // last byte of the row (632..639).
    const Case cases[] = {{0, 0},   {0, 7},     {7, 7},   {7, 8},   {8, 15},   {3, 12},  {9, 9},
                          {15, 16}, {1, 638},   {0, 639}, {632, 639}, {639, 639}, {5, 6},  {100, 300}};
    for (const Case& c : cases) {
        // 5 is 0101 and 10 is 1010 in binary, so together they set each plane once and leave it
        // clear once.
        for (int colour : {5, 15, 10}) {
            gfx::init();
            gfx::fillBox(0, 0, 639, 399, 0);
            // Given in reverse order: the box takes its corners either way round.
            gfx::fillBox(c.x2, 11, c.x1, 10, colour);
            // Rows 9 and 12 lie just outside the box and must stay empty.
            for (int y = 9; y <= 12; ++y)
                for (int x = 0; x < ScreenWidth; ++x) {
                    bool inside = y >= 10 && y <= 11 && x >= c.x1 && x <= c.x2;
                    ASSERT_EQ(gfx::pixel(x, y), inside ? colour : 0)
                        << "x " << c.x1 << ".." << c.x2 << " colour " << colour << " at " << x << "," << y;
                }
        }
    }
}

TEST(Graphics, FillBoxReplacesAllPlanes) {
    gfx::init();
    gfx::fillBox(0, 0, 639, 399, 15);
    // Going from 15 to 6 (0110) has to clear two planes, not only set bits, while the neighbours
    // at x 2 and 21 share bytes with the box and keep their colour.
    gfx::fillBox(3, 3, 20, 4, 6);
    EXPECT_EQ(gfx::pixel(3, 3), 6);
    EXPECT_EQ(gfx::pixel(20, 4), 6);
    EXPECT_EQ(gfx::pixel(21, 4), 15);
    EXPECT_EQ(gfx::pixel(2, 3), 15);
}

TEST(Graphics, ViewClipsFillLineAndBox) {
    gfx::init();
    gfx::setView(100, 100, 199, 149);
    gfx::fillBox(50, 50, 300, 300, 5);
    EXPECT_TRUE(onlyInside(5, 100, 100, 199, 149));

    gfx::init();
    gfx::setView(100, 100, 199, 149);
    gfx::line(0, 120, 639, 120, 3);  // horizontal across the view
    EXPECT_TRUE(onlyInside(3, 100, 120, 199, 120));
    gfx::line(150, -50, 150, 400, 4);  // vertical across it
    // The view holds rows 100 to 149, hence 50 pixels. The crossing at (150,120) now belongs to
    // this line.
    EXPECT_EQ(countColour(4), 50);
    gfx::line(90, 90, 160, 160, 7);    // diagonal from outside to outside
    for (int i = 100; i <= 149; ++i) EXPECT_EQ(gfx::pixel(i, i), 7) << i;
    EXPECT_EQ(countColour(7), 50);
    // The diagonal would meet the vertical line at (150,150), one row below the view, so it
    // overwrites none of it.
    EXPECT_EQ(countColour(4), 50);
}

TEST(Graphics, BoxOutlinePartlyOutsideView) {
    gfx::init();
    gfx::setView(100, 100, 199, 149);
    // Left and top edges fall outside the view: only the right and bottom edges show, cut to the view.
    gfx::box(50, 50, 150, 120, 9);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            // The right edge remains from y 100 to 120 and the bottom edge from x 100 to 150; the
            // view's own border must not be drawn as an edge.
            bool edge = (x == 150 && y >= 100 && y <= 120) || (y == 120 && x >= 100 && x <= 150);
            ASSERT_EQ(gfx::pixel(x, y), edge ? 9 : 0) << x << "," << y;
        }
    // A box around the whole view draws nothing.
    uint64_t before = gfx::generation();
    gfx::box(90, 90, 210, 160, 9);
    EXPECT_EQ(gfx::generation(), before);
}

TEST(Graphics, ViewIsNormalisedClampedOrEmpty) {
    gfx::init();
    // Corners given in reverse are swapped on each axis separately.
    gfx::setView(300, 200, 100, 50);
    gfx::View v = gfx::view();
    EXPECT_EQ(v.x1, 100);
    EXPECT_EQ(v.y1, 50);
    EXPECT_EQ(v.x2, 300);
    EXPECT_EQ(v.y2, 200);

    gfx::setView(-20, -5, 700, 500);
    v = gfx::view();
    EXPECT_EQ(v.x1, 0);
    EXPECT_EQ(v.y1, 0);
    EXPECT_EQ(v.x2, 639);
    EXPECT_EQ(v.y2, 399);

    // Wholly off the screen: an empty view, and nothing draws.
    for (gfx::View off : {gfx::View{640, 0, 700, 100}, gfx::View{-50, 0, -1, 100}, gfx::View{0, 400, 10, 500}}) {
        // The order matters: init() clears the planes and restores the full view, so the view
        // under test is set after it.
        gfx::init();
        gfx::setView(off.x1, off.y1, off.x2, off.y2);
        v = gfx::view();
        // An empty view is recognised by crossed bounds on either axis, since these cases leave
        // the screen sideways or downwards.
        EXPECT_TRUE(v.x1 > v.x2 || v.y1 > v.y2);
        uint64_t before = gfx::generation();
        gfx::fillBox(0, 0, 639, 399, 15);
        gfx::line(0, 0, 639, 399, 15);
        gfx::box(0, 0, 639, 399, 15);
        EXPECT_EQ(gfx::generation(), before);
        EXPECT_EQ(countColour(0), ScreenWidth * ScreenHeight);
    }
}

TEST(Graphics, LinesInEveryDirection) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {{10, 10, 30, 17}, {30, 17, 10, 10}, {10, 10, 17, 30}, {17, 30, 10, 10},
                          {10, 30, 30, 10}, {30, 10, 10, 30}, {5, 5, 5, 5},     {0, 399, 639, 0}};
    for (const Case& c : cases) {
        gfx::init();
        gfx::line(c.x1, c.y1, c.x2, c.y2, 12);
        // A line has one pixel for each step along its longer axis: from (10,10) to (30,17) that
        // is 20 steps and 21 pixels.
        int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        EXPECT_EQ(countColour(12), steps + 1) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
        EXPECT_EQ(gfx::pixel(c.x1, c.y1), 12);
        EXPECT_EQ(gfx::pixel(c.x2, c.y2), 12);
    }
}

TEST(Graphics, ColourOutsideThePaletteDrawsNothing) {
    gfx::init();
    uint64_t before = gfx::generation();
    // Cutting these to 4 bits would turn -1 and 255 into 15 and 16 into 0. Drawing with 0 on an
    // empty screen changes no pixel, so only the generation would give it away.
    for (int colour : {-1, 16, 255}) {
        gfx::fillBox(0, 0, 639, 399, colour);
        gfx::line(0, 0, 639, 399, colour);
        gfx::box(0, 0, 639, 399, colour);
    }
    EXPECT_EQ(gfx::generation(), before);
    EXPECT_EQ(countColour(0), ScreenWidth * ScreenHeight);
}

TEST(Graphics, HugeCoordinatesDoNotOverflow) {
    gfx::init();
    // The two ends are 4,000,000,000 apart, more than a signed 32-bit int can hold, so differences
    // taken in int before clipping would overflow.
    gfx::line(-2000000000, 5, 2000000000, 5, 2);
    gfx::fillBox(-2000000000, 10, 2000000000, 10, 2);
    // Only the bottom edge, at y 20, crosses the screen.
    gfx::box(-2000000000, -2000000000, 2000000000, 20, 2);
    EXPECT_EQ(gfx::pixel(0, 5), 2);
    EXPECT_EQ(gfx::pixel(639, 10), 2);
    EXPECT_EQ(gfx::pixel(320, 20), 2);
}

TEST(Graphics, InvertBoxTwiceRestores) {
    struct Case {
        int x1, y1, x2, y2;
        int cx1, cy1, cx2, cy2;  // the outline after clamping, cx1 > cx2 when nothing is drawn
    };
    // Corners in reverse order draw nothing here, unlike in fillBox, and are marked by cx1 1 and
    // cx2 0. A box wholly above and to the left is clamped to the single pixel (0,0).
    const Case cases[] = {
        {10, 20, 100, 80, 10, 20, 100, 80},      {-10, -10, 50, 50, 0, 0, 50, 50},
        {600, 350, 700, 450, 600, 350, 639, 399}, {10, 10, 10, 50, 10, 10, 10, 50},
        {10, 10, 50, 10, 10, 10, 50, 10},         {5, 5, 5, 5, 5, 5, 5, 5},
        {0, 0, 639, 399, 0, 0, 639, 399},         {7, 7, 8, 8, 7, 7, 8, 8},
        {-5, -5, -1, -1, 0, 0, 0, 0},             {50, 10, 10, 50, 1, 0, 0, 0},
        {10, 50, 50, 10, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        gfx::init();
        noise();
        gfx::setView(300, 300, 310, 310);  // the outline ignores the view
        std::vector<uint8_t> before = planesCopy();
        std::vector<int> colours(ScreenWidth * ScreenHeight);
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x) colours[y * ScreenWidth + x] = gfx::pixel(x, y);

        gfx::invertBox(c.x1, c.y1, c.x2, c.y2);
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x) {
                bool inBox = c.cx1 <= c.cx2 && x >= c.cx1 && x <= c.cx2 && y >= c.cy1 && y <= c.cy2;
                // A corner lies on two edges, and in a box one pixel wide the left and right edges
                // coincide. Such pixels must still be inverted exactly once, because a second
                // inversion would undo the first.
                bool outline = inBox && (x == c.cx1 || x == c.cx2 || y == c.cy1 || y == c.cy2);
                int was = colours[y * ScreenWidth + x];
                ASSERT_EQ(gfx::pixel(x, y), outline ? (was ^ 15) : was)
                    << "rect " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " at " << x << "," << y;
            }
        // XOR with 15 is its own inverse (5 becomes 10, then 5 again), so repeating the call must
        // bring back every byte of the planes.
        gfx::invertBox(c.x1, c.y1, c.x2, c.y2);
        EXPECT_TRUE(planesCopy() == before) << "rect " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
}

TEST(Graphics, PaletteShadow) {
    gfx::init();
    EXPECT_EQ(gfx::palette(15).red, 15);
    EXPECT_EQ(gfx::palette(0).green, 0);
    uint64_t before = gfx::generation();
    gfx::setPalette(3, 1, 2, 3);
    EXPECT_GT(gfx::generation(), before);
    gfx::Rgb e = gfx::palette(3);
    EXPECT_EQ(e.red, 1);
    EXPECT_EQ(e.green, 2);
    EXPECT_EQ(e.blue, 3);
    // Levels are clamped, not masked: 20 becomes 15, where keeping its low four bits would give 4.
    gfx::setPalette(4, 20, -1, 15);  // levels are 4 bits
    e = gfx::palette(4);
    EXPECT_EQ(e.red, 15);
    EXPECT_EQ(e.green, 0);
    EXPECT_EQ(e.blue, 15);
    gfx::setPalette(16, 1, 1, 1);  // no such entry: ignored
    gfx::setPalette(-1, 1, 1, 1);
    // Reading an entry that does not exist gives level 0.
    EXPECT_EQ(gfx::palette(16).red, 0);
    gfx::init();
    // init() brings back the default palette, undoing the change to entry 3.
    EXPECT_EQ(gfx::palette(3).red, 7);
}

TEST(Graphics, PlaneAccessAndPixelBounds) {
    gfx::init();
    uint64_t before = gfx::generation();
    // The highest bit of a byte is its leftmost pixel, and the green plane counts as 4 in the
    // colour number.
    gfx::plane(gfx::PlaneGreen, Rect{0, 0, 0, 0})[0] = 0x80;
    // Byte 79 of row 1 holds x 632 to 639, and its lowest bit is x 639; the intensity plane counts
    // as 8.
    gfx::plane(gfx::PlaneIntensity, Rect{639, 1, 639, 1})[gfx::BytesPerRow + 79] = 0x01;
    EXPECT_GT(gfx::generation(), before);
    EXPECT_EQ(gfx::pixel(0, 0), 4);
    EXPECT_EQ(gfx::pixel(1, 0), 0);
    EXPECT_EQ(gfx::pixel(639, 1), 8);
    EXPECT_EQ(gfx::pixel(-1, 0), -1);
    EXPECT_EQ(gfx::pixel(640, 0), -1);
    EXPECT_EQ(gfx::pixel(0, 400), -1);
    // Planes are numbered 0 to 3; any caller passing a computed number has to expect null.
    EXPECT_EQ(gfx::plane(4, Rect{}), nullptr);
}
