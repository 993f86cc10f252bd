// The File menu of a viewer's menu bar: the pop-up and its placement, and its eight commands (make
// directories, copy, duplicate, move, rename, delete, file information, invert the marks) with their
// prompts, progress lines in the menu bar row, messages and refreshes. A viewer is reached only through
// the services it registers in the core (core/viewerlink.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "window/target.h"
#include "window/window.h"

namespace kob::fileops {

constexpr int32_t FileMenuWidth = 112;
constexpr int32_t FileMenuHeight = 128;
constexpr int NameFieldWidth = 66;
constexpr const char* FileMenuLetters = "KCPMRDAV";

// The pop-up for the "File" item at itemX of the menu bar; see core::FileMenu for the result.
int fileMenu(win::Window* viewer, win::Window* menuBar, int32_t itemX);
// Where the pop-up opens: below the menu bar, or above it when the bar sits low on the screen.
win::Point fileMenuPosition(const win::Window* menuBar, int32_t itemX);

// The command of a key letter, prompts included; a letter not in "KCPMRDAV" does nothing.
void runFileCommand(win::Window* viewer, win::Window* menuBar, char letter);

// The commands after their prompts, given the typed text (upper-cased where the command says so).
int makeDirectories(win::Window* viewer, win::Window* menuBar, const char* answer);  // directories made
int copyCommand(win::Window* viewer, win::Window* menuBar, const char* answer, bool move);
int duplicateCommand(win::Window* viewer, win::Window* menuBar, const char* answer);
int renameCommand(win::Window* viewer, win::Window* menuBar, const char* answer);
int deleteCommand(win::Window* viewer, win::Window* menuBar);  // after its confirmation; entries deleted
void attribCommand(win::Window* viewer);
void reverseMarks(win::Window* viewer);

// Upper case for the letters a to z only, never a byte of a double-byte character, in place.
void upperCaseName(char* text);

}  // namespace kob::fileops
