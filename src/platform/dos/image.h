// Opening a PC-98 disk image as a sector device: the container is told by the file's content and size
// (plain sector images, FDI, HDI, NHD, D88), the extension only where the content leaves a choice. A hard
// disk's device covers one DOS partition of it, picked by number.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/dos/error.h"
#include "platform/dos/imageheader.h"
#include "platform/dos/sectors.h"

namespace kob::dos {

enum class ImageKind : uint8_t { Plain, Fdi, Hdi, Nhd, D88 };

// What an open found, and why it failed.
struct ImageOpened {
    ImageKind kind = ImageKind::Plain;
    bool hardDisk = false;
    DiskGeometry geometry;        // of the whole disk
    uint64_t partitionFirst = 0;  // the partition's first sector on the disk (0 for a floppy)
    // After a failure: a short text for the user's message ("the data runs past the end of the file");
    // "" after success.
    const char* reason = "";
};

// A name with its partition: "disk.hdi#1" is the second DOS partition of disk.hdi. A name without a
// suffix of digits (which a file name may hold) is partition 0.
struct ImagePath {
    std::string_view path;
    unsigned partition = 0;
};
ImagePath splitImagePartition(std::string_view name);

// Opens the image read-write where the host lets it, else read-only with the device write protected (a
// D88 image's write-protect flag does the same). `partition` counts the DOS partitions of a hard disk
// from 0; a floppy has only 0. Fails with FileNotFound, PathNotFound or AccessDenied as the host answers;
// InvalidData when the image's structures are damaged or no known kind (opened->reason says how);
// InvalidDrive when the disk has no such partition.
Status openDiskImage(std::string_view path, unsigned partition, SectorDevice* device, ImageOpened* opened = nullptr);

const char* imageKindName(ImageKind kind);  // "plain", "FDI", "HDI", "NHD", "D88"

}  // namespace kob::dos
