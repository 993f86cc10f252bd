// Reading a directory into the list: the entry items with their FileEntry records, directories once and
// first, files mask by mask, the synthetic "..", the icons, the release of a list, the viewer's title,
// and taking the list's paths out of the marked list.
#pragma once
#include <cstdint>

#include "viewer/layout.h"
#include "viewer/state.h"

namespace kob::viewer {

// Rebuilds the list from the viewer's path and masks with all attributes: lays out the cells, reads every
// mask, sets the content extent, scrolls to the top with the first entry as cursor, sorts and builds the
// title. The number of entries, or -1 (the list is then empty).
int readDirectory(ViewerState& s);
// One mask's scan: the directories of the pattern's directory first when the list is still empty, then
// the files matching the pattern. `next` is the cell of the next entry. Entries added, or -1.
int readPattern(ViewerState& s, const char* pattern, uint8_t attributes, CellPos& next);
// Releases every entry's record and item; the list is empty afterwards and has no cursor.
void releaseEntries(ViewerState& s);
// Releases the list's numbering array as well (the viewer goes away).
void releaseList(ViewerState& s);

// The icon of an entry by its name (".bat", ".exe", ".com"), else by its directory bit.
win::Icon iconFor(const char* name, uint8_t attributes);

// The title: path with separator, the masks each followed by a blank, in display form, then the entry
// count and " dir/file(s) exist." when the text is shorter than 170 characters.
void buildTitle(ViewerState& s);

// The entry's full path: the viewer's path with separator, then the name (cut to 79 bytes).
void fullPath(const ViewerState& s, const FileEntry& e, char out[PathBytes]);
// Takes every entry's full path out of the marked list under the list window's id.
void removeViewerPaths(ViewerState& s);

}  // namespace kob::viewer
