// Composition of the visible screen: graphics through the palette, the text layer, the text cursor and
// the pointer, in that order; and the snapshot of screen and text rows.
#include "platform/machine/compose.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/sjis.h"
#include "platform/machine/damage.h"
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
constexpr uint8_t TextBlack = TextColours;
constexpr uint8_t TextRgbBits = 7;
constexpr int MaxLevel = 15;
constexpr int LevelScale = 255 / MaxLevel;  // 17: level 15 is full brightness

// The text layer as pixel masks: one byte per cell and scan line (set bit = text colour shown there)
// and one digital colour per cell; and where the double-byte pairs start.
struct TextImage {
    uint8_t bits[text::Rows][text::Columns][CellHeight];
    uint8_t colour[text::Rows][text::Columns];  // colour index
    uint8_t pairs[text::Rows][text::Columns];   // 1: the cell is the left half of a pair drawn 16 wide
};

uint8_t textColour(uint8_t attr) {
    return static_cast<uint8_t>(TextBlack | (attr & text::AttrRed ? 4 : 0) | (attr & text::AttrGreen ? 2 : 0) |
                                (attr & text::AttrBlue ? 1 : 0));
}

// A pair the font lacks shows as a small box, so that missing glyphs are seen rather than lost.
void missingGlyph(uint8_t left[CellHeight], uint8_t right[CellHeight]) {
    for (int y = 2; y <= 13; ++y) {
        bool edge = y == 2 || y == 13;
        left[y] = edge ? 0x3F : 0x20;
        right[y] = edge ? 0xFC : 0x04;
    }
}

// The text cursor as the composition shows it: the cell it reverses and how many of its rows.
struct CursorSpot {
    text::CursorShape shape;
    int column, row;  // -1 when hidden or outside the screen
    friend bool operator==(const CursorSpot&, const CursorSpot&) = default;
};

CursorSpot cursorSpot() {
    CursorSpot spot{text::cursorShape(), -1, -1};
    if (spot.shape == text::CursorShape::Hidden) return spot;
    int left, top, right, bottom;
    text::window(left, top, right, bottom);
    int column = left - 1 + text::cursorX() - 1, row = top - 1 + text::cursorY() - 1;
    if (column < 0 || column >= text::Columns || row < 0 || row >= text::Rows) return spot;
    spot.column = column;
    spot.row = row;
    return spot;
}

// The masks and colour of the character at `column` of a text row, one cell or a double-byte pair drawn
// 16 pixels wide across two; `pairs` notes which. Returns the cells it covers.
int buildCharacter(int row, int column, uint8_t bitsOut[text::Columns][CellHeight], uint8_t colourOut[text::Columns],
                   uint8_t pairs[text::Columns]) {
    const text::Cell& c = text::shownCell(column, row);
    uint8_t* bits = bitsOut[column];
    colourOut[column] = textColour(c.attr);
    const bool pair = sjis::isLead(c.code) && column + 1 < text::Columns &&
                      sjis::isTrail(text::shownCell(column + 1, row).code);
    pairs[column] = pair ? 1 : 0;
    if (pair) {
        // Both halves take the lead cell's attribute: the character is drawn whole, 16 pixels wide.
        uint8_t* right = bitsOut[column + 1];
        colourOut[column + 1] = colourOut[column];
        pairs[column + 1] = 0;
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
        return 2;
    }
    // A lead byte without its trail has no glyph of its own: glyph8 gives it blank.
    const uint8_t* g = font::glyph8(c.code);
    for (int y = 0; y < CellHeight; ++y) {
        uint8_t b = g[y];
        if (!(c.attr & text::AttrVisible)) b = 0;
        else if (c.attr & text::AttrReverse) b = static_cast<uint8_t>(~b);
        bits[y] = b;
    }
    return 1;
}

