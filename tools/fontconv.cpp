// Font converter: reads the shinonome 8x16 JIS X 0201 and 16x16 JIS X 0208 bitmap fonts (PCF, usually
// gzip-compressed) and writes them as C++ tables for the text layer's glyph lookup.
//   fontconv <font directory> <output .cpp>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* SingleFont = "shnm8x16r";  // JIS X 0201: roman and half-width katakana
constexpr const char* DoubleFont = "shnmk16";    // JIS X 0208
constexpr int CellHeight = 16;
constexpr int SingleBytes = 16;  // 8 x 16: one byte per row
constexpr int DoubleBytes = 32;  // 16 x 16: two bytes per row
constexpr int JisFirst = 0x21;
constexpr int JisCount = 94;
constexpr uint16_t NoGlyph = 0xFFFF;

enum TableType : uint32_t {
    TableAccelerators = 1u << 1,
    TableMetrics = 1u << 2,
    TableBitmaps = 1u << 3,
    TableEncodings = 1u << 5,
    TableBdfAccelerators = 1u << 8,
};

enum FormatBits : uint32_t {
    FormatPadMask = 3u,
    FormatByteMsb = 1u << 2,
    FormatBitMsb = 1u << 3,
    FormatUnitShift = 4,
    FormatCompressedMetrics = 0x100u,
};

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    bool ok = n == 0;
    gzclose(f);
    return ok && !out.empty();
}

struct Metrics {
    int left, right, width, ascent, descent;
};

// A PCF file in memory, with bounds-checked readers that honour each table's byte order.
class Pcf {
public:
    explicit Pcf(std::vector<uint8_t> data) : data_(std::move(data)) {}

    bool parse(std::string& error) {
        if (data_.size() < 8 || data_[0] != 1 || data_[1] != 'f' || data_[2] != 'c' || data_[3] != 'p') {
            error = "not a PCF file";
            return false;
        }
        uint32_t count = u32le(4);
        for (uint32_t i = 0; i < count; ++i) {
            size_t at = 8 + i * 16;
            Table t{u32le(at), u32le(at + 4), u32le(at + 8), u32le(at + 12)};
            tables_.push_back(t);
        }
        return readAccelerators(error) && readMetrics(error) && readBitmaps(error) && readEncodings(error) &&
               !bad_;
    }

    // Glyph index for a two-byte (row, column) or one-byte (0, code) encoding, -1 when absent.
    int glyphIndex(int byte1, int byte2) const {
        if (byte1 < minByte1_ || byte1 > maxByte1_ || byte2 < minChar2_ || byte2 > maxChar2_) return -1;
        size_t k = static_cast<size_t>((byte1 - minByte1_) * (maxChar2_ - minChar2_ + 1) + (byte2 - minChar2_));
        if (k >= encoding_.size() || encoding_[k] == NoGlyph || encoding_[k] >= metrics_.size()) return -1;
        return encoding_[k];
    }

    // Renders glyph `index` into a cell `cellWidth` pixels wide and 16 high, MSB = leftmost pixel.
    void render(int index, int cellWidth, uint8_t* out) const {
        int rowBytes = cellWidth / 8;
        const Metrics& m = metrics_[static_cast<size_t>(index)];
        int w = m.right - m.left;
        int h = m.ascent + m.descent;
        int stride = ((w + 7) / 8 + pad_ - 1) / pad_ * pad_;
        size_t base = bitmapData_ + offsets_[static_cast<size_t>(index)];
        for (int y = 0; y < h; ++y) {
            int cy = fontAscent_ - m.ascent + y;
            if (cy < 0 || cy >= CellHeight) continue;
            for (int x = 0; x < w; ++x) {
                int cx = m.left + x;
                if (cx < 0 || cx >= cellWidth) continue;
                size_t byteAt = base + static_cast<size_t>(y * stride + x / 8);
                if (byteAt >= data_.size()) continue;
                uint8_t b = bitmapByte(byteAt);
                if (b & (0x80 >> (x & 7))) out[cy * rowBytes + cx / 8] |= static_cast<uint8_t>(0x80 >> (cx & 7));
            }
        }
    }

private:
    struct Table {
        uint32_t type, format, size, offset;
    };

