// Fuzz target: the colour setting file (77 bytes) and the palette file (48 bytes, ".rgb") decoded from any
// input. A file either is refused whole or gives levels and role colours of 0..15 that encode back to the
// same bytes; its palette and roles, applied, read back as they were given.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/machine/graphics.h"
#include "settings/colourfile.h"
#include "window/colours.h"

using namespace kob;
using namespace kob::settings;

namespace {

void checkPaletteApplied(const uint8_t (&palette)[PaletteBytes]) {
    applyPalette(palette);
    uint8_t back[PaletteBytes];
    currentPalette(back);
    if (std::memcmp(back, palette, PaletteBytes) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ColourSetting setting;
    if (decodeColourSetting(data, size, setting) == 0) {
        for (uint8_t level : setting.palette)
            if (level > MaxLevel) __builtin_trap();
        for (uint8_t role : setting.roles)
            if (role > MaxRoleColour) __builtin_trap();
        uint8_t encoded[ColourFileBytes];
        encodeColourSetting(setting, encoded);
        if (std::memcmp(encoded, data, ColourFileBytes) != 0) __builtin_trap();
        checkPaletteApplied(setting.palette);
        for (size_t i = 0; i < RoleBytes; ++i) win::setColourRole(static_cast<int>(i), setting.roles[i]);
        if (std::memcmp(currentColourSetting().roles, setting.roles, RoleBytes) != 0) __builtin_trap();
        win::resetColourRoles();
    }
    uint8_t palette[PaletteBytes];
    if (decodePalette(data, size, palette) == 0) {
        for (uint8_t level : palette)
            if (level > MaxLevel) __builtin_trap();
        if (std::memcmp(palette, data, PaletteBytes) != 0) __builtin_trap();
        checkPaletteApplied(palette);
    }
    return 0;
}