// The cells of one text row that may differ from its last build, `pairsBefore`, after its cells first..last
// changed: their masks, colours and pairs into the outputs at their columns, as [from, to). A double-byte
// pair is found from the row's start, so a changed cell can change the character before it (a lead byte
// that pairs with it now, or no longer) and every one after it up to the first that starts where one
// started before; from there on the row is as it was.
void buildTextRow(int row, int first, int last, const CursorSpot& cursor, uint8_t bitsOut[text::Columns][CellHeight],
                  uint8_t colourOut[text::Columns], uint8_t pairsOut[text::Columns],
                  const uint8_t pairsBefore[text::Columns], int& from, int& to) {
    const bool afterPair = first >= 2 && pairsBefore[first - 2];  // the cell before ends a pair: it stays
    from = first > 0 && !afterPair ? first - 1 : first;
    int column = from;
    do column += buildCharacter(row, column, bitsOut, colourOut, pairsOut);
    while (column < text::Columns && (column <= last || pairsBefore[column - 1]));
    to = column;
    // The cursor reverses its rows of the cell at the console cursor position; it does not blink.
    if (cursor.row != row || cursor.column < from || cursor.column >= to) return;
    int firstRow = cursor.shape == text::CursorShape::Block ? 0 : CellHeight - LineCursorRows;
    uint8_t* bits = bitsOut[cursor.column];
    colourOut[cursor.column] = textColour(text::shownCell(cursor.column, row).attr);
    for (int y = firstRow; y < CellHeight; ++y) bits[y] = static_cast<uint8_t>(~bits[y]);
}

