// Screen composition: palette levels, text over graphics, double-byte cells, the text cursor and the pointer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "base/sjis.h"
#include "platform/machine/compose.h"
#include "platform/machine/font.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"

using namespace kob;

namespace {

constexpr uint32_t Red = 0xFF0000, White = 0xFFFFFF, Black = 0;

struct Screen {
    std::unique_ptr<uint32_t[]> pixels = std::make_unique<uint32_t[]>(screen::Width * screen::Height);
    void compose() { screen::compose(pixels.get()); }
    uint32_t at(int x, int y) const { return pixels[y * screen::Width + x]; }
};

uint32_t paletteColour(int index) {
    gfx::Rgb e = gfx::palette(index);
    return static_cast<uint32_t>(e.red * 17) << 16 | static_cast<uint32_t>(e.green * 17) << 8 | (e.blue * 17u);
}

void put(int column, int row, const std::string& s) {
    text::gotoXY(column + 1, row + 1);
    text::putString(s.data(), static_cast<int>(s.size()));
}

bool glyphBit(const uint8_t* g, int bytesPerRow, int x, int y) {
    return g[y * bytesPerRow + x / 8] & (0x80 >> (x % 8));
}

class Compose : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::init();
        text::reset();
        mouse::hostSetPresent(true);
        mouse::reset();
    }
    void TearDown() override { mouse::reset(); }
    Screen screen;
};

}  // namespace

TEST_F(Compose, PaletteLevelsScaleToFullBytes) {
    gfx::setPalette(3, 15, 8, 1);
    gfx::fillBox(0, 0, 9, 9, 3);
    screen.compose();
    EXPECT_EQ(screen.at(5, 5), 0xFF8811u);
    EXPECT_EQ(screen.at(10, 5), paletteColour(0));
}

TEST_F(Compose, TextPixelsOverGraphics) {
    gfx::setPalette(1, 0, 0, 10);
    gfx::fillBox(0, 0, 639, 399, 1);
    text::setAttribute(4);
    put(2, 1, "A");
    screen.compose();
    const uint8_t* g = font::glyph8('A');
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(screen.at(16 + x, 16 + y), glyphBit(g, 1, x, y) ? Red : paletteColour(1)) << x << "," << y;
    // Black text is drawn black, not transparent.
    text::setAttribute(0);
    put(3, 1, "A");
    screen.compose();
    EXPECT_EQ(screen.at(24 + 3, 16 + 9), Black);
}

TEST_F(Compose, InvisibleCellShowsGraphics) {
    gfx::fillBox(0, 0, 639, 399, 2);
    text::setHardwareAttribute(text::AttrRed | text::AttrGreen);  // colour bits without AttrVisible
    put(0, 0, "########");
    screen.compose();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(screen.at(x, y), paletteColour(2));
}

TEST_F(Compose, DoubleByteCharacterSpansTwoCells) {
    std::string square = sjis::fromUtf8("■");
    text::setAttribute(7);
    put(10, 2, square);
    text::setAttribute(4);  // would colour the trail cell differently if it were drawn on its own
    screen.compose();
    const uint8_t* g = font::glyph16(square[0], square[1]);
    ASSERT_NE(g, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(screen.at(80 + x, 32 + y), glyphBit(g, 2, x, y) ? White : paletteColour(0)) << x << "," << y;
}

TEST_F(Compose, TextCursorReversesItsCell) {
    gfx::fillBox(0, 0, 639, 399, 1);
    text::setWindow(4, 2, 30, 10);  // the cursor is kept relative to the window
    text::setAttribute(6);
    text::gotoXY(3, 4);
    text::putString("x", 1);
    text::gotoXY(3, 4);  // back on the 'x': screen cell (5, 4)
    const uint8_t* g = font::glyph8('x');
    const uint32_t yellow = 0xFFFF00;
    for (text::CursorShape shape : {text::CursorShape::Block, text::CursorShape::Line}) {
        text::setCursorShape(shape);
        screen.compose();
        int first = shape == text::CursorShape::Block ? 0 : 14;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                bool ink = glyphBit(g, 1, x, y) != (y >= first);
                ASSERT_EQ(screen.at(40 + x, 64 + y), ink ? yellow : paletteColour(1)) << x << "," << y;
            }
    }
    text::setCursorShape(text::CursorShape::Hidden);
    screen.compose();
    EXPECT_EQ(screen.at(40, 64 + 15), paletteColour(1));
}

TEST_F(Compose, FunctionKeyLabelsInReverse) {
    gfx::fillBox(0, 0, 639, 399, 1);
    screen.compose();
    EXPECT_EQ(screen.at(4 * 8, 24 * 16), paletteColour(1));
    text::showFunctionKeyLine(true);
    screen.compose();
    // The first label starts at column 4 with a blank cell: reversed, it shows wholly in white.
    for (int y = 0; y < 16; ++y) ASSERT_EQ(screen.at(4 * 8 + 3, 24 * 16 + y), White) << y;
    EXPECT_EQ(screen.at(0, 24 * 16), paletteColour(1));
}

