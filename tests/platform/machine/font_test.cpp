// Glyph lookup: single-byte JIS X 0201 glyphs and Shift-JIS pairs through JIS X 0208.
#include <gtest/gtest.h>

#include <string>

#include "base/sjis.h"
#include "platform/machine/font.h"

using namespace kob;

namespace {

int inkCount(const uint8_t* g, int bytes) {
    int n = 0;
    for (int i = 0; i < bytes; ++i) n += __builtin_popcount(g[i]);
    return n;
}

// Ink in columns x1..x2 (inclusive) of rows y1..y2 of an 8-pixel-wide glyph.
int inkIn(const uint8_t* g, int x1, int x2, int y1, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += (g[y] >> (7 - x)) & 1;
    return n;
}

}  // namespace

TEST(Font, SingleByteGlyphs) {
    EXPECT_EQ(inkCount(font::glyph8(' '), 16), 0);
    EXPECT_EQ(inkCount(font::glyph8(0x00), 16), 0);
    EXPECT_EQ(inkCount(font::glyph8(0x83), 16), 0);  // a lead byte alone has no glyph
    for (int c : {int('A'), int('z'), int('0'), 0x5C, 0x7E, 0xB1, 0xDF, 0xA1}) EXPECT_GT(inkCount(font::glyph8(c), 16), 3) << c;
    // 'A' has its apex at the top and spreads at the bottom.
    const uint8_t* a = font::glyph8('A');
    EXPECT_LT(inkIn(a, 0, 7, 0, 3), inkIn(a, 0, 7, 9, 12));
    // 0x5C is the yen sign: symmetric with crossbars, not a backslash (which would lean to one side).
    const uint8_t* yen = font::glyph8(0x5C);
    EXPECT_EQ(inkIn(yen, 0, 2, 10, 13), 0);
    EXPECT_GT(inkIn(yen, 3, 4, 10, 13), 0);
    // 0x7E is the overline: all its ink lies in the top rows.
    const uint8_t* over = font::glyph8(0x7E);
    EXPECT_EQ(inkIn(over, 0, 7, 4, 15), 0);
}

TEST(Font, SjisToJisRowsAndColumns) {
    struct Case {
        uint8_t lead, trail;
        int row, column;
    };
    const Case cases[] = {{0x81, 0x40, 1, 1},   {0x81, 0x7E, 1, 63}, {0x81, 0x80, 1, 64},  {0x81, 0x9E, 1, 94},
                          {0x81, 0x9F, 2, 1},   {0x81, 0xFC, 2, 94}, {0x83, 0x74, 5, 53},  {0x96, 0xBC, 44, 30},
                          {0xE0, 0x40, 63, 1},  {0xEA, 0xA4, 84, 6}, {0xEF, 0xFC, 94, 94}};
    for (const Case& c : cases) {
        int row = 0, column = 0;
        ASSERT_TRUE(font::sjisToJis(c.lead, c.trail, row, column)) << std::hex << int(c.lead) << int(c.trail);
        EXPECT_EQ(row, c.row) << std::hex << int(c.lead) << " " << int(c.trail);
        EXPECT_EQ(column, c.column) << std::hex << int(c.lead) << " " << int(c.trail);
    }
    int row, column;
    EXPECT_FALSE(font::sjisToJis(0xF0, 0x40, row, column));  // user-defined area
    EXPECT_FALSE(font::sjisToJis(0x41, 0x40, row, column));  // not a lead byte
    EXPECT_FALSE(font::sjisToJis(0x81, 0x7F, row, column));  // not a trail byte
}

TEST(Font, DoubleByteGlyphs) {
    for (const char* s : {"ファイル名", "■", "□", "拡張子", "新しい順", "古い順", "大きい順", "小さい順",
                          "カレントパスを変更します。", "パス名を入力して下さい。", "─│┌┐└┘"}) {
        std::string t = sjis::fromUtf8(s);
        for (size_t i = 0; i + 1 < t.size(); i += 2) {
            const uint8_t* g = font::glyph16(static_cast<uint8_t>(t[i]), static_cast<uint8_t>(t[i + 1]));
            ASSERT_NE(g, nullptr) << s << " byte " << i;
            EXPECT_GT(inkCount(g, 32), 6) << s << " byte " << i;
        }
    }
    // The black square is mostly ink, the white one an outline.
    std::string black = sjis::fromUtf8("■"), white = sjis::fromUtf8("□");
    int full = inkCount(font::glyph16(black[0], black[1]), 32);
    int outline = inkCount(font::glyph16(white[0], white[1]), 32);
    EXPECT_GT(full, 150);
    EXPECT_LT(outline, full / 2);
    EXPECT_EQ(font::glyph16(0x81, 0xAD), nullptr);  // an unassigned code point of row 2
    EXPECT_EQ(font::glyph16(0xF0, 0x40), nullptr);
    EXPECT_EQ(font::glyph16('A', 'B'), nullptr);
}