void buildTextImage(TextImage& image, const CursorSpot& cursor) {
    int from = 0, to = 0;
    for (int row = 0; row < text::Rows; ++row)
        buildTextRow(row, 0, text::Columns - 1, cursor, image.bits[row], image.colour[row], image.pairs[row],
                     image.pairs[row], from, to);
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

using Palette = uint32_t[16];
using ColourTable = uint32_t[ColourCount];

void paletteColours(Palette out) {
    for (int i = 0; i < 16; ++i) {
        gfx::Rgb e = gfx::palette(i);
        out[i] = static_cast<uint32_t>(e.red * LevelScale) << 16 | static_cast<uint32_t>(e.green * LevelScale) << 8 |
                 static_cast<uint32_t>(e.blue * LevelScale);
    }
}

void colourTable(const Palette palette, ColourTable out) {
    std::memcpy(out, palette, sizeof(Palette));
    for (int bits = 0; bits <= TextRgbBits; ++bits)
        out[TextColours + bits] = (bits & 4 ? 0xFF0000u : 0) | (bits & 2 ? 0x00FF00u : 0) | (bits & 1 ? 0x0000FFu : 0);
}

// Graphics and text of the cells first..last (tile columns) of one text row.
void composeCells(const TextImage& image, int row, int first, int last, uint8_t* pixels) {
    const uint8_t* planes[gfx::PlaneCount];
    for (int p = 0; p < gfx::PlaneCount; ++p) planes[p] = gfx::planeData(p);
    for (int line = 0; line < CellHeight; ++line) {
        const int y = row * CellHeight + line;
        const int offset = y * gfx::BytesPerRow;
        uint8_t* out = pixels + y * Width + first * CellWidth;
        for (int b = first; b <= last; ++b, out += 8) {
            uint64_t indexes = spread.of[planes[gfx::PlaneBlue][offset + b]] |
                               spread.of[planes[gfx::PlaneRed][offset + b]] << 1 |
                               spread.of[planes[gfx::PlaneGreen][offset + b]] << 2 |
                               spread.of[planes[gfx::PlaneIntensity][offset + b]] << 3;
            uint8_t textBits = image.bits[row][b][line];
            uint8_t textColour = image.colour[row][b];
            for (int i = 0; i < 8; ++i) {
                int shift = 7 - i;
                out[i] = ((textBits >> shift) & 1) ? textColour : static_cast<uint8_t>((indexes >> (8 * shift)) & 0xF);
            }
        }
    }
}

bool isTextPixel(const TextImage& image, int x, int y) {
    return image.bits[y / CellHeight][x / CellWidth][y % CellHeight] & (0x80 >> (x % CellWidth));
}

// The pointer as the composition draws it: its shape and where its top left corner lands.
struct PointerSpot {
    bool shown;
    int x, y;
    uint8_t shape[PointerMaskBytes * 2];
    friend bool operator==(const PointerSpot&, const PointerSpot&) = default;
};

PointerSpot pointerSpot() {
    PointerSpot spot{};
    const uint8_t* shape = mouse::query() == 1 ? mouse::cursorShape() : nullptr;
    if (!shape) return spot;
    spot.shown = true;
    mouse::State pos = mouse::hostState();
    int hotX = 0, hotY = 0;
    mouse::cursorHotSpot(hotX, hotY);
    spot.x = pos.x - hotX;
    spot.y = pos.y - hotY;
    std::memcpy(spot.shape, shape, sizeof spot.shape);
    return spot;
}

// The pointer: AND mask then XOR mask, applied to the colour index of graphics pixels. Text pixels take
// the same rule on their digital colour (AND clear gives black, XOR complements each channel), which for
// the eight text colours is the index rule with white as 15.
void drawPointer(const PointerSpot& spot, const TextImage& image, uint8_t* pixels) {
    if (!spot.shown) return;
    for (int dy = 0; dy < PointerSize; ++dy) {
        int y = spot.y + dy;
        if (y < 0 || y >= Height) continue;
        for (int dx = 0; dx < PointerSize; ++dx) {
            int x = spot.x + dx;
            if (x < 0 || x >= Width) continue;
            int byte = dy * 2 + dx / 8;
            uint8_t bit = static_cast<uint8_t>(0x80 >> (dx % 8));
            bool andBit = spot.shape[byte] & bit, xorBit = spot.shape[PointerMaskBytes + byte] & bit;
            uint8_t& out = pixels[y * Width + x];
            if (isTextPixel(image, x, y)) {
                uint8_t c = andBit ? out : TextBlack;
                out = xorBit ? static_cast<uint8_t>(TextBlack | (~c & TextRgbBits)) : c;
            } else {
                int index = gfx::pixel(x, y);
                out = static_cast<uint8_t>((index & (andBit ? 15 : 0)) ^ (xorBit ? 15 : 0));
            }
        }
    }
}

// The tiles the pointer covers, empty when it is not shown.
Rect pointerTiles(const PointerSpot& spot) {
    if (!spot.shown) return Rect{};
    Rect r = Rect::fromSize(spot.x, spot.y, PointerSize, PointerSize).intersected(Rect{0, 0, Width - 1, Height - 1});
    if (r.isEmpty()) return r;
    return Rect{r.left / CellWidth, r.top / CellHeight, r.right / CellWidth, r.bottom / CellHeight};
}

using Tiles = uint8_t[damage::TileRows][damage::TileColumns];

void markTiles(damage::Pending& d, const Rect& r) {
    for (int row = r.top; row <= r.bottom; ++row) {
        for (int column = r.left; column <= r.right; ++column) d.tiles[row][column] = 1;
        d.tileRows[row] = 1;
    }
}

// Marks are ones: a search for the byte finds a marked tile of a row at the library's speed (the rows
// nothing touched are passed over by their tileRows flag before that).
bool rowMarked(const uint8_t row[damage::TileColumns]) { return std::memchr(row, 1, damage::TileColumns) != nullptr; }

bool anyTile(const Tiles tiles, const Rect& r) {
    for (int row = r.top; row <= r.bottom; ++row)
        for (int column = r.left; column <= r.right; ++column)
            if (tiles[row][column]) return true;
    return false;
}

// The marked tiles as rectangles: the runs of each tile row, a run joined to the rectangle just above it
// when both span the same columns. Past MaxChangedRects the changes become the one rectangle holding them.
void collectRects(const damage::Pending& d, Changes& changes) {
    const Tiles& tiles = d.tiles;
    changes.count = 0;
    changes.whole = false;
    Rect bounds{};
    bool overflow = false;
    for (int row = 0; row < damage::TileRows; ++row) {
        if (!d.tileRows[row] || !rowMarked(tiles[row])) continue;
        for (int column = 0; column < damage::TileColumns;) {
            if (!tiles[row][column]) {
                ++column;
                continue;
            }
            int last = column;
            while (last + 1 < damage::TileColumns && tiles[row][last + 1]) ++last;
            const Rect run{column * CellWidth, row * CellHeight, (last + 1) * CellWidth - 1, (row + 1) * CellHeight - 1};
            column = last + 1;
            bounds = bounds.united(run);
            if (overflow) continue;
            Rect* above = nullptr;
            for (int i = 0; i < changes.count && !above; ++i) {
                Rect& r = changes.rects[i];
                if (r.left == run.left && r.right == run.right && r.bottom + 1 == run.top) above = &r;
            }
            if (above)
                above->bottom = run.bottom;
            else if (changes.count < MaxChangedRects)
                changes.rects[changes.count++] = run;
            else
                overflow = true;
        }
    }
    if (overflow) {
        changes.count = 1;
        changes.rects[0] = bounds;
    }
}

bool blankCell(const uint8_t bits[CellHeight]) {
    for (int y = 0; y < CellHeight; ++y)
        if (bits[y]) return false;
    return true;
}

// A text cell the composer itself changes (the cursor's), added to the cells the take brought.
void markTextCell(damage::Pending& d, int row, int column) {
    if (!d.textRows[row]) {
        d.textRows[row] = 1;
        d.textFirst[row] = d.textLast[row] = static_cast<uint8_t>(column);
        return;
    }
    d.textFirst[row] = static_cast<uint8_t>(std::min<int>(d.textFirst[row], column));
    d.textLast[row] = static_cast<uint8_t>(std::max<int>(d.textLast[row], column));
}

void wholeChanges(Changes& changes) {
    changes.count = 1;
    changes.rects[0] = Rect{0, 0, Width - 1, Height - 1};
    changes.whole = true;
}

}  // namespace

