// Damage: which 8 x 16 tiles of the screen (one text cell each) the planes changed, and which cells of
// which text rows changed, since the composer last took them; so a frame recomposes and presents only those.
#pragma once
#include <cstdint>

namespace kob::damage {

constexpr int TileWidth = 8;
constexpr int TileHeight = 16;
constexpr int TileColumns = 80;  // 640 / 8
constexpr int TileRows = 25;     // 400 / 16

// What changed since the last take. `all` stands for every tile and every text row (start, palette).
struct Pending {
    uint8_t tiles[TileRows][TileColumns];  // 1: the planes changed somewhere in the tile, else 0
    uint8_t tileRows[TileRows];            // 1: a tile of the row may be marked; 0: none is
    uint8_t textRows[TileRows];            // nonzero: a cell of the text row changed
    uint8_t textFirst[TileRows];           // of such a row: the first and last column that may have changed
    uint8_t textLast[TileRows];
    bool any;
    bool all;
};

// Inclusive screen pixels, clamped to the screen; an empty rectangle records nothing.
void markPixels(int x1, int y1, int x2, int y2);
void markPixel(int x, int y);
void markTextRows(int first, int last);  // 0-based, clamped
void markTextCells(int row, int first, int last);  // 0-based, clamped; the row's span grows to hold them
void markAll();

// Copies what is pending into `out` and clears it. `out` is the record of the last take (or zeroed), and
// a reader that marks more tiles in it sets their rows in tileRows: only the rows marked on either side are
// copied, so an idle frame that changed a text row touches no tile map at all.
void take(Pending& out);

}  // namespace kob::damage
