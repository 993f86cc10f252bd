// The colour setting file (77 bytes: "color", the 48 palette levels, the 24 role colours) and the palette
// file (the 48 levels alone, ".rgb" by convention): decoding with checks, encoding, reading and saving.
// A file that is short, lacks "color" where it must, or holds a level or a role colour above 15 is
// refused whole, so a bad file changes nothing.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kob::settings {

constexpr char ColourMagic[] = "color";
constexpr size_t ColourMagicBytes = 5;
constexpr size_t PaletteBytes = 48;   // red, green, blue of entries 0 to 15
constexpr size_t RoleBytes = 24;
constexpr size_t ColourFileBytes = ColourMagicBytes + PaletteBytes + RoleBytes;  // 77
constexpr int MaxLevel = 15;
constexpr int MaxRoleColour = 15;

struct ColourSetting {
    uint8_t palette[PaletteBytes] = {};
    uint8_t roles[RoleBytes] = {};
};

// 0, or -1 for a refused file. Bytes beyond the format's size are not looked at.
int decodeColourSetting(const uint8_t* bytes, size_t size, ColourSetting& out);
int decodePalette(const uint8_t* bytes, size_t size, uint8_t (&palette)[PaletteBytes]);
void encodeColourSetting(const ColourSetting& setting, uint8_t (&out)[ColourFileBytes]);

// The palette in force (the palette shadow) and the system's role table; a role outside 0..15 is
// stored as 0xFF, which a load refuses.
ColourSetting currentColourSetting();
void currentPalette(uint8_t (&palette)[PaletteBytes]);
// Writes the 16 palette entries.
void applyPalette(const uint8_t (&palette)[PaletteBytes]);

// Reads and decodes a file named by a DOS path; 0 or -1 (cannot be opened or read, or refused).
int readColourSettingFile(const char* path, ColourSetting& out);
int readPaletteFile(const char* path, uint8_t (&palette)[PaletteBytes]);
// Loads a palette file into the palette (the viewer's ".rgb" entries): 0, or -1 with nothing changed.
int loadPaletteFile(const char* path);
// Save the current colours (palette and roles in force) or the palette alone; the old file is kept
// when the save fails. 0 or -1.
int saveColourSettingFile(const char* path);
int savePaletteFile(const char* path);

}  // namespace kob::settings