void compose(uint32_t* pixels) {
    Palette palette;
    paletteColours(palette);
    ColourTable table;
    colourTable(palette, table);
    auto image = std::make_unique<TextImage>();
    auto indexes = std::make_unique<uint8_t[]>(Width * Height);
    buildTextImage(*image, cursorSpot());
    for (int row = 0; row < text::Rows; ++row) composeCells(*image, row, 0, text::Columns - 1, indexes.get());
    drawPointer(pointerSpot(), *image, indexes.get());
    toColours(indexes.get(), table, pixels, Width * Height);
}

struct Composer {
    uint8_t pixels[Width * Height];
    TextImage image;
    Palette palette;
    ColourTable colours;
    CursorSpot cursor;
    PointerSpot pointer;
    damage::Pending pending;
    uint8_t rowBits[text::Columns][CellHeight];
    uint8_t rowColour[text::Columns];
    uint8_t rowPairs[text::Columns];
    // The pixels of one tile row's recomposed cells as they were before, at their places in the row.
    uint8_t keptRow[CellHeight * Width];
};

namespace {

// The longest run of marked tiles in a row whose recomposed pixels are compared with the old ones.
constexpr int ComparedRunTiles = 16;

void keepCells(Composer* c, int row, int first, int last) {
    const int bytes = (last - first + 1) * CellWidth;
    for (int line = 0; line < CellHeight; ++line)
        std::memcpy(c->keptRow + line * Width + first * CellWidth,
                    c->pixels + (row * CellHeight + line) * Width + first * CellWidth, static_cast<size_t>(bytes));
}

bool sameAsKept(const Composer* c, int row, int column) {
    for (int line = 0; line < CellHeight; ++line)
        if (std::memcmp(c->keptRow + line * Width + column * CellWidth,
                        c->pixels + (row * CellHeight + line) * Width + column * CellWidth, CellWidth) != 0)
            return false;
    return true;
}

}  // namespace

Composer* openComposer() {
    auto* c = new Composer{};
    damage::markAll();  // the first update composes everything
    return c;
}

void closeComposer(Composer* composer) { delete composer; }

const uint8_t* pixels(const Composer* composer) { return composer->pixels; }
const uint32_t* colours(const Composer* composer) { return composer->colours; }

