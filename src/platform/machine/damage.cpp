// Damage: the changed tiles of the planes and the changed text rows, recorded by every drawing call.
#include "platform/machine/damage.h"

#include <algorithm>
#include <cstring>

namespace kob::damage {

namespace {

Pending& pending() {
    static Pending p = [] {
        Pending init{};
        init.any = init.all = true;  // nothing has been composed yet
        return init;
    }();
    return p;
}

}  // namespace

void markPixels(int x1, int y1, int x2, int y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, TileColumns * TileWidth - 1);
    y2 = std::min(y2, TileRows * TileHeight - 1);
    if (x1 > x2 || y1 > y2) return;
    Pending& p = pending();
    p.any = true;
    if (p.all) return;
    const int c1 = x1 / TileWidth, c2 = x2 / TileWidth;
    for (int r = y1 / TileHeight; r <= y2 / TileHeight; ++r) {
        std::memset(&p.tiles[r][c1], 1, static_cast<size_t>(c2 - c1 + 1));
        p.tileRows[r] = 1;
    }
}

void markPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= TileColumns * TileWidth || y >= TileRows * TileHeight) return;
    Pending& p = pending();
    p.any = true;
    p.tiles[y / TileHeight][x / TileWidth] = 1;
    p.tileRows[y / TileHeight] = 1;
}

void markTextRows(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, TileRows - 1);
    if (first > last) return;
    Pending& p = pending();
    p.any = true;
    std::memset(&p.textRows[first], 1, static_cast<size_t>(last - first + 1));
    std::memset(&p.textFirst[first], 0, static_cast<size_t>(last - first + 1));
    std::memset(&p.textLast[first], TileColumns - 1, static_cast<size_t>(last - first + 1));
}

void markTextCells(int row, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, TileColumns - 1);
    if (row < 0 || row >= TileRows || first > last) return;
    Pending& p = pending();
    p.any = true;
    if (!p.textRows[row]) {
        p.textRows[row] = 1;
        p.textFirst[row] = static_cast<uint8_t>(first);
        p.textLast[row] = static_cast<uint8_t>(last);
        return;
    }
    p.textFirst[row] = static_cast<uint8_t>(std::min<int>(p.textFirst[row], first));
    p.textLast[row] = static_cast<uint8_t>(std::max<int>(p.textLast[row], last));
}

void markAll() {
    Pending& p = pending();
    p.any = p.all = true;
}

void take(Pending& out) {
    Pending& p = pending();
    for (int r = 0; r < TileRows; ++r) {
        if (p.tileRows[r]) {
            std::memcpy(out.tiles[r], p.tiles[r], TileColumns);
            std::memset(p.tiles[r], 0, TileColumns);
        } else if (out.tileRows[r]) {
            std::memset(out.tiles[r], 0, TileColumns);
        }
    }
    std::memcpy(out.tileRows, p.tileRows, sizeof p.tileRows);
    std::memcpy(out.textRows, p.textRows, sizeof p.textRows);
    std::memcpy(out.textFirst, p.textFirst, sizeof p.textFirst);
    std::memcpy(out.textLast, p.textLast, sizeof p.textLast);
    out.any = p.any;
    out.all = p.all;
    std::memset(p.tileRows, 0, sizeof p.tileRows);
    std::memset(p.textRows, 0, sizeof p.textRows);
    p.any = p.all = false;
}

}  // namespace kob::damage
