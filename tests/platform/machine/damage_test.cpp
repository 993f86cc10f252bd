// Damage tracking: a composer that recomposes only what drawing calls and text writes recorded shows the
// same picture as a full composition, and its changed rectangles cover every pixel that changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "platform/machine/compose.h"
#include "platform/machine/damage.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "support/kept.h"

using namespace kob;

namespace {

constexpr int PixelCount = screen::Width * screen::Height;

// Each test draws through the gfx, text and mouse calls, whose state outlives a test, and then
// calls check(). That brings the composer's kept picture up to date, compares it with a
// composition made from nothing, and leaves the reported rectangles in `last` for the test to
// examine.
class Damage : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::init();
        text::reset();
        mouse::hostSetPresent(true);
        mouse::reset();
        // Opened after the resets, so the composer meets the cleared planes and text and not what
        // an earlier test left.
        composer = screen::openComposer();
    }
    void TearDown() override {
        screen::closeComposer(composer);
        mouse::reset();
    }

    // Updates the composer and checks it against a full composition and against the picture before.
    void check(const std::string& step) {
        // Taken before the update, which overwrites the kept picture; without this copy there
        // would be nothing to tell changed pixels by.
        const std::vector<uint32_t> before = testsupport::keptPicture(composer);
        screen::Changes changes{};
        screen::update(composer, changes);
        screen::compose(full.get());
        const std::vector<uint32_t> keptColours = testsupport::keptPicture(composer);
        const uint32_t* kept = keptColours.data();
        // A failed ASSERT leaves check() but not the test that called it, and `last` then still
        // holds the result of an earlier check. Loops therefore ask HasFatalFailure() before they
        // go on.
        ASSERT_GE(changes.count, 0);
        ASSERT_LE(changes.count, screen::MaxChangedRects);
        // Rectangles hold both corners, so the last valid column and row are Width - 1 and Height
        // - 1.
        const Rect screenRect{0, 0, screen::Width - 1, screen::Height - 1};
        for (int i = 0; i < changes.count; ++i) {
            ASSERT_TRUE(screenRect.contains(changes.rects[i])) << step;
            // Comparing each rectangle with those before it tests every pair once; the changes may
            // not overlap.
            for (int j = 0; j < i; ++j) ASSERT_FALSE(changes.rects[i].intersects(changes.rects[j])) << step;
        }
        ASSERT_EQ(std::memcmp(kept, full.get(), PixelCount * sizeof(uint32_t)), 0) << step << ": " << firstDifference(kept);
        // The cover test runs one way: a changed pixel must lie in a rectangle, but a rectangle
        // may also hold unchanged pixels. Tests that need exact bounds compare `last` themselves.
        for (int i = 0; i < PixelCount; ++i) {
            if (kept[i] == before[i]) continue;
            const int x = i % screen::Width, y = i / screen::Width;
            bool covered = false;
            for (int r = 0; r < changes.count && !covered; ++r) covered = changes.rects[r].contains(x, y);
            ASSERT_TRUE(covered) << step << ": changed pixel " << x << "," << y << " outside the changes";
        }
        last = changes;
    }

    // Evaluated only when the comparison has failed, as gtest builds the streamed message just for
    // a failure.
    std::string firstDifference(const uint32_t* kept) const {
        for (int i = 0; i < PixelCount; ++i)
            if (kept[i] != full[i]) return "pixel " + std::to_string(i % screen::Width) + "," + std::to_string(i / screen::Width);
        return "none";
    }

    screen::Composer* composer = nullptr;
    std::unique_ptr<uint32_t[]> full = std::make_unique<uint32_t[]>(PixelCount);
    // Set at the end of check(), so it describes the latest update that passed.
    screen::Changes last{};
};

}  // namespace

TEST_F(Damage, FirstUpdateIsWholeThenNothingChanges) {
    check("first");
    EXPECT_TRUE(last.whole);
    check("idle");
    EXPECT_FALSE(last.whole);
    EXPECT_EQ(last.count, 0);
}

