// The drive and directory prompt: the file layer opens it when the current directory can no longer be
// read. The user clicks a drive letter or types a drive and directory; it cannot be cancelled, so every
// caller of the current directory ends up with a working one.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kob::viewer {

constexpr int32_t PromptWidth = 544, PromptHeight = 96;
constexpr int32_t DriveStripX = 8, DriveStripY = 32, DriveStripWidth = 416, DriveStripHeight = 16;
constexpr int32_t DriveButtonSize = 14, DriveButtonPitch = 16, DriveButtonX = 5, DriveButtonY = 1;
constexpr int32_t KeyInX = 8, KeyInY = 64;
constexpr int KeyInFieldWidth = 66;  // the line editor's buffer size

constexpr char PromptHeading[] = "Input drive:directory.";
constexpr char PromptDriveLabel[] = "Drive";
constexpr char PromptKeyInLabel[] = "Keyin";
constexpr char PromptFailure[] = "Unable to open dialog. Kob terminate.";

// Fills the answer (size bytes, NUL-terminated) with "B:" from a drive button or the typed text, never
// empty, and returns 0; -1 without room for even "A:" (3 bytes). When the prompt cannot be made it shows
// the failure and ends the shell (111, the desktop file saved).
int driveDirectoryPrompt(char* answer, size_t size);

// Makes the prompt the file layer's (start-up).
void installDrivePrompt();

}  // namespace kob::viewer
