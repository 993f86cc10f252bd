// The boot sector's BIOS parameter block: where a FAT12 or FAT16 volume keeps its tables, its root
// directory and its clusters, checked against the device before anything else of the volume is read.
#pragma once
#include <cstdint>

#include "platform/dos/error.h"

namespace kob::dos::fat {

enum class FatType : uint8_t { Fat12, Fat16 };

constexpr uint32_t FirstCluster = 2;  // clusters 0 and 1 are the table's own entries
constexpr uint32_t DirEntryBytes = 32;

// The layout the parameter block gives, in sectors of the device from 0.
struct Geometry {
    uint32_t sectorSize = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t clusterBytes = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatCount = 0;
    uint32_t fatSectors = 0;  // of one copy
    uint32_t rootEntries = 0;
    uint32_t rootSectors = 0;
    uint32_t totalSectors = 0;
    uint8_t media = 0;
    uint32_t firstFatSector = 0;
    uint32_t firstRootSector = 0;
    uint32_t firstDataSector = 0;
    uint32_t clusterCount = 0;  // data clusters, numbered FirstCluster .. FirstCluster + clusterCount - 1
    FatType type = FatType::Fat12;
};

// Reads the parameter block of `boot` (one device sector of `sectorSize` bytes). InvalidData for a block
// that does not describe a FAT12 or FAT16 volume lying wholly on a device of `deviceSectors` sectors.
Status readGeometry(const uint8_t* boot, uint32_t sectorSize, uint64_t deviceSectors, Geometry* out);

// The device sector where data cluster `cluster` begins.
inline uint64_t clusterSector(const Geometry& g, uint32_t cluster) {
    return g.firstDataSector + static_cast<uint64_t>(cluster - FirstCluster) * g.sectorsPerCluster;
}

}  // namespace kob::dos::fat
