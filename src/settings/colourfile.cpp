// The colour setting and palette files.
#include "settings/colourfile.h"

#include <cstring>

#include "files/doslayer.h"
#include "window/colours.h"
#include "window/services.h"

namespace kob::settings {

namespace {

bool levelsValid(const uint8_t* levels) {
    for (size_t i = 0; i < PaletteBytes; ++i)
        if (levels[i] > MaxLevel) return false;
    return true;
}

// Up to `size` bytes of the file: the count read (short for a short file), or -1.
int readUpTo(const char* path, uint8_t* buffer, unsigned size) {
    if (!path || !path[0]) return -1;
    const files::Result<int> opened = files::openFile(path, files::FileMode::Read);
    if (opened.failed()) return -1;
    const files::Result<int> got = files::readFile(opened.value(), buffer, size);
    files::closeFile(opened.value());
    return got.valueOr(-1);
}

}  // namespace

int decodeColourSetting(const uint8_t* bytes, size_t size, ColourSetting& out) {
    if (!bytes || size < ColourFileBytes) return -1;
    if (std::memcmp(bytes, ColourMagic, ColourMagicBytes) != 0) return -1;
    const uint8_t* levels = bytes + ColourMagicBytes;
    const uint8_t* roles = levels + PaletteBytes;
    if (!levelsValid(levels)) return -1;
    for (size_t i = 0; i < RoleBytes; ++i)
        if (roles[i] > MaxRoleColour) return -1;
    std::memcpy(out.palette, levels, PaletteBytes);
    std::memcpy(out.roles, roles, RoleBytes);
    return 0;
}

int decodePalette(const uint8_t* bytes, size_t size, uint8_t (&palette)[PaletteBytes]) {
    if (!bytes || size < PaletteBytes || !levelsValid(bytes)) return -1;
    std::memcpy(palette, bytes, PaletteBytes);
    return 0;
}

void encodeColourSetting(const ColourSetting& setting, uint8_t (&out)[ColourFileBytes]) {
    std::memcpy(out, ColourMagic, ColourMagicBytes);
    std::memcpy(out + ColourMagicBytes, setting.palette, PaletteBytes);
    std::memcpy(out + ColourMagicBytes + PaletteBytes, setting.roles, RoleBytes);
}

void currentPalette(uint8_t (&palette)[PaletteBytes]) {
    for (int i = 0; i < static_cast<int>(PaletteBytes / 3); ++i) {
        const win::Rgb c = win::palette(i);
        palette[3 * i] = static_cast<uint8_t>(c.red);
        palette[3 * i + 1] = static_cast<uint8_t>(c.green);
        palette[3 * i + 2] = static_cast<uint8_t>(c.blue);
    }
}

ColourSetting currentColourSetting() {
    ColourSetting s;
    currentPalette(s.palette);
    for (size_t i = 0; i < RoleBytes; ++i) {
        const int c = win::colourRole(static_cast<int>(i));
        s.roles[i] = c >= 0 && c <= MaxRoleColour ? static_cast<uint8_t>(c) : 0xFF;
    }
    return s;
}

void applyPalette(const uint8_t (&palette)[PaletteBytes]) {
    for (int i = 0; i < static_cast<int>(PaletteBytes / 3); ++i)
        win::setPalette(i, palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
}

int readColourSettingFile(const char* path, ColourSetting& out) {
    uint8_t bytes[ColourFileBytes];
    const int got = readUpTo(path, bytes, sizeof bytes);
    return got < 0 ? -1 : decodeColourSetting(bytes, static_cast<size_t>(got), out);
}

int readPaletteFile(const char* path, uint8_t (&palette)[PaletteBytes]) {
    uint8_t bytes[PaletteBytes];
    const int got = readUpTo(path, bytes, sizeof bytes);
    return got < 0 ? -1 : decodePalette(bytes, static_cast<size_t>(got), palette);
}

int loadPaletteFile(const char* path) {
    uint8_t palette[PaletteBytes];
    if (readPaletteFile(path, palette) != 0) return -1;
    applyPalette(palette);
    return 0;
}

int saveColourSettingFile(const char* path) {
    uint8_t bytes[ColourFileBytes];
    encodeColourSetting(currentColourSetting(), bytes);
    return files::writeWholeFile(path, bytes, sizeof bytes).ok() ? 0 : -1;
}

int savePaletteFile(const char* path) {
    uint8_t palette[PaletteBytes];
    currentPalette(palette);
    return files::writeWholeFile(path, palette, sizeof palette).ok() ? 0 : -1;
}

}  // namespace kob::settings
