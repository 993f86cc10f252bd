// D88 (also .d98, .88d) floppy images: a 0x2B0-byte header (the disk's name, the write-protect flag,
// the media type, the disk's size and 164 track offsets; 0x2A0 bytes with 160 in older tools), then for
// each track its sectors, each a 16-byte header (cylinder, head, record, size code, sectors in the track,
// density, deleted mark, status, data size) and its data. Sectors may be in any order within a track: the
// device finds each logical sector by its cylinder, head and record and reads and writes it in place.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos/imageheader.h"

namespace kob::dos {

// A known media type, a disk size inside the file and track 0 right after the header say D88. With
// `byExtension` (the name ends in .d88, .d98 or .88d) the media type and either of the others do, so a
// damaged size or table is reported as a damaged D88.
bool looksLikeD88(const uint8_t* head, size_t length, uint64_t fileSize, bool byExtension);

// Only the first disk of a file that holds several. The write-protect flag makes the layout write protected.
ImageFault readD88(const ImageFile& file, ImageDisk* disk);

}  // namespace kob::dos