TEST_F(Compose, PointerMasksOverGraphicsAndText) {
    // Row 0: AND 1, XOR 0 (transparent); row 1: AND 0, XOR 0 (black); row 2: AND 0, XOR 1 (white);
    // row 3: AND 1, XOR 1 (inverted). Only the leftmost 8 pixels of each row carry the pattern.
    static uint8_t shape[64];
    for (int i = 0; i < 32; ++i) shape[i] = 0xFF;
    shape[2] = 0x00;  // row 1 AND
    shape[4] = 0x00;  // row 2 AND
    shape[32 + 4] = 0xFF;  // row 2 XOR
    shape[32 + 6] = 0xFF;  // row 3 XOR
    gfx::fillBox(0, 0, 639, 399, 5);
    mouse::setCursorShape(2, 1, shape);
    mouse::hostMoveTo(102, 101);  // the shape's top-left at (100, 100)
    screen.compose();
    EXPECT_EQ(screen.at(100, 100), paletteColour(5));  // pointer hidden: nothing drawn
    mouse::show();
    ASSERT_EQ(mouse::query(), 1);
    screen.compose();
    for (int x = 100; x < 108; ++x) {
        EXPECT_EQ(screen.at(x, 100), paletteColour(5));
        EXPECT_EQ(screen.at(x, 101), paletteColour(0));
        EXPECT_EQ(screen.at(x, 102), paletteColour(15));
        EXPECT_EQ(screen.at(x, 103), paletteColour(5 ^ 15));
    }
    EXPECT_EQ(screen.at(108, 101), paletteColour(5));

    // Over a text pixel the composed colour is cleared and complemented the same way.
    text::setAttribute(4);
    put(12, 6, std::string(1, '\xDB'));  // a half-width katakana with ink in its top rows
    const uint8_t* g = font::glyph8(0xDB);
    int inkY = -1, inkX = -1;
    for (int y = 0; y < 16 && inkY < 0; ++y)
        for (int x = 0; x < 8; ++x)
            if (glyphBit(g, 1, x, y)) {
                inkX = x;
                inkY = y;
                break;
            }
    ASSERT_GE(inkY, 0);
    for (int row = 0; row < 4; ++row) {
        mouse::hostMoveTo(96 + inkX + 2, 96 + inkY - row + 1);  // pointer row `row` over the ink pixel
        screen.compose();
        uint32_t expected[4] = {Red, Black, White, ~Red & White};
        EXPECT_EQ(screen.at(96 + inkX, 96 + inkY), expected[row]) << "row " << row;
    }
}

TEST_F(Compose, GenerationFollowsEveryLayer) {
    uint64_t g = screen::generation();
    gfx::fillBox(0, 0, 5, 5, 3);
    EXPECT_NE(screen::generation(), g);
    g = screen::generation();
    put(0, 0, "a");
    EXPECT_NE(screen::generation(), g);
    g = screen::generation();
    mouse::show();
    EXPECT_NE(screen::generation(), g);
    g = screen::generation();
    screen.compose();
    EXPECT_EQ(screen::generation(), g);
}

TEST_F(Compose, SnapshotWritesPictureAndRows) {
    put(0, 0, sjis::fromUtf8("ファイル名"));
    put(0, 24, "bottom");
    std::string base = std::string(KOB_BINARY_DIR) + "/compose_snapshot";
    ASSERT_TRUE(screen::snapshot(base));
    std::ifstream txt(base + ".txt");
    std::string line;
    int lines = 0;
    std::string first, last;
    while (std::getline(txt, line)) {
        if (lines == 0) first = line;
        last = line;
        ++lines;
    }
    EXPECT_EQ(lines, 25);
    EXPECT_EQ(first.substr(0, 15), "ファイル名");
    EXPECT_EQ(last.substr(0, 6), "bottom");
    std::ifstream png(base + ".png", std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_FALSE(screen::snapshot("/nonexistent-dir/x"));
}

TEST_F(Compose, UnassignedPairShowsABoxAndAnOrphanLeadNothing) {
    text::setAttribute(7);
    put(0, 0, "\x81\xAD");  // a valid pair with no character assigned
    put(10, 0, "\x83");     // a lead byte followed by a space
    screen.compose();
    EXPECT_EQ(screen.at(2, 2), White);    // the box's corner
    EXPECT_EQ(screen.at(13, 13), White);  // the opposite corner, in the trail cell
    EXPECT_EQ(screen.at(7, 7), paletteColour(0));
    for (int y = 0; y < 16; ++y)
        for (int x = 80; x < 96; ++x) ASSERT_EQ(screen.at(x, y), paletteColour(0)) << x << "," << y;
}
