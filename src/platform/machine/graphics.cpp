// The graphics layer: four bit planes, the palette shadow and the LIO-style drawing operations on them.
#include "platform/machine/graphics.h"

#include "platform/machine/damage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace kob::gfx {

namespace {

constexpr int ColourCount = 16;
constexpr int MaxLevel = 15;
// Coordinates are 16-bit on the machine; anything wider is brought into that range so that line
// stepping cannot overflow or run for billions of steps.
constexpr int CoordMin = -32768;
constexpr int CoordMax = 32767;

// The palette the machine comes up with: the PC-9801 standard 16 colours (blue, red, green at level 7,
// intensity adding a grey and the bright set). The shell's own default palette is the settings' table.
constexpr Rgb PowerOnPalette[ColourCount] = {
    {0, 0, 0},   {0, 0, 7},   {7, 0, 0},    {7, 0, 7},   {0, 7, 0},    {0, 7, 7},   {7, 7, 0},    {7, 7, 7},
    {4, 4, 4},   {0, 0, 15},  {15, 0, 0},   {15, 0, 15}, {0, 15, 0},   {0, 15, 15}, {15, 15, 0},  {15, 15, 15},
};

struct State {
    uint8_t planes[PlaneCount][PlaneBytes];
    Rgb palette[ColourCount];
    View view;  // x1 > x2 marks an empty view
    int mode, modeSwitch, activePage, displayPage;
    int colourA, colourB, colourC;
    bool displayed, sixteenColours;
    uint64_t generation;
};

State& state() {
    static State s = [] {
        State init{};
        std::copy(std::begin(PowerOnPalette), std::end(PowerOnPalette), init.palette);
        init.view = {0, 0, ScreenWidth - 1, ScreenHeight - 1};
        return init;
    }();
    return s;
}

void changed() { ++state().generation; }

int clampCoord(int v) { return std::clamp(v, CoordMin, CoordMax); }

bool viewEmpty(const View& v) { return v.x1 > v.x2 || v.y1 > v.y2; }

// Sets or clears the bits x1..x2 (inclusive, already inside the screen) of one row of one plane.
void spanBits(uint8_t* row, int x1, int x2, bool set) {
    int b1 = x1 >> 3, b2 = x2 >> 3;
    uint8_t left = static_cast<uint8_t>(0xFF >> (x1 & 7));
    uint8_t right = static_cast<uint8_t>(0xFF << (7 - (x2 & 7)));
    if (b1 == b2) {
        uint8_t m = left & right;
        row[b1] = set ? (row[b1] | m) : (row[b1] & ~m);
        return;
    }
    row[b1] = set ? (row[b1] | left) : (row[b1] & ~left);
    if (b2 > b1 + 1) std::memset(row + b1 + 1, set ? 0xFF : 0x00, static_cast<size_t>(b2 - b1 - 1));
    row[b2] = set ? (row[b2] | right) : (row[b2] & ~right);
}

void xorBits(uint8_t* row, int x1, int x2) {
    int b1 = x1 >> 3, b2 = x2 >> 3;
    uint8_t left = static_cast<uint8_t>(0xFF >> (x1 & 7));
    uint8_t right = static_cast<uint8_t>(0xFF << (7 - (x2 & 7)));
    if (b1 == b2) {
        row[b1] ^= left & right;
        return;
    }
    row[b1] ^= left;
    for (int b = b1 + 1; b < b2; ++b) row[b] ^= 0xFF;
    row[b2] ^= right;
}

// Fills a rectangle already known to lie inside the screen, x1 <= x2, y1 <= y2.
void fillRect(int x1, int y1, int x2, int y2, int colour) {
    State& s = state();
    damage::markPixels(x1, y1, x2, y2);
    for (int p = 0; p < PlaneCount; ++p) {
        bool set = (colour >> p) & 1;
        uint8_t* row = s.planes[p] + y1 * BytesPerRow;
        for (int y = y1; y <= y2; ++y, row += BytesPerRow) spanBits(row, x1, x2, set);
    }
}

// Fills the rectangle intersected with the view; false when nothing of it is visible.
bool fillClipped(int x1, int y1, int x2, int y2, int colour) {
    const View& v = state().view;
    if (viewEmpty(v)) return false;
    x1 = std::max(x1, v.x1);
    y1 = std::max(y1, v.y1);
    x2 = std::min(x2, v.x2);
    y2 = std::min(y2, v.y2);
    if (x1 > x2 || y1 > y2) return false;
    fillRect(x1, y1, x2, y2, colour);
    return true;
}

void putPixel(int x, int y, int colour) {
    State& s = state();
    damage::markPixel(x, y);
    int offset = y * BytesPerRow + (x >> 3);
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int p = 0; p < PlaneCount; ++p) {
        if ((colour >> p) & 1)
            s.planes[p][offset] |= bit;
        else
            s.planes[p][offset] &= static_cast<uint8_t>(~bit);
    }
}

// Colours are palette indexes; anything else (such as -1, "none") draws nothing.
bool validColour(int colour) { return colour >= 0 && colour < ColourCount; }

void normalise(int& a, int& b) {
    if (a > b) std::swap(a, b);
}

}  // namespace

int init() {
    State& s = state();
    std::memset(s.planes, 0, sizeof s.planes);
    std::copy(std::begin(PowerOnPalette), std::end(PowerOnPalette), s.palette);
    s.view = {0, 0, ScreenWidth - 1, ScreenHeight - 1};
    damage::markAll();
    changed();
    return 0;
}

int screenMode(int mode, int sw, int activePage, int displayPage) {
    State& s = state();
    s.mode = mode;
    s.modeSwitch = sw;
    s.activePage = activePage;
    s.displayPage = displayPage;
    return 0;
}

