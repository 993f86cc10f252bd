// Glyph lookup for the text layer: 8 x 16 JIS X 0201 glyphs for single bytes and 16 x 16 JIS X 0208
// glyphs for Shift-JIS pairs, converted at build time from the shinonome bitmap fonts.
#pragma once
#include <cstdint>

namespace kob::font {

constexpr int GlyphHeight = 16;
constexpr int SingleGlyphBytes = 16;  // one byte per row, leftmost pixel in the most significant bit
constexpr int DoubleGlyphBytes = 32;  // two bytes per row

// 16 bytes for any byte value; codes without a glyph (controls, lead bytes on their own) are blank.
// 0x5C is the yen sign and 0x7E the overline, as on the machine.
const uint8_t* glyph8(uint8_t code);

// 32 bytes for a Shift-JIS pair, or nullptr when the pair is not JIS X 0208 or the font lacks it.
const uint8_t* glyph16(uint8_t lead, uint8_t trail);

// Shift-JIS pair to the JIS X 0208 row and column (each 1..94); false when the pair maps outside.
bool sjisToJis(uint8_t lead, uint8_t trail, int& row, int& column);

}  // namespace kob::font
