// Reading a directory into the list: the FileEntry records, directories once and first, files mask by
// mask, the synthetic "..", the icons; the listing a reading shares with others of the same directory and
// masks; the release of a list, the viewer's title, and taking the list's paths out of the marked list.
#pragma once
#include <cstdint>

#include "viewer/layout.h"
#include "viewer/state.h"

namespace kob::viewer {

// Rebuilds the list from the viewer's path and masks with all attributes: lays out the cells, reads every
// mask, sets the content extent, scrolls to the top with the first entry as cursor, sorts and builds the
// title. The number of entries, or -1 (the list is then empty).
int readDirectory(ViewerState& s);
// One mask's scan into the state's listing: the directories of the pattern's directory first when the
// listing is still empty, then the files matching the pattern. Records added, or -1.
int readPattern(ViewerState& s, const char* pattern, uint8_t attributes);
// Lets go of the listing (its records go with its last holder), the numbering, the marks and the items;
// the list is empty afterwards and has no cursor.
void releaseEntries(ViewerState& s);
// Releases the list's array of cells as well (the viewer goes away).
void releaseList(ViewerState& s);
// Readings from now on read their directories afresh instead of sharing what an earlier one read (files
// may have changed in place, which a directory's times do not show).
void readAfresh();
// The listings that readings may share now (tests and diagnostics).
uint32_t listingCount();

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