int colourMode(int a, int b, int c) {
    State& s = state();
    s.colourA = a;
    s.colourB = b;
    s.colourC = c;
    return 0;
}

// Coordinates may come in either order. A rectangle that lies wholly off the screen leaves an empty
// view (nothing draws); otherwise the view is the part on the screen.
int setView(int x1, int y1, int x2, int y2) {
    normalise(x1, x2);
    normalise(y1, y2);
    View& v = state().view;
    if (x2 < 0 || y2 < 0 || x1 >= ScreenWidth || y1 >= ScreenHeight) {
        v = {0, 0, -1, -1};
        return 0;
    }
    v = {std::max(x1, 0), std::max(y1, 0), std::min(x2, ScreenWidth - 1), std::min(y2, ScreenHeight - 1)};
    return 0;
}

View view() { return state().view; }

int line(int x1, int y1, int x2, int y2, int colour) {
    const View v = state().view;
    if (viewEmpty(v) || !validColour(colour)) return 0;
    x1 = clampCoord(x1);
    y1 = clampCoord(y1);
    x2 = clampCoord(x2);
    y2 = clampCoord(y2);
    if (y1 == y2) {  // horizontal: one span
        normalise(x1, x2);
        if (fillClipped(x1, y1, x2, y2, colour)) changed();
        return 0;
    }
    if (x1 == x2) {
        normalise(y1, y2);
        if (fillClipped(x1, y1, x2, y2, colour)) changed();
        return 0;
    }
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    bool drawn = false;
    for (;;) {
        if (x1 >= v.x1 && x1 <= v.x2 && y1 >= v.y1 && y1 <= v.y2) {
            putPixel(x1, y1, colour);
            drawn = true;
        }
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
    if (drawn) changed();
    return 0;
}

int box(int x1, int y1, int x2, int y2, int colour) {
    if (!validColour(colour)) return 0;
    x1 = clampCoord(x1);
    y1 = clampCoord(y1);
    x2 = clampCoord(x2);
    y2 = clampCoord(y2);
    normalise(x1, x2);
    normalise(y1, y2);
    bool drawn = fillClipped(x1, y1, x2, y1, colour);
    drawn |= fillClipped(x1, y2, x2, y2, colour);
    drawn |= fillClipped(x1, y1, x1, y2, colour);
    drawn |= fillClipped(x2, y1, x2, y2, colour);
    if (drawn) changed();
    return 0;
}

int fillBox(int x1, int y1, int x2, int y2, int colour) {
    if (!validColour(colour)) return 0;
    normalise(x1, x2);
    normalise(y1, y2);
    if (fillClipped(x1, y1, x2, y2, colour)) changed();
    return 0;
}

int invertBox(int x1, int y1, int x2, int y2) {
    x1 = std::clamp(x1, 0, ScreenWidth - 1);
    x2 = std::clamp(x2, 0, ScreenWidth - 1);
    y1 = std::clamp(y1, 0, ScreenHeight - 1);
    y2 = std::clamp(y2, 0, ScreenHeight - 1);
    if (x1 > x2 || y1 > y2) return 0;
    State& s = state();
    damage::markPixels(x1, y1, x2, y1);
    damage::markPixels(x1, y2, x2, y2);
    damage::markPixels(x1, y1, x1, y2);
    damage::markPixels(x2, y1, x2, y2);
    // Each pixel of the outline is complemented exactly once, so a second call restores the screen:
    // top and bottom rows whole, the side columns only between them.
    for (int p = 0; p < PlaneCount; ++p) {
        uint8_t* planeBase = s.planes[p];
        xorBits(planeBase + y1 * BytesPerRow, x1, x2);
        if (y2 > y1) xorBits(planeBase + y2 * BytesPerRow, x1, x2);
        for (int y = y1 + 1; y < y2; ++y) {
            uint8_t* row = planeBase + y * BytesPerRow;
            row[x1 >> 3] ^= static_cast<uint8_t>(0x80 >> (x1 & 7));
            if (x2 > x1) row[x2 >> 3] ^= static_cast<uint8_t>(0x80 >> (x2 & 7));
        }
    }
    changed();
    return 0;
}

int displayOn() {
    state().displayed = true;
    return 0;
}

int sixteenColourOn() {
    state().sixteenColours = true;
    return 0;
}

void setPalette(int index, int red, int green, int blue) {
    if (index < 0 || index >= ColourCount) return;
    Rgb& e = state().palette[index];
    e = {static_cast<uint16_t>(std::clamp(red, 0, MaxLevel)), static_cast<uint16_t>(std::clamp(green, 0, MaxLevel)),
         static_cast<uint16_t>(std::clamp(blue, 0, MaxLevel))};
    damage::markAll();  // every pixel of that colour changes
    changed();
}

Rgb palette(int index) {
    if (index < 0 || index >= ColourCount) return {0, 0, 0};
    return state().palette[index];
}

uint8_t* plane(int which, const Rect& written) {
    if (which < 0 || which >= PlaneCount) return nullptr;
    // The caller writes through the pointer: count the screen as changed now.
    damage::markPixels(written.left, written.top, written.right, written.bottom);
    changed();
    return state().planes[which];
}

const uint8_t* planeData(int which) {
    if (which < 0 || which >= PlaneCount) return nullptr;
    return state().planes[which];
}

int pixel(int x, int y) {
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return -1;
    const State& s = state();
    int offset = y * BytesPerRow + (x >> 3);
    int shift = 7 - (x & 7);
    int index = 0;
    for (int p = 0; p < PlaneCount; ++p) index |= ((s.planes[p][offset] >> shift) & 1) << p;
    return index;
}

uint64_t generation() { return state().generation; }

}  // namespace kob::gfx