void update(Composer* c, Changes& changes) {
    damage::Pending& d = c->pending;
    damage::take(d);
    Palette palette;
    paletteColours(palette);
    const CursorSpot cursor = cursorSpot();
    const PointerSpot pointer = pointerSpot();
    if (d.all || std::memcmp(palette, c->palette, sizeof palette) != 0) {
        std::memcpy(c->palette, palette, sizeof palette);
        colourTable(palette, c->colours);
        c->cursor = cursor;
        c->pointer = pointer;
        buildTextImage(c->image, cursor);
        for (int row = 0; row < text::Rows; ++row) composeCells(c->image, row, 0, text::Columns - 1, c->pixels);
        drawPointer(pointer, c->image, c->pixels);
        wholeChanges(changes);
        return;
    }
    if (!(cursor == c->cursor)) {
        if (c->cursor.row >= 0) markTextCell(d, c->cursor.row, c->cursor.column);
        if (cursor.row >= 0) markTextCell(d, cursor.row, cursor.column);
        c->cursor = cursor;
    }
    // Rebuilt text cells damage only the tiles whose picture differs.
    for (int row = 0; row < text::Rows; ++row) {
        if (!d.textRows[row]) continue;
        int from = 0, to = 0;
        buildTextRow(row, d.textFirst[row], d.textLast[row], cursor, c->rowBits, c->rowColour, c->rowPairs,
                     c->image.pairs[row], from, to);
        std::memcpy(&c->image.pairs[row][from], &c->rowPairs[from], static_cast<size_t>(to - from));
        for (int column = from; column < to; ++column) {
            const bool sameBits = std::memcmp(c->rowBits[column], c->image.bits[row][column], CellHeight) == 0;
            const bool sameColour = c->rowColour[column] == c->image.colour[row][column];
            if (sameBits && sameColour) continue;
            // A new colour under no glyph pixel changes nothing on the screen.
            if (!sameBits || !blankCell(c->rowBits[column])) {
                d.tiles[row][column] = 1;
                d.tileRows[row] = 1;
            }
            std::memcpy(c->image.bits[row][column], c->rowBits[column], CellHeight);
            c->image.colour[row][column] = c->rowColour[column];
        }
    }
    // The pointer is drawn over composed pixels (its XOR would not undo itself): the tiles under where it
    // was and where it is are composed afresh whenever it moved or anything under it changed.
    const Rect was = pointerTiles(c->pointer), is = pointerTiles(pointer);
    bool drawIt = false;
    if (!(pointer == c->pointer)) {
        markTiles(d, was);
        markTiles(d, is);
        c->pointer = pointer;
        drawIt = true;
    } else if (!is.isEmpty() && anyTile(d.tiles, is)) {
        markTiles(d, is);
        drawIt = true;
    }
    // A drawing call marks every tile it touched, also where it drew what was there already (a window's
    // background filled again behind its text): a recomposed tile whose pixels came out the same is no
    // change. Tiles the pointer is drawn over afterwards stay changed.
    const Rect pointerOver = drawIt ? is : Rect{};
    for (int row = 0; row < damage::TileRows; ++row) {
        if (!d.tileRows[row] || !rowMarked(d.tiles[row])) continue;
        for (int column = 0; column < damage::TileColumns;) {
            if (!d.tiles[row][column]) {
                ++column;
                continue;
            }
            int last = column;
            while (last + 1 < damage::TileColumns && d.tiles[row][last + 1]) ++last;
            // Only a short run is compared with what it was: a small window drawn again (the clock each
            // second) is where a tile comes out the same; a long one is a repaint that changes most of it.
            const bool compare = last - column < ComparedRunTiles;
            if (compare) keepCells(c, row, column, last);
            composeCells(c->image, row, column, last, c->pixels);
            if (compare)
                for (int tile = column; tile <= last; ++tile)
                    if (!pointerOver.contains(tile, row) && sameAsKept(c, row, tile)) d.tiles[row][tile] = 0;
            column = last + 1;
        }
    }
    if (drawIt) drawPointer(pointer, c->image, c->pixels);
    collectRects(d, changes);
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
