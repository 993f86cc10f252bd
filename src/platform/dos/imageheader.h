// The disk images that keep their sectors in one run: plain sector images (by their size), and the
// images with a header in front, Anex86's FDI and HDI and T98-Next's NHD. Each reader checks every
// header field against the file and gives the disk's geometry and where its sectors are.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos/imagefile.h"

namespace kob::dos {

struct DiskGeometry {
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectorsPerTrack = 0;
};

// A whole disk as its image holds it.
struct ImageDisk {
    ImageLayout layout;
    DiskGeometry geometry;
    bool hardDisk = false;  // partitioned: a volume is one of its partitions
};

// The first bytes of a file, as the readers below look at them to tell the container.
constexpr size_t ImageProbeBytes = 0x2B0;

// NHD: the signed header "T98HDDIMAGE.R0" (and a NUL), a comment, then the header size, cylinders,
// heads, sectors per track and sector size.
bool hasNhdSignature(const uint8_t* head, size_t length);
ImageFault readNhd(const ImageFile& file, ImageDisk* disk);

// FDI and HDI share one header: 32-bit little-endian fields (a zero, the drive type, the header size,
// the data size, the sector size, sectors per track, heads, cylinders), the data after the header.
// Looks like one: the leading zero and a header size inside the file.
bool looksLikeAnex86(const uint8_t* head, size_t length, uint64_t fileSize);
// hardDisk comes from the geometry; the caller may let the extension (.fdi, .hdi) decide instead.
ImageFault readAnex86(const ImageFile& file, const uint8_t* head, size_t length, ImageDisk* disk);

// A floppy image of one of the known sizes without a header (.hdm, .img, .xdf, .dd6 and the like; the
// name plays no part): 1,232 KB 2HD (1,024-byte sectors, 77 cylinders of 2 x 8), 640 KB and 720 KB 2DD,
// 1.2 MB 2HC and 1.44 MB (512-byte sectors). Where the boot sector's parameters give another sector size
// that fits the size, those win. False when the size is none of them.
bool readPlainFloppy(const ImageFile& file, const uint8_t* head, size_t length, ImageDisk* disk);

// A plain image of a hard disk: 512-byte sectors from the start; the geometry is not known yet.
ImageFault readPlainHardDisk(const ImageFile& file, ImageDisk* disk);

// Heads and cylinders a floppy drive has room for.
bool isFloppyGeometry(const DiskGeometry& g);

}  // namespace kob::dos
