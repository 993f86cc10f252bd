// Composition of the visible screen: the graphics planes through the palette, the text layer on top
// (glyph pixels in the text colour, graphics elsewhere), the text cursor, then the pointer shape.
#pragma once
#include <cstdint>
#include <string>

namespace kob::screen {

constexpr int Width = 640;
constexpr int Height = 400;

// Fills 640 x 400 pixels of 0x00RRGGBB.
void compose(uint32_t* pixels);

// A combined change counter of graphics, text and pointer: equal values mean an identical picture.
uint64_t generation();

// Writes NAME.png (the composed screen) and NAME.txt (the 25 text rows as UTF-8). Returns false on failure.
bool snapshot(const std::string& name);
bool writePng(const std::string& path, const uint32_t* pixels, int width, int height);

}  // namespace kob::screen
