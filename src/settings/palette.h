// The built-in default palette the shell sets at start.
#pragma once

namespace kob::settings {

struct PaletteEntry {
    int red, green, blue;
};
constexpr int PaletteSize = 16;
extern const PaletteEntry DefaultPalette[PaletteSize];

// Writes the default table into the 16 palette entries (through the palette shadow).
void setDefaultPalette();

}  // namespace kob::settings
