// The colour settings window: the 16 palette entries (live for the whole desktop) and the 24 colour
// roles (shown in the sample, in force on OK), loading and saving colour setting files, saving the
// palette file, and the drop of a 77-byte file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "window/colours.h"
#include "window/window.h"

namespace kob::settings {

constexpr char ColourTitle[] = "Color";
constexpr int32_t ColourWidth = 432, ColourHeight = 144;
constexpr int32_t ColourOffset = 32;  // from the visible desktop's top-left corner
constexpr size_t SettingNameBytes = 80;
constexpr int InputFieldWidth = 76;
constexpr int PaletteCells = 16, RgbCells = 3, TextCells = 8;

// The window's child controls, by window type.
constexpr win::WindowType RoleSelector = win::WindowType::ColourRoleSelector;
constexpr win::WindowType PaletteControl = win::WindowType::ColourPalette;
constexpr win::WindowType RgbControl = win::WindowType::ColourRgb;
constexpr win::WindowType TextColourControl = win::WindowType::ColourTextColour;
constexpr win::WindowType LoadButton = win::WindowType::ColourLoadButton;
constexpr win::WindowType SaveButton = win::WindowType::ColourSaveButton;

struct ColourSettingsState {
    static constexpr win::WindowType Type = win::WindowType::ColourSettings;
    int16_t workingRoles[win::ColourRoleCount];
    int16_t savedRoles[win::ColourRoleCount];
    uint8_t savedRed[PaletteCells], savedGreen[PaletteCells], savedBlue[PaletteCells];
    char settingFileName[SettingNameBytes];
    int paletteCell;  // the selected cell of each control
    int rgbCell;      // 0 red, 1 green, 2 blue
    int textCell;
};

// Roles holding a text-layer colour (0 to 7) rather than a palette entry.
bool isTextRole(int role);

// The role being edited (one for the whole system; 0 when the window opens).
int currentRole();

// (record, argument count, argument vector): 0, or -1 when the window could not be made. An existing
// window is brought to the front instead. Without a record and with a second argument, that colour
// setting file is loaded at once.
int openColourSettings(uint8_t* record, int argc, char** argv);
// 0, or -1 with nothing changed (the file cannot be read or is refused).
int loadColourSetting(win::Window* window, const char* name);

win::Reply colourSettingsHandler(win::Window* window, const win::Message& message);
win::Reply colourControlHandler(win::Window* control, const win::Message& message);

// The window and its state (null when there is none).
win::Window* colourSettingsWindow();
ColourSettingsState* colourSettingsState(win::Window* window);

}  // namespace kob::settings