    uint8_t byte(size_t at) {
        if (at >= data_.size()) {
            bad_ = true;
            return 0;
        }
        return data_[at];
    }
    uint32_t u32le(size_t at) {
        return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | static_cast<uint32_t>(byte(at + 3)) << 24;
    }
    uint32_t u32(size_t at, uint32_t format) {
        if (!(format & FormatByteMsb)) return u32le(at);
        return static_cast<uint32_t>(byte(at)) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    }
    int16_t i16(size_t at, uint32_t format) {
        uint16_t v = (format & FormatByteMsb) ? static_cast<uint16_t>(byte(at) << 8 | byte(at + 1))
                                               : static_cast<uint16_t>(byte(at) | byte(at + 1) << 8);
        return static_cast<int16_t>(v);
    }

    const Table* find(uint32_t type) const {
        for (const Table& t : tables_)
            if (t.type == type) return &t;
        return nullptr;
    }

    bool readAccelerators(std::string& error) {
        const Table* t = find(TableBdfAccelerators);
        if (!t) t = find(TableAccelerators);
        if (!t) {
            error = "no accelerator table";
            return false;
        }
        uint32_t format = u32le(t->offset);
        fontAscent_ = static_cast<int>(u32(t->offset + 12, format));  // after the format and eight flag bytes
        return true;
    }

    bool readMetrics(std::string& error) {
        const Table* t = find(TableMetrics);
        if (!t) {
            error = "no metrics table";
            return false;
        }
        size_t at = t->offset;
        uint32_t format = u32le(at);
        if (format & FormatCompressedMetrics) {
            int count = static_cast<uint16_t>(i16(at + 4, format));
            for (int i = 0; i < count; ++i) {
                size_t m = at + 6 + static_cast<size_t>(i) * 5;
                metrics_.push_back({byte(m) - 0x80, byte(m + 1) - 0x80, byte(m + 2) - 0x80, byte(m + 3) - 0x80,
                                    byte(m + 4) - 0x80});
            }
        } else {
            uint32_t count = u32(at + 4, format);
            for (uint32_t i = 0; i < count && !bad_; ++i) {
                size_t m = at + 8 + i * 12;
                metrics_.push_back(
                    {i16(m, format), i16(m + 2, format), i16(m + 4, format), i16(m + 6, format), i16(m + 8, format)});
            }
        }
        return true;
    }

    bool readBitmaps(std::string& error) {
        const Table* t = find(TableBitmaps);
        if (!t) {
            error = "no bitmap table";
            return false;
        }
        size_t at = t->offset;
        bitmapFormat_ = u32le(at);
        uint32_t count = u32(at + 4, bitmapFormat_);
        for (uint32_t i = 0; i < count && !bad_; ++i) offsets_.push_back(u32(at + 8 + i * 4, bitmapFormat_));
        pad_ = 1 << (bitmapFormat_ & FormatPadMask);
        unit_ = 1 << ((bitmapFormat_ >> FormatUnitShift) & 3);
        bitmapData_ = at + 8 + count * 4 + 16;  // after the four bitmap sizes
        if (count != metrics_.size()) {
            error = "glyph counts differ";
            return false;
        }
        return true;
    }

    bool readEncodings(std::string& error) {
        const Table* t = find(TableEncodings);
        if (!t) {
            error = "no encoding table";
            return false;
        }
        size_t at = t->offset;
        uint32_t format = u32le(at);
        minChar2_ = i16(at + 4, format);
        maxChar2_ = i16(at + 6, format);
        minByte1_ = i16(at + 8, format);
        maxByte1_ = i16(at + 10, format);
        int n = (maxChar2_ - minChar2_ + 1) * (maxByte1_ - minByte1_ + 1);
        if (n <= 0) {
            error = "empty encoding table";
            return false;
        }
        for (int i = 0; i < n && !bad_; ++i)
            encoding_.push_back(static_cast<uint16_t>(i16(at + 14 + static_cast<size_t>(i) * 2, format)));
        return true;
    }

    // One bitmap byte in reading order, most significant bit leftmost, whatever order the file uses.
    uint8_t bitmapByte(size_t at) const {
        bool byteMsb = bitmapFormat_ & FormatByteMsb, bitMsb = bitmapFormat_ & FormatBitMsb;
        if (byteMsb != bitMsb && unit_ > 1) {
            size_t rel = at - bitmapData_;
            size_t unitStart = rel - rel % static_cast<size_t>(unit_);
            at = bitmapData_ + unitStart + (static_cast<size_t>(unit_) - 1 - rel % static_cast<size_t>(unit_));
        }
        uint8_t b = at < data_.size() ? data_[at] : 0;
        if (!bitMsb) {
            uint8_t r = 0;
            for (int i = 0; i < 8; ++i)
                if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
            b = r;
        }
        return b;
    }