// Each case draws once and names the rectangles the update may report: exactly the tiles whose pixels it
// changed (a tile drawn over in the colour it had is no change).
TEST_F(Damage, DrawingReportsOnlyItsTiles) {
    // Uses up the whole first update, so that the cases after it get partial ones.
    check("first");
    struct Case {
        const char* name;
        void (*draw)();
        Rect expected;
    };
    // The cases share one screen and depend on their order: "same fill box again" reports nothing
    // only because the case before it drew that box. An empty Rect stands for no change.
    const Case cases[] = {
        {"fill box", [] { gfx::fillBox(9, 17, 20, 40, 4); }, Rect{8, 16, 23, 47}},
        {"same fill box again", [] { gfx::fillBox(9, 17, 20, 40, 4); }, Rect{}},
        {"wider box over it", [] { gfx::fillBox(9, 17, 30, 40, 4); }, Rect{16, 16, 31, 47}},
        {"pixel line", [] { gfx::line(100, 100, 100, 100, 2); }, Rect{96, 96, 103, 111}},
        {"text", [] { text::gotoXY(3, 5); text::putString("ab", 2); }, Rect{16, 64, 31, 79}},
        {"same text again", [] { text::gotoXY(3, 5); text::putString("ab", 2); }, Rect{}},
        {"icon bytes",
         [] {
             // The rectangle names the pixels about to be written through the pointer. The offset
             // counts from the start of the plane: bytes 20 and 21 of row 200 are columns 160 to
             // 175, and row 200 lies in the tile row 192 to 207.
             uint8_t* red = gfx::plane(gfx::PlaneRed, Rect{160, 200, 175, 200});
             red[200 * gfx::BytesPerRow + 20] = red[200 * gfx::BytesPerRow + 21] = 0xFF;
         },
         Rect{160, 192, 175, 207}},
        {"clipped by the view",
         [] {
             gfx::setView(0, 0, 7, 15);
             gfx::fillBox(0, 0, 639, 399, 7);
             gfx::setView(0, 0, 639, 399);
         },
         Rect{0, 0, 7, 15}},
    };
    for (const Case& c : cases) {
        c.draw();
        check(c.name);
        EXPECT_FALSE(last.whole) << c.name;
        if (c.expected.isEmpty()) {
            EXPECT_EQ(last.count, 0) << c.name;
        } else {
            // Fatal, because the next line reads rects[0].
            ASSERT_EQ(last.count, 1) << c.name;
            EXPECT_EQ(last.rects[0], c.expected) << c.name;
        }
    }
}

// A write rebuilds only the characters its cells can change: the one before it (a lead byte that pairs
// with a written cell, or no longer) and those after it as far as the pairs moved.
TEST_F(Damage, TextWritesNextToDoubleBytePairs) {
    text::gotoXY(1, 5);
    // The literal is split after \x9f because a hex escape takes every hex digit that follows, and
    // b and c are hex digits. The pairs lie in columns 2-3, 5-6, 7-8 and 9-10.
    const std::string row = "a\x88\x9f" "b\x88\x9f\x88\x9f\x88\x9f" "c";
    text::putString(row.data(), static_cast<int>(row.size()));
    check("first");
    struct Step {
        const char* name;
        int column;  // 1-based
        const char* bytes;
        bool cursorHere;  // a block cursor shown at the column first
        bool same = false;  // the cells hold these bytes already
    };
    // Every step edits the row as the steps before left it, so moving or removing one changes what
    // the later ones test.
    const Step steps[] = {
        {"trail replaced: the lead before it stands alone", 3, "x", false},
        {"trail put back: the pair joins again", 3, "\x9f", false},
        {"lead replaced: the trail after it stands alone", 2, "y", false},
        {"a lead before a run of pairs moves every pair after it", 4, "\x88", false},
        {"and taken away again", 4, "b", false},
        {"the same bytes again", 4, "b", false, true},
        {"a lead in the last column", 80, "\x88", false},
        {"a pair in the last two columns", 79, "\x88\x9f", false},
        {"its lead replaced", 79, "z", false},
        {"under the cursor on a right half", 3, "\x9f", true},
        {"beside the cursor", 2, "\x88", true},
        {"a pair at the cursor", 6, "\x88\x9f", true},
    };
    for (const Step& step : steps) {
        const int length = static_cast<int>(std::strlen(step.bytes));
        if (step.cursorHere) {
            text::setCursorShape(text::CursorShape::Block);
            text::gotoXY(step.column + 1, 5);
            check(std::string(step.name) + ": cursor");
        }
        // Needed again after the cursor was placed, since the write starts at the current
        // position.
        text::gotoXY(step.column, 5);
        text::putString(step.bytes, length);
        check(step.name);
        if (step.same) {
            EXPECT_EQ(last.count, 0) << step.name;
        }
        // Hiding the cursor gets its own check: the cells it covered must come back, and the next
        // step starts without it.
        text::setCursorShape(text::CursorShape::Hidden);
        check(std::string(step.name) + ": no cursor");
        if (HasFatalFailure()) return;
    }
}

TEST_F(Damage, PaletteAndResetsRedrawEverything) {
    check("first");
    gfx::setPalette(0, 3, 3, 3);
    check("palette");
    EXPECT_TRUE(last.whole);
    text::reset();
    check("text reset");  // every row rebuilt, but only cells whose picture changed are reported
    EXPECT_FALSE(last.whole);
    gfx::init();
    check("planes cleared");
    EXPECT_TRUE(last.whole);
}

