// Composition of the visible screen: graphics through the palette, the text layer, the text cursor and
// the pointer, in that order; and the snapshot of screen and text rows.
#include "platform/machine/compose.h"

#include <cstdio>
#include <memory>

#include "base/sjis.h"
#include "platform/machine/font.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"

namespace kob::screen {

namespace {

constexpr int CellWidth = 8;
constexpr int CellHeight = 16;
constexpr int LineCursorRows = 2;  // the line cursor covers the bottom rows of the cell
constexpr int PointerSize = 16;
constexpr int PointerMaskBytes = 32;
constexpr uint32_t White = 0xFFFFFF;
constexpr int MaxLevel = 15;
constexpr int LevelScale = 255 / MaxLevel;  // 17: level 15 is full brightness

// The text layer as pixel masks: one byte per cell and scan line (set bit = text colour shown there)
// and one digital colour per cell.
struct TextImage {
    uint8_t bits[text::Rows][text::Columns][CellHeight];
    uint32_t colour[text::Rows][text::Columns];
};

uint32_t textColour(uint8_t attr) {
    return (attr & text::AttrRed ? 0xFF0000u : 0) | (attr & text::AttrGreen ? 0x00FF00u : 0) |
           (attr & text::AttrBlue ? 0x0000FFu : 0);
}

// A pair the font lacks shows as a small box, so that missing glyphs are seen rather than lost.
void missingGlyph(uint8_t left[CellHeight], uint8_t right[CellHeight]) {
    for (int y = 2; y <= 13; ++y) {
        bool edge = y == 2 || y == 13;
        left[y] = edge ? 0x3F : 0x20;
        right[y] = edge ? 0xFC : 0x04;
    }
}

void buildTextImage(TextImage& image) {
    for (int row = 0; row < text::Rows; ++row) {
        int column = 0;
        while (column < text::Columns) {
            const text::Cell& c = text::shownCell(column, row);
            uint8_t* bits = image.bits[row][column];
            image.colour[row][column] = textColour(c.attr);
            bool pair = sjis::isLead(c.code) && column + 1 < text::Columns &&
                        sjis::isTrail(text::shownCell(column + 1, row).code);
            if (pair) {
                // Both halves take the lead cell's attribute: the character is drawn whole, 16 pixels wide.
                uint8_t* right = image.bits[row][column + 1];
                image.colour[row][column + 1] = image.colour[row][column];
                const uint8_t* g = font::glyph16(c.code, text::shownCell(column + 1, row).code);
                if (g) {
                    for (int y = 0; y < CellHeight; ++y) {
                        bits[y] = g[y * 2];
                        right[y] = g[y * 2 + 1];
                    }
                } else {
                    for (int y = 0; y < CellHeight; ++y) bits[y] = right[y] = 0;
                    missingGlyph(bits, right);
                }
                for (int half = 0; half < 2; ++half) {
                    uint8_t* b = half ? right : bits;
                    for (int y = 0; y < CellHeight; ++y) {
                        if (!(c.attr & text::AttrVisible)) b[y] = 0;
                        else if (c.attr & text::AttrReverse) b[y] = static_cast<uint8_t>(~b[y]);
                    }
                }
                column += 2;
                continue;
            }
            // A lead byte without its trail has no glyph of its own: glyph8 gives it blank.
            const uint8_t* g = font::glyph8(c.code);
            for (int y = 0; y < CellHeight; ++y) {
                uint8_t b = g[y];
                if (!(c.attr & text::AttrVisible)) b = 0;
                else if (c.attr & text::AttrReverse) b = static_cast<uint8_t>(~b);
                bits[y] = b;
            }
            ++column;
        }
    }
    // The cursor reverses its rows of the cell at the console cursor position; it does not blink.
    text::CursorShape shape = text::cursorShape();
    if (shape == text::CursorShape::Hidden) return;
    int left, top, right, bottom;
    text::window(left, top, right, bottom);
    int column = left - 1 + text::cursorX() - 1, row = top - 1 + text::cursorY() - 1;
    if (column < 0 || column >= text::Columns || row < 0 || row >= text::Rows) return;
    const text::Cell& c = text::shownCell(column, row);
    uint32_t colour = textColour(c.attr);
    int first = shape == text::CursorShape::Block ? 0 : CellHeight - LineCursorRows;
    uint8_t* bits = image.bits[row][column];
    image.colour[row][column] = colour;
    for (int y = first; y < CellHeight; ++y) bits[y] = static_cast<uint8_t>(~bits[y]);
}

// Spreads the 8 bits of a plane byte into 8 bytes, leftmost pixel in the most significant byte, so that
// four plane bytes combine into eight colour indexes with three shifts and ors.
struct Spread {
    uint64_t of[256];
    constexpr Spread() : of() {
        for (int v = 0; v < 256; ++v)
            for (int i = 0; i < 8; ++i)
                if (v & (1 << i)) of[v] |= uint64_t{1} << (8 * i);
    }
};
constexpr Spread spread;

void paletteColours(uint32_t out[16]) {
    for (int i = 0; i < 16; ++i) {
        gfx::Rgb e = gfx::palette(i);
        out[i] = static_cast<uint32_t>(e.red * LevelScale) << 16 | static_cast<uint32_t>(e.green * LevelScale) << 8 |
                 static_cast<uint32_t>(e.blue * LevelScale);
    }
}

bool isTextPixel(const TextImage& image, int x, int y) {
    return image.bits[y / CellHeight][x / CellWidth][y % CellHeight] & (0x80 >> (x % CellWidth));
}

// The pointer: AND mask then XOR mask, applied to the colour index of graphics pixels. Text pixels have
// no index; their digital colour is treated the same way in RGB (AND clear gives black, XOR complements
// each channel), which for the eight text colours is the index rule with white as 15.
void drawPointer(const TextImage& image, const uint32_t palette[16], uint32_t* pixels) {
    if (mouse::query() != 1) return;
    const uint8_t* shape = mouse::cursorShape();
    if (!shape) return;
    mouse::State pos = mouse::hostState();
    int hotX = 0, hotY = 0;
    mouse::cursorHotSpot(hotX, hotY);
    int originX = pos.x - hotX, originY = pos.y - hotY;
    for (int dy = 0; dy < PointerSize; ++dy) {
        int y = originY + dy;
        if (y < 0 || y >= Height) continue;
        for (int dx = 0; dx < PointerSize; ++dx) {
            int x = originX + dx;
            if (x < 0 || x >= Width) continue;
            int byte = dy * 2 + dx / 8;
            uint8_t bit = static_cast<uint8_t>(0x80 >> (dx % 8));
            bool andBit = shape[byte] & bit, xorBit = shape[PointerMaskBytes + byte] & bit;
            uint32_t& out = pixels[y * Width + x];
            if (isTextPixel(image, x, y)) {
                uint32_t c = andBit ? out : 0;
                out = xorBit ? (~c & White) : c;
            } else {
                int index = gfx::pixel(x, y);
                index = (index & (andBit ? 15 : 0)) ^ (xorBit ? 15 : 0);
                out = palette[index];
            }
        }
    }
}

}  // namespace

void compose(uint32_t* pixels) {
    uint32_t palette[16];
    paletteColours(palette);
    const uint8_t* planes[gfx::PlaneCount];
    for (int p = 0; p < gfx::PlaneCount; ++p) planes[p] = gfx::planeData(p);

    auto image = std::make_unique<TextImage>();
    buildTextImage(*image);

    for (int y = 0; y < Height; ++y) {
        const int row = y / CellHeight, line = y % CellHeight;
        uint32_t* out = pixels + y * Width;
        const int offset = y * gfx::BytesPerRow;
        for (int b = 0; b < gfx::BytesPerRow; ++b, out += 8) {
            uint64_t indexes = spread.of[planes[gfx::PlaneBlue][offset + b]] |
                               spread.of[planes[gfx::PlaneRed][offset + b]] << 1 |
                               spread.of[planes[gfx::PlaneGreen][offset + b]] << 2 |
                               spread.of[planes[gfx::PlaneIntensity][offset + b]] << 3;
            uint8_t textBits = image->bits[row][b][line];
            uint32_t textColour = image->colour[row][b];
            for (int i = 0; i < 8; ++i) {
                int shift = 7 - i;
                out[i] = ((textBits >> shift) & 1) ? textColour : palette[(indexes >> (8 * shift)) & 0xF];
            }
        }
    }
    drawPointer(*image, palette, pixels);
}

uint64_t generation() { return gfx::generation() + text::generation() + mouse::generation(); }

bool snapshot(const std::string& name) {
    auto pixels = std::make_unique<uint32_t[]>(Width * Height);
    compose(pixels.get());
    if (!writePng(name + ".png", pixels.get(), Width, Height)) return false;
    FILE* f = std::fopen((name + ".txt").c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (int row = 0; row < text::Rows; ++row) {
        std::string line = text::rowUtf8(row) + "\n";
        ok &= std::fwrite(line.data(), 1, line.size(), f) == line.size();
    }
    ok &= std::fclose(f) == 0;
    return ok;
}

}  // namespace kob::screen
