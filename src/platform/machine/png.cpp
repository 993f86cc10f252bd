// PNG output of composed screens (0x00RRGGBB pixels) through libpng.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/machine/compose.h"

namespace kob::screen {

// Rejects bad arguments before the disk is touched, then converts and hands libpng one row at a
// time. The pixels must be width * height values, top row first, without padding between rows.
// Opening truncates, so an existing file at the path is lost even when a later step fails.
bool writePng(const std::string& path, const uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Either pointer may still be null here; libpng accepts that.
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    // Built before setjmp so that a longjmp out of libpng leaves nothing to unwind.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    // No error handler was given, so libpng reports errors by jumping back here with a non-zero
    // value; this must precede the first writing call.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            // Shifts make the order independent of endianness: 0x00123456 becomes 0x12, 0x34,
            // 0x56.
            row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(in[x] >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(in[x] >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may show only here.
    return std::fclose(f) == 0;
}

}  // namespace kob::screen
