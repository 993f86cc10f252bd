// Glyph lookup in the generated font tables, with the Shift-JIS to JIS X 0208 conversion.
#include "platform/machine/font.h"

#include "base/sjis.h"

namespace kob::font::tables {
extern const uint8_t single[256 * 16];
extern const uint16_t doubleIndex[94 * 94];
extern const int doubleCount;
extern const uint8_t doubleGlyphs[];
}  // namespace kob::font::tables

namespace kob::font {

namespace {
constexpr int JisSize = 94;
constexpr uint16_t NoGlyph = 0xFFFF;
}  // namespace

const uint8_t* glyph8(uint8_t code) { return tables::single + code * SingleGlyphBytes; }

bool sjisToJis(uint8_t lead, uint8_t trail, int& row, int& column) {
    if (!sjis::isLead(lead) || !sjis::isTrail(trail)) return false;
    // Each lead byte covers two JIS rows: trail 0x40..0x9E the odd row, 0x9F..0xFC the even one.
    int pairRow = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
    if (trail >= 0x9F) {
        row = pairRow * 2 + 2;
        column = trail - 0x9E;
    } else {
        row = pairRow * 2 + 1;
        column = trail - (trail >= 0x80 ? 0x40 : 0x3F);
    }
    return row >= 1 && row <= JisSize && column >= 1 && column <= JisSize;
}

const uint8_t* glyph16(uint8_t lead, uint8_t trail) {
    int row, column;
    if (!sjisToJis(lead, trail, row, column)) return nullptr;
    uint16_t index = tables::doubleIndex[(row - 1) * JisSize + (column - 1)];
    if (index == NoGlyph || index >= tables::doubleCount) return nullptr;
    return tables::doubleGlyphs + index * DoubleGlyphBytes;
}

}  // namespace kob::font
