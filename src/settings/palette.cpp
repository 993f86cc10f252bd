// The default palette. Entry 5 is (0, 13, 14), a brighter cyan than the window system's start table.
#include "settings/palette.h"

#include "window/services.h"

namespace kob::settings {

const PaletteEntry DefaultPalette[PaletteSize] = {
    {0, 0, 0},   {0, 0, 10},  {10, 0, 0},  {10, 0, 10}, {0, 10, 0},  {0, 13, 14}, {10, 10, 0},  {10, 10, 10},
    {8, 8, 8},   {0, 0, 15},  {15, 0, 0},  {15, 0, 15}, {0, 15, 0},  {0, 15, 15}, {15, 15, 0},  {15, 15, 15},
};

void setDefaultPalette() {
    for (int i = 0; i < PaletteSize; ++i)
        win::setPalette(i, DefaultPalette[i].red, DefaultPalette[i].green, DefaultPalette[i].blue);
}

}  // namespace kob::settings