TEST_F(Damage, ManyScatteredChangesBecomeOneBound) {
    check("first");
    // The points are 16 columns apart, so no two share a tile. The last is at 624,351, in the tile
    // that ends at 631,351, which gives the far corner of the single bound.
    for (int i = 0; i < 40; ++i) gfx::line(i * 16, i * 9, i * 16, i * 9, 9);
    check("scattered");
    ASSERT_EQ(last.count, 1);
    EXPECT_EQ(last.rects[0], (Rect{0, 0, 631, 351}));
}

TEST_F(Damage, PointerMovesRepaintWhereItWasAndIs) {
    static uint8_t shape[64];
    // Static storage starts as zero, so the first 32 bytes stay zero and only the second half is
    // set.
    for (int i = 0; i < 32; ++i) shape[32 + i] = 0xFF;  // solid white XOR
    gfx::fillBox(0, 0, 639, 399, 5);
    mouse::setCursorShape(0, 0, shape);
    mouse::hostMoveTo(100, 100);
    mouse::show();
    check("shown");
    mouse::hostMoveTo(300, 200);
    check("moved");
    // The box surrounds the pointer position 300,200; the text below covers columns 296 to 311 and
    // rows 192 to 207, under it as well.
    gfx::fillBox(290, 190, 310, 210, 3);  // under the pointer: it is drawn again over the new picture
    check("drawn under");
    text::gotoXY(38, 13);
    text::putString("XY", 2);
    check("text under");
    // Most of the shape falls off the screen here, yet check() still demands rectangles inside it.
    mouse::hostMoveTo(639, 399);
    check("corner");
    mouse::hide();
    check("hidden");
}

TEST_F(Damage, RandomSequencesMatchFullComposition) {
    // The fixed seed makes a failing step repeat in the same build. Another compiler or library
    // may give another sequence, as the standard fixes neither the distribution's method nor the
    // order in which arguments are evaluated.
    std::mt19937 random(20261220);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    static uint8_t shape[64];
    for (uint8_t& b : shape) b = static_cast<uint8_t>(pick(0, 255));
    mouse::setCursorShape(3, 5, shape);
    mouse::show();
    const std::string kana = sjis::fromUtf8("ファイル名 漢字");
    const std::string leads = "\x81\x82\x81\x40\x88";  // lead bytes that pair with their neighbours or not
    check("first");
    for (int step = 0; step < 150; ++step) {
        // Several operations before one update make their recorded damage combine.
        const int n = pick(1, 4);
        for (int k = 0; k < n; ++k) {
            switch (pick(0, 13)) {
                // Corners may lie off the screen and come in either order.
                case 0: gfx::fillBox(pick(-20, 660), pick(-20, 420), pick(-20, 660), pick(-20, 420), pick(0, 15)); break;
                case 1: gfx::line(pick(-50, 700), pick(-50, 450), pick(-50, 700), pick(-50, 450), pick(0, 15)); break;
                case 2: gfx::box(pick(0, 639), pick(0, 399), pick(0, 639), pick(0, 399), pick(0, 15)); break;
                case 3: gfx::invertBox(pick(0, 639), pick(0, 399), pick(0, 639), pick(0, 399)); break;
                case 4: gfx::setView(pick(0, 639), pick(0, 399), pick(0, 639), pick(0, 399)); break;
                case 5: gfx::setView(0, 0, 639, 399); break;
                case 6: {
                    text::gotoXY(pick(1, 80), pick(1, 25));
                    text::setAttribute(pick(0, 7));
                    const std::string& s = pick(0, 1) ? kana : leads;
                    // Starting at byte 0 or 1 with one byte less than the size stays inside the
                    // string either way; from byte 1 the kana text begins with a trail byte.
                    text::putString(s.data() + pick(0, 1), static_cast<int>(s.size()) - 1);
                    break;
                }
                case 7: text::setWindow(pick(1, 80), pick(1, 25), pick(1, 80), pick(1, 25)); break;
                case 8: pick(0, 1) ? text::insertLine() : text::deleteLine(); break;
                case 9: text::setCursorShape(static_cast<text::CursorShape>(pick(0, 2))); break;
                case 10: text::showFunctionKeyLine(pick(0, 1)); break;
                case 11: mouse::hostMoveTo(pick(0, 639), pick(0, 399)); break;
                case 12: pick(0, 3) ? mouse::show() : mouse::hide(); break;
                case 13:
                    // Kept rare, one in ten of this case, because a palette change makes the
                    // update whole and so leaves partial tracking untested for that step.
                    if (pick(0, 9) == 0) gfx::setPalette(pick(0, 15), pick(0, 15), pick(0, 15), pick(0, 15));
                    else if (pick(0, 4) == 0) text::clearWindow();
                    break;
            }
        }
        check("step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
}
