// The command window: a small terminal on the desktop with its own current directory, a prompt, a line
// editor for the command and a ring of 101 history lines from which it repaints itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "window/colours.h"
#include "window/window.h"

namespace kob::cmd {

constexpr int HistoryLines = 101;
constexpr size_t LineBytes = 129;       // 128 characters and the NUL
constexpr size_t InputBytes = 129;      // the line editor's field of 128
constexpr int InputFieldWidth = 128;
constexpr size_t DirectoryBytes = 80;
constexpr size_t RecordBytes = 108;
constexpr char Title[] = "cmd";
// Held in the directory while a resynchronisation runs, so a nested one does nothing.
constexpr char ChangeLock[] = "change lock";

constexpr int32_t MinWidth = 128, MinHeight = 64;
constexpr int32_t DefaultX = 64, DefaultY = 80;  // from the visible area's top-left
constexpr int32_t DefaultWidth = 480, DefaultHeight = 300;
constexpr int DefaultTextColour = win::paletteOf(win::Colour::CommandText);
constexpr int DefaultWindowColour = win::paletteOf(win::Colour::CommandFace);
constexpr int32_t AnotherOffsetX = 32;   // Open places another window this far to the right
constexpr size_t SystemDirectoryBytes = 67;  // the system's current directory taken at most 66 characters

// Byte offsets of the command window's part of its desktop record, after the 24-byte common part.
enum CommandRecordField : size_t { RecordTextColour = 24, RecordWindowColour = 26, RecordDirectory = 28 };

struct HistoryLine {
    char text[LineBytes];
    HistoryLine* next;
};

struct CommandState {
    static constexpr win::WindowType Type = win::WindowType::Command;
    int16_t column = 0;        // text cursor in the window
    int16_t row = 0;
    int16_t textColour = DefaultTextColour;
    int16_t windowColour = DefaultWindowColour;
    int16_t editPosition = 0;  // the line editor's cursor, kept across its calls
    int16_t shownLines = 0;    // text rows in use
    char input[InputBytes] = {};
    char directory[DirectoryBytes] = {};
    HistoryLine* topLine = nullptr;      // shown in row 0
    HistoryLine* currentLine = nullptr;  // output goes here
    HistoryLine* lines = nullptr;        // the ring's storage (HistoryLines entries)
};

// Applications-table operations. Open: with a record, the window it describes; without, another of the
// front command window 32 pixels to its right, or the default one; argv[1] names a directory. 0 or -1.
int openCommandWindow(uint8_t* record, int argc, char** argv);
void commandRecord(win::Window* window, uint8_t* record, int direction);
win::Reply commandHandler(win::Window* window, const win::Message& message);

CommandState* commandState(const win::Window* window);  // null for another kind of window
int rowsOf(const win::Window* window);       // whole text rows of the client height

// Writes the directory and ">" in display form at (0, row); with intoHistory its text joins the history.
void prompt(win::Window* window, bool intoHistory);
// Writes text at the cursor and adds it to the history; a newline ends the line (the rest is ignored).
void output(win::Window* window, const char* text);
// Clears the text area; the next output starts at the top.
void clear(win::Window* window);
// Keeps the current line within the window (skipped while minimised).
void adjustTopLine(win::Window* window);
// Makes the window's directory current again, or takes the current directory when it is gone.
void resynchronise(win::Window* window);

}  // namespace kob::cmd
