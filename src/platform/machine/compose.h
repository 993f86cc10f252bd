// Composition of the visible screen: the graphics planes through the palette, the text layer on top
// (glyph pixels in the text colour, graphics elsewhere), the text cursor, then the pointer shape.
// compose() builds a whole picture; a composer keeps one between frames and recomposes only what the
// drawing calls and text writes recorded as changed (platform/machine/damage.h).
#pragma once
#include <cstdint>
#include <string>

#include "base/rect.h"

namespace kob::screen {

constexpr int Width = 640;
constexpr int Height = 400;

// Fills 640 x 400 pixels of 0x00RRGGBB.
void compose(uint32_t* pixels);

// A combined change counter of graphics, text and pointer: equal values mean an identical picture.
uint64_t generation();

// What one update of a composer changed: rectangles (screen pixels, disjoint) covering every pixel that
// differs from the picture before. `whole` when everything was recomposed (the first update, a palette
// change, the planes cleared, the text layer reset); the one rectangle is then the screen.
constexpr int MaxChangedRects = 32;
struct Changes {
    int count;
    Rect rects[MaxChangedRects];
    bool whole;
};

// The picture kept between frames. The damage records have one reader: use one composer at a time.
// The picture is kept as one byte a pixel, an index into the composer's colour table: 0-15 the
// palette, TextColours + (red 4 | green 2 | blue 1) the eight digital text colours.
constexpr int TextColours = 16;
constexpr int ColourCount = TextColours + 8;
struct Composer;
Composer* openComposer();  // its one allocation, made before the first frame
void closeComposer(Composer* composer);
const uint8_t* pixels(const Composer* composer);   // 640 x 400 colour indexes
const uint32_t* colours(const Composer* composer);  // ColourCount of 0x00RRGGBB, for the last update
// count colour indexes as 0x00RRGGBB through a colour table.
inline void toColours(const uint8_t* indexes, const uint32_t* colours, uint32_t* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = colours[indexes[i]];
}
// Brings the picture up to date with the machine; allocates nothing.
void update(Composer* composer, Changes& changes);

// Writes NAME.png (the composed screen) and NAME.txt (the 25 text rows as UTF-8). Returns false on failure.
bool snapshot(const std::string& name);
bool writePng(const std::string& path, const uint32_t* pixels, int width, int height);

}  // namespace kob::screen
