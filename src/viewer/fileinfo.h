// The file information and attributes dialog: an entry's name, its four changeable attributes and its
// date and time as they are, and beside them check boxes and fields that change them on the host file.
// It works on a copy of the entry and writes the copy back only after the file itself was changed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/doslayer.h"
#include "viewer/state.h"

namespace kob::viewer {

constexpr int32_t InfoWidth = 264;
constexpr int32_t InfoHeight = 256;
constexpr size_t StampTextBytes = 12;
constexpr int StampFieldWidth = 10;
constexpr int StampCells = 9;  // the longest date shown, "207-12-31" (years from 2000 take three digits)

// "91-07-04" (years since 1980 plus 80, so 2003 shows as 103) and "13:05:06".
void dateText(uint16_t date, char* out, size_t size);
void timeText(uint16_t time, char* out, size_t size);
// The whole texts back to words: parts end at "-" (":"), leading blanks allowed, a missing part is 0;
// the numbers are not checked against the calendar.
uint16_t dateWord(const char* text);
uint16_t timeWord(const char* text);

// The file named by the entry, relative to the current directory (the viewer's): its attributes from
// the entry's byte without the directory bit.
files::Status setEntryAttributes(const FileEntry& entry);
// Converts the texts into the entry's words, then sets them on the file (opened for reading with other
// openers refused); fails also for a directory, which cannot be opened.
files::Status setEntryDateTime(FileEntry& entry, const char* date, const char* time);

// Runs the dialog on the entry (modal); the entry takes what was written to the file on Return. 0 when
// the dialog ran, -1 when it could not be made (nothing is shown then).
int fileInformationDialog(FileEntry& entry);

}  // namespace kob::viewer
