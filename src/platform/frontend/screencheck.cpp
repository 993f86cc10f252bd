// The screen-check picture: every kind of output the screen model produces, in one screen.
#include "platform/frontend/screencheck.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/sjis.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"

namespace kob {

namespace {

// Draws one fixed picture that puts the output of the graphics, text and mouse calls on a single
// screen. The drawing functions run in a set order, and each leaves its result for the next to
// draw beside or over. They share the graphics view, which the clipping part narrows and must
// widen again, and the text layer's attribute and position, which are set before a string is put.
// Graphics and text number their colours differently (cyan is 5 in one and 3 in the other), so
// each layer has its own names.
enum Colour : int { Black = 0, Blue = 1, Red = 2, Green = 4, Cyan = 5, Yellow = 6, Grey = 7, DarkGrey = 8, White = 15 };
enum TextColour : int { TextBlack = 0, TextBlue = 1, TextCyan = 3, TextYellow = 6, TextWhite = 7 };

constexpr int SwatchWidth = 40;

// Writes UTF-8 text, converted to Shift-JIS, at a 0-based cell.
void writeAt(int column, int row, int colour, const char* utf8) {
    // The length passed on must be that of the converted bytes, since a kana takes three bytes in
    // UTF-8 but two in Shift-JIS.
    std::string s = sjis::fromUtf8(utf8);
    text::setAttribute(colour);
    text::gotoXY(column + 1, row + 1);
    text::putString(s.data(), static_cast<int>(s.size()));
}

// Arrow pointer: 'X' black, 'o' white, '.' transparent.
const char* const ArrowArt[16] = {
    "X...............", "XX..............", "XoX.............", "XooX............",
    "XoooX...........", "XooooX..........", "XoooooX.........", "XooooooX........",
    "XoooooooX.......", "XooooooooX......", "XoooooXXXXX.....", "XooXooX.........",
    "XoX.XooX........", "XX..XooX........", "X....XooX.......", ".....XXXX.......",
};

const uint8_t* arrowShape() {
    // Static, so the returned pointer stays valid and the bytes start at zero. The first 32 bytes
    // are the AND mask, the next 32 the XOR mask, two bytes a row.
    static uint8_t shape[64];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // An 'X' sets neither bit: the AND clears the pixel to black and the XOR leaves it so.
            char c = ArrowArt[y][x];
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            int at = y * 2 + x / 8;
            if (c == '.') shape[at] |= bit;        // AND keeps the screen
            if (c == 'o') shape[32 + at] |= bit;   // XOR from black to white
        }
    return shape;
}

void drawSwatches() {
    for (int i = 0; i < 16; ++i) {
        int x = i * SwatchWidth;
        gfx::fillBox(x + 2, 34, x + SwatchWidth - 3, 77, i);
        gfx::box(x + 1, 33, x + SwatchWidth - 2, 78, White);
        char label[4];
        std::snprintf(label, sizeof label, "%d", i);
        // A swatch is 40 pixels wide, which is five text cells of 8, so the label for i = 3 starts
        // at cell 16, inside the swatch at x = 120.
        writeAt(i * 5 + 1, 5, TextWhite, label);
    }
}

void drawLines() {
    const int cx = 110, cy = 170, r = 60;
    for (int k = 0; k <= 16; ++k) {
        // Runs from -60 to 60 in 17 steps; multiplying before dividing keeps them even, so k = 1
        // gives 120 / 16 - 60 = -53. The four lines each walk one side of the square.
        int d = k * 2 * r / 16 - r;
        gfx::line(cx, cy, cx + d, cy - r, 9 + k % 7);
        gfx::line(cx, cy, cx + r, cy + d, 9 + (k + 2) % 7);
        gfx::line(cx, cy, cx - d, cy + r, 9 + (k + 4) % 7);
        gfx::line(cx, cy, cx - r, cy - d, 9 + (k + 6) % 7);
    }
}

void drawBoxes() {
    for (int k = 0; k < 6; ++k) gfx::box(240 + k * 8, 110 + k * 8, 400 - k * 8, 230 - k * 8, 10 + k);
    gfx::fillBox(296, 150, 344, 190, Yellow);
}

// A clipped view: a filled box, a box and lines crossing it are cut at its edges.
void drawClipping() {
    // Lies one pixel outside the view and is drawn before the view is set, or it would be cut away
    // itself.
    gfx::box(439, 109, 621, 231, White);
    gfx::setView(440, 110, 620, 230);
    gfx::fillBox(400, 150, 520, 300, Blue);
    gfx::box(560, 90, 700, 200, Red);
    for (int k = 0; k < 8; ++k) gfx::line(400 + k * 30, 80, 480 + k * 30, 260, Green + 8);
    // Everything drawn later uses the whole screen and would be clipped without this.
    gfx::setView(0, 0, gfx::ScreenWidth - 1, gfx::ScreenHeight - 1);
}

void drawTexts() {
    gfx::fillBox(0, 16 * 15, 639, 16 * 17 - 1, Grey);
    static const char* const names[8] = {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Yellow", "White"};
    for (int c = 0; c < 8; ++c) {
        writeAt(c * 10 + 1, 15, c, names[c]);
        writeAt(c * 10 + 1, 16, c, "■□ファイル");
    }
    writeAt(1, 18, TextWhite, "ファイル名  拡張子  新しい順  古い順  大きい順  小さい順");
    writeAt(1, 19, TextCyan, "カレントパスを変更します。パス名を入力して下さい。");
    // These bytes are Shift-JIS already, so they bypass writeAt, which would convert them as
    // UTF-8.
    std::string kana = "\xB6\xC0\xB6\xC5 \xCC\xA7\xB2\xD9 ";  // half-width katakana
    text::setAttribute(TextYellow);
    text::gotoXY(2, 21);
    text::putString(kana.data(), static_cast<int>(kana.size()));
    const char yen[] = "\\1,980 ~ ABCabc 0123 [x] {y}";  // 0x5C shows as the yen sign, 0x7E as an overline
    text::putString(yen, static_cast<int>(std::strlen(yen)));
    writeAt(1, 22, TextWhite, "┌────┐");
    writeAt(1, 23, TextWhite, "│        │");
    // Fills the blanks of the row written just before; in the other order those blanks would wipe
    // the squares out.
    writeAt(3, 23, TextBlue, "■□");
    writeAt(7, 23, TextYellow, "■");
    writeAt(1, 24, TextWhite, "└────┘");
    gfx::fillBox(80 * 8 - 200, 16 * 21, 639, 16 * 24 - 1, Cyan);
    writeAt(58, 22, TextBlack, "Black on cyan");
    text::gotoXY(72, 23);  // a line cursor after the text
    text::setCursorShape(text::CursorShape::Line);
}

}  // namespace

void drawScreenCheck() {
    gfx::init();
    text::reset();
    gfx::fillBox(0, 0, 639, 399, DarkGrey);
    gfx::fillBox(0, 0, 639, 15, Blue);
    writeAt(1, 0, TextWhite, "Kob screen check - 640x400, 16 colours, 80x25 text");
    drawSwatches();
    drawLines();
    drawBoxes();
    drawClipping();
    drawTexts();
    gfx::invertBox(20, 20, 300, 90);  // across swatches of every colour up to 7
    // Zero means no mouse. Shape and position are set before the pointer is shown, so it first
    // appears complete.
    if (mouse::reset() != 0) {
        mouse::setCursorShape(0, 0, arrowShape());
        mouse::setPosition(330, 176);
        mouse::show();
    }
}

}  // namespace kob
