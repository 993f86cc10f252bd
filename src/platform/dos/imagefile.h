// A disk image file as a sector device: where each of the device's sectors lies in the file (one run of
// sectors after a header, or a table of places for images that keep sectors out of order), checked reads
// of the file's own structures, and the device's read, write, flush and close over the open descriptor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "platform/dos/sectors.h"

namespace kob::dos {

// Why an image's structures cannot be used, for the caller's message; nullptr when nothing is wrong.
using ImageFault = const char*;

// The open image file; reads of its structures never reach past its size.
struct ImageFile {
    int fd = -1;
    uint64_t size = 0;
    bool readOnly = false;  // opened read-only: the host refused writing

    // `count` bytes at `offset`, all of them inside the file; false otherwise (or on a host error).
    bool read(uint64_t offset, void* out, size_t count) const;
};

// Opens the image read-write where it can be, else read-only (readOnly set). Only plain files; -1 with
// errno set when it cannot be opened at all.
int openImageFile(const char* path, ImageFile* file);

// Where the device's sectors are in the file: sector n at dataOffset + n * sectorSize, or, when
// sectorOffsets is not empty, at sectorOffsets[n] (one entry per sector).
struct ImageLayout {
    uint32_t sectorSize = 512;
    uint64_t sectorCount = 0;
    uint64_t dataOffset = 0;
    std::vector<uint64_t> sectorOffsets;
    bool writeProtected = false;  // the image itself says so (a D88 flag)
};

// The layout's sectors all lie inside the file: nullptr, else the reason.
ImageFault checkLayout(const ImageLayout& layout, uint64_t fileSize);

// A device over the layout that owns the descriptor from now on (closeSectors closes it). The device is
// write protected when the image or the file is.
SectorDevice makeImageDevice(const ImageFile& file, ImageLayout layout);

// The sector sizes a device may have.
inline bool isDeviceSectorSize(uint64_t size) { return size == 256 || size == 512 || size == 1024; }

}  // namespace kob::dos
