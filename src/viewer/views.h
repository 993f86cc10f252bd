// The three views: painting the list and one entry, the cursor frame, the status line, marking and
// unmarking entries, and the file list window's messages.
#pragma once
#include <cstdint>

#include "viewer/state.h"
#include "window/colours.h"

namespace kob::viewer {

// Text colour of an entry by its attributes (the first of label, system, hidden, read-only), else Text.
win::Colour attributeColour(uint8_t attributes);
// The Standard view's line of an entry (38 visible characters, more for a size of ten digits or a year
// past 1999). out holds at least 64 bytes.
void standardLine(const FileEntry& e, char* out, size_t size);
// The status line's 36 characters.
void statusText(const ViewerState& s, char out[40]);

// Paints the list inside the current drawing target (Msg::Paint of the file list window).
void paintList(ViewerState& s);
// The frame of entry k drawn where it shows: StyleButtonEdge in "button highlight" for the cursor, else
// StyleButtonEraseEdge. Nothing for a number that is no entry.
void drawCursorFrame(ViewerState& s, uint32_t k);
void drawPlainFrame(ViewerState& s, uint32_t k);
// The marked or unmarked look of the entry's frame (StyleButtonMarkRing / EraseRing; Standard: Bullet /
// EraseBullet).
void drawMarkFrame(ViewerState& s, uint32_t k);

// Marks or unmarks entry k (never one whose name begins with "."), with the marked list, the count and
// the bytes; the status line is told.
void markEntry(ViewerState& s, uint32_t k);
void unmarkEntry(ViewerState& s, uint32_t k);
// Clears every mark of the list and redraws the frames; counts and the marked list stay.
void unmarkAll(ViewerState& s);

// The number of the entry whose box holds the point (content coordinates of the list), or 0.
uint32_t entryAtPoint(const ViewerState& s, int32_t x, int32_t y);

// The status line is told the counts changed (Msg::Press).
void updateStatus(ViewerState& s);

}  // namespace kob::viewer