    std::vector<uint8_t> data_;
    std::vector<Table> tables_;
    std::vector<Metrics> metrics_;
    std::vector<uint32_t> offsets_;
    std::vector<uint16_t> encoding_;
    uint32_t bitmapFormat_ = 0;
    size_t bitmapData_ = 0;
    int pad_ = 1, unit_ = 1;
    int fontAscent_ = 0;
    int minChar2_ = 0, maxChar2_ = -1, minByte1_ = 0, maxByte1_ = -1;
    bool bad_ = false;
};

bool loadFont(const std::string& dir, const char* name, std::vector<uint8_t>& data) {
    for (const char* suffix : {".pcf.gz", ".pcf"}) {
        std::string path = dir + "/" + name + suffix;
        data.clear();
        if (readFile(path, data)) return true;
    }
    return false;
}

void writeBytes(FILE* f, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) std::fprintf(f, "%s0x%02x,", i % 16 == 0 ? "\n" : "", bytes[i]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontconv <font directory> <output.cpp>\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<uint8_t> singleData, doubleData;
    if (!loadFont(dir, SingleFont, singleData) || !loadFont(dir, DoubleFont, doubleData)) {
        std::fprintf(stderr, "fontconv: cannot read %s and %s from %s (package xfonts-shinonome)\n", SingleFont,
                     DoubleFont, dir.c_str());
        return 1;
    }
    Pcf single(std::move(singleData)), dbl(std::move(doubleData));
    std::string error;
    if (!single.parse(error) || !dbl.parse(error)) {
        std::fprintf(stderr, "fontconv: bad font: %s\n", error.c_str());
        return 1;
    }

    std::vector<uint8_t> singleTable(256 * SingleBytes, 0);
    for (int code = 0; code < 256; ++code) {
        // Only the printable JIS X 0201 codes: roman 0x21..0x7E and half-width katakana 0xA1..0xDF.
        bool printable = (code > 0x20 && code < 0x7F) || (code >= 0xA1 && code <= 0xDF);
        int g = printable ? single.glyphIndex(0, code) : -1;
        if (g >= 0) single.render(g, 8, &singleTable[static_cast<size_t>(code) * SingleBytes]);
    }

    std::vector<uint16_t> index(JisCount * JisCount, NoGlyph);
    std::vector<uint8_t> glyphs;
    for (int row = 0; row < JisCount; ++row) {
        for (int col = 0; col < JisCount; ++col) {
            int g = dbl.glyphIndex(JisFirst + row, JisFirst + col);
            if (g < 0) continue;
            uint8_t cell[DoubleBytes] = {};
            dbl.render(g, 16, cell);
            index[static_cast<size_t>(row * JisCount + col)] = static_cast<uint16_t>(glyphs.size() / DoubleBytes);
            glyphs.insert(glyphs.end(), cell, cell + DoubleBytes);
        }
    }
    size_t doubleCount = glyphs.size() / DoubleBytes;
    if (doubleCount == 0 || single.glyphIndex(0, 'A') < 0) {
        std::fprintf(stderr, "fontconv: the fonts hold no usable glyphs\n");
        return 1;
    }

    FILE* f = std::fopen(argv[2], "w");
    if (!f) {
        std::fprintf(stderr, "fontconv: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(f, "// Generated by fontconv from %s and %s; do not edit.\n#include <cstdint>\n\n", SingleFont,
                 DoubleFont);
    std::fprintf(f, "namespace kob::font::tables {\n\n");
    std::fprintf(f, "extern const uint8_t single[256 * 16] = {");
    writeBytes(f, singleTable.data(), singleTable.size());
    std::fprintf(f, "\n};\n\nextern const uint16_t doubleIndex[94 * 94] = {");
    for (size_t i = 0; i < index.size(); ++i) std::fprintf(f, "%s%u,", i % 16 == 0 ? "\n" : "", index[i]);
    std::fprintf(f, "\n};\n\nextern const int doubleCount = %zu;\n", doubleCount);
    std::fprintf(f, "extern const uint8_t doubleGlyphs[%zu * 32] = {", doubleCount);
    writeBytes(f, glyphs.data(), glyphs.size());
    std::fprintf(f, "\n};\n\n}  // namespace kob::font::tables\n");
    bool ok = std::fclose(f) == 0;
    return ok ? 0 : 1;
}
