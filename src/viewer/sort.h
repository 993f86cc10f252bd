// Sorting a list by the six keys (directories and files separately) and splitting a mask line.
#pragma once

#include "viewer/state.h"

namespace kob::viewer {

// Negative, zero or positive for (a, b) under the key; 0 for keys outside 1..6.
int compareEntries(SortKey key, const FileEntry& a, const FileEntry& b);

// Sorts entries 1..d (the directories, which the reading puts first) and d+1..n (the files) apart under
// the state's sortKey; the numbers and the cursor stay, the records take other numbers (their marks go
// with them). 0.
int sortList(ViewerState& s);

// Up to ten space-separated tokens of the line into the masks, each cut to 12 characters; maskCount is
// the number taken (0 for a line of spaces). The slots after the last token are emptied.
void splitMaskLine(ViewerState& s, const char* line);

}  // namespace kob::viewer
