// The File menu of a viewer's menu bar: the pop-up and its placement, and its eight commands (make
// directories, copy, duplicate, move, rename, delete, file information, invert the marks) with their
// prompts, progress lines in the menu bar row, messages and refreshes, over the viewer's own list and marks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/engine.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::viewer {

constexpr int32_t FileMenuWidth = 112;
constexpr int32_t FileMenuHeight = 128;
constexpr int NameFieldWidth = 66;
constexpr const char* FileMenuLetters = "KCPMRDAV";

// The pop-up for the "File" item at itemX of the menu bar: 0 closed or a command ran, 1 left by the left
// arrow key, 2 by the right arrow key, -1 when the pop-up could not be made.
int fileMenu(win::Window* viewer, win::Window* menuBar, int32_t itemX);
// Where the pop-up opens: below the menu bar, or above it when the bar sits low on the screen.
win::Point fileMenuPosition(const win::Window* menuBar, int32_t itemX);

// The command of a key letter, prompts included; a letter not in "KCPMRDAV" does nothing.
void runFileCommand(win::Window* viewer, win::Window* menuBar, char letter);

// The commands after their prompts, given the typed text (upper-cased where the command says so).
int makeDirectories(win::Window* viewer, win::Window* menuBar, const char* answer);  // directories made
files::EngineResult copyCommand(win::Window* viewer, win::Window* menuBar, const char* answer, bool move);
files::EngineResult duplicateCommand(win::Window* viewer, win::Window* menuBar, const char* answer);
int renameCommand(win::Window* viewer, win::Window* menuBar, const char* answer);
int deleteCommand(win::Window* viewer, win::Window* menuBar);  // after its confirmation; entries deleted
void attribCommand(win::Window* viewer);
void reverseMarks(win::Window* viewer);

// The engine on the viewer's marked entries with the text's destinations, progress in its menu bar
// row, marks cleared and viewers refreshed as the engine says; no message of its own. Done or Failed.
files::EngineResult runEngine(win::Window* viewer, win::Window* menuBar, const char* destinations, bool move);

// A drop of entry k of a source viewer on a destination (a viewer's directory, or a directory entry of it
// joined to that path): asks, with the question's dialog size, then copies (left button) or moves (right
// button) the source viewer's marked entries there, the dragged one included. 0.
int dropEntries(win::Window* source, uint32_t k, const char* destination, uint16_t buttons);
// The question's dialog width for a destination path and, for a single file, its name (null: the
// selection).
int32_t dropQuestionWidth(const char* destination, const char* name);

// Upper case for the letters a to z only, never a byte of a double-byte character, in place.
void upperCaseName(char* text);

}  // namespace kob::viewer
