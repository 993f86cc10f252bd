// The quit dialog: "Y:end" ends the shell with 111, "Q:change" with 99 (for a calling batch file), both
// writing the desktop file first; "C:cancel" or leaving the menu goes back to the shell.
#pragma once
#include <cstdint>

namespace kob::core {

constexpr int32_t QuitDialogWidth = 300, QuitDialogHeight = 48;
constexpr int32_t QuitDialogBorder = 3;
constexpr int QuitDialogForeColour = 7;

enum QuitItem : int { QuitNone = 0, QuitEnd = 1, QuitChange = 2, QuitCancel = 3 };

// Shows the dialog and acts on the choice; returns only when the shell goes on. When the dialog cannot
// be made the shell ends with 111, the desktop file saved.
void quitDialog();

}  // namespace kob::core
