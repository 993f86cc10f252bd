// Text layer: attributes, window-relative output without wrap, clear, insert and delete line, rows as UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "base/sjis.h"
#include "platform/machine/textlayer.h"

using namespace kob;

namespace {

void put(const std::string& s) { text::putString(s.data(), static_cast<int>(s.size())); }

std::string trimmed(int row) {
    std::string s = text::rowUtf8(row);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace

TEST(Text, AttributeForColourUsesLowThreeBits) {
    using text::AttrBlue, text::AttrGreen, text::AttrRed, text::AttrVisible;
    struct Case {
        int colour;
        uint8_t attr;
    };
    const Case cases[] = {
        {0, AttrVisible},
        {1, AttrVisible | AttrBlue},
        {2, AttrVisible | AttrGreen},
        {3, AttrVisible | AttrBlue | AttrGreen},
        {4, AttrVisible | AttrRed},
        {5, AttrVisible | AttrBlue | AttrRed},
        {6, AttrVisible | AttrRed | AttrGreen},
        {7, AttrVisible | AttrBlue | AttrRed | AttrGreen},
        {8, AttrVisible},
        {15, AttrVisible | AttrBlue | AttrRed | AttrGreen},
    };
    for (const Case& c : cases) EXPECT_EQ(text::attributeForColour(c.colour), c.attr) << c.colour;
}

TEST(Text, ResetState) {
    text::reset();
    int l, t, r, b;
    text::window(l, t, r, b);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(r, 80);
    EXPECT_EQ(b, 25);
    EXPECT_EQ(text::cursorX(), 1);
    EXPECT_EQ(text::cursorY(), 1);
    EXPECT_EQ(text::cursorShape(), text::CursorShape::Hidden);
    EXPECT_EQ(text::cell(79, 24).code, ' ');
    EXPECT_EQ(text::cell(79, 24).attr, text::attributeForColour(7));
    EXPECT_EQ(text::rowUtf8(0), std::string(80, ' '));
}

TEST(Text, OutputIsWindowRelativeAndNeverWraps) {
    text::reset();
    text::setWindow(11, 3, 20, 5);
    text::setAttribute(4);
    text::gotoXY(7, 2);
    put("ABCDEFGH");  // four fit before the right edge at column 20
    EXPECT_EQ(trimmed(3), std::string(16, ' ') + "ABCD");
    EXPECT_EQ(trimmed(4), "");
    EXPECT_EQ(text::cell(16, 3).attr, text::attributeForColour(4));
    EXPECT_EQ(text::cell(20, 3).code, ' ');
    EXPECT_EQ(text::cursorX(), 10);  // left on the last column
    put("Z");
    EXPECT_EQ(text::cell(19, 3).code, 'Z');
    EXPECT_EQ(text::cell(20, 3).code, ' ');

    // A position outside the window is ignored.
    text::gotoXY(11, 1);
    EXPECT_EQ(text::cursorX(), 10);
    text::gotoXY(1, 4);
    EXPECT_EQ(text::cursorY(), 2);
}

TEST(Text, DoubleByteTextAndOrphanHalves) {
    text::reset();
    std::string name = sjis::fromUtf8("ファイル名");
    text::gotoXY(1, 1);
    put(name);
    EXPECT_EQ(trimmed(0), "ファイル名");
    EXPECT_EQ(text::cell(0, 0).code, 0x83);  // lead byte first, trail in the next cell
    // A window edge that cuts the last character keeps only its lead byte: shown as a space.
    text::setWindow(1, 2, 9, 2);
    put(name);
    EXPECT_EQ(text::rowUtf8(1).substr(0, 12 + 1), "ファイル ");
    EXPECT_EQ(text::rowUtf8(1).size(), 12u + 72u);
    // A lead byte in the last column has nothing to pair with.
    text::setWindow(1, 1, 80, 25);
    text::gotoXY(80, 3);
    put(name);
    EXPECT_EQ(text::rowUtf8(2), std::string(80, ' '));
    // The yen-sign byte and half-width katakana.
    text::gotoXY(1, 4);
    put("\\100 \xB1\xB2");
    EXPECT_EQ(trimmed(3), "\\100 ｱｲ");
}

TEST(Text, ClearInsertAndDeleteLineStayInsideTheWindow) {
    text::reset();
    for (int r = 1; r <= 25; ++r) {
        text::gotoXY(1, r);
        put(std::string(80, static_cast<char>('A' + r - 1)));
    }
    text::setWindow(5, 3, 10, 6);  // rows 3..6 ('C'..'F'), columns 5..10
    text::setAttribute(2);
    text::gotoXY(1, 2);
    text::insertLine();
    EXPECT_EQ(trimmed(2), std::string(80, 'C'));
    EXPECT_EQ(trimmed(3), "DDDD      " + std::string(70, 'D'));
    EXPECT_EQ(trimmed(4), "EEEEDDDDDD" + std::string(70, 'E'));
    EXPECT_EQ(trimmed(5), "FFFFEEEEEE" + std::string(70, 'F'));
    EXPECT_EQ(trimmed(6), std::string(80, 'G'));
    EXPECT_EQ(text::cell(4, 3).attr, text::attributeForColour(2));

    text::gotoXY(1, 1);
    text::deleteLine();
    EXPECT_EQ(trimmed(2), "CCCC      " + std::string(70, 'C'));
    EXPECT_EQ(trimmed(3), std::string(80, 'D'));  // the rows' own window parts are back in place
    EXPECT_EQ(trimmed(4), std::string(80, 'E'));
    EXPECT_EQ(trimmed(5), "FFFF      " + std::string(70, 'F'));

    text::clearWindow();
    for (int r = 2; r <= 5; ++r) EXPECT_EQ(text::rowUtf8(r).substr(4, 6), "      ") << r;
    EXPECT_EQ(trimmed(1), std::string(80, 'B'));
    EXPECT_EQ(trimmed(6), std::string(80, 'G'));
    EXPECT_EQ(text::rowUtf8(3).substr(0, 4), "DDDD");
}

TEST(Text, DeleteOnLastRowOnlyClearsIt) {
    text::reset();
    text::gotoXY(1, 25);
    put("last");
    text::deleteLine();
    EXPECT_EQ(text::rowUtf8(24), std::string(80, ' '));
}

TEST(Text, FunctionKeyLineCoversRow25) {
    text::reset();
    text::gotoXY(1, 25);
    put("under");
    EXPECT_EQ(trimmed(24), "under");
    uint64_t before = text::generation();
    text::showFunctionKeyLine(true);
    EXPECT_GT(text::generation(), before);
    EXPECT_TRUE(text::functionKeyLineShown());
    EXPECT_NE(text::rowUtf8(24).find("C1"), std::string::npos);
    EXPECT_NE(text::shownCell(4, 24).attr & text::AttrReverse, 0);
    EXPECT_EQ(text::cell(0, 24).code, 'u');  // the row itself is kept
    text::showFunctionKeyLine(false);
    EXPECT_EQ(trimmed(24), "under");
}

TEST(Text, GenerationCountsVisibleChanges) {
    text::reset();
    uint64_t g = text::generation();
    put("x");
    EXPECT_GT(text::generation(), g);
    g = text::generation();
    text::setCursorShape(text::CursorShape::Block);
    EXPECT_GT(text::generation(), g);
    g = text::generation();
    text::gotoXY(5, 5);  // the shown cursor moves
    EXPECT_GT(text::generation(), g);
    g = text::generation();
    text::setCursorShape(text::CursorShape::Block);
    EXPECT_EQ(text::generation(), g);
}

// Setting the text window is invisible, so an idle screen that sets targets on every pass stays unchanged;
// only a shown cursor that moves is a change.
TEST(TextWindowChange, OnlyAShownCursorThatMovesCounts) {
    text::reset();
    text::setCursorShape(text::CursorShape::Hidden);
    uint64_t before = text::generation();
    text::setWindow(3, 4, 20, 10);
    text::setWindow(1, 1, 80, 25);
    EXPECT_EQ(text::generation(), before);

    text::setCursorShape(text::CursorShape::Block);
    before = text::generation();
    text::setWindow(1, 1, 80, 25);  // the cursor stays at the top-left cell
    EXPECT_EQ(text::generation(), before);
    text::setWindow(3, 4, 20, 10);  // it moves to the new window's first cell
    EXPECT_NE(text::generation(), before);
    text::setCursorShape(text::CursorShape::Hidden);
}
