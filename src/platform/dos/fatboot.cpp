// Parameter block checks: every field must agree with the others and with the device, so that no later
// read or write can reach outside the volume.
#include "platform/dos/fatboot.h"

#include "base/bytes.h"

namespace kob::dos::fat {

namespace {

// Field offsets of the parameter block in the boot sector.
enum BpbOffset : uint32_t {
    BytesPerSector = 11,
    SectorsPerCluster = 13,
    ReservedSectors = 14,
    FatCount = 16,
    RootEntries = 17,
    TotalSectors16 = 19,
    Media = 21,
    FatSectors16 = 22,
    TotalSectors32 = 32,
    BpbEnd = 36,
};

// Below these counts of clusters a volume is FAT12, then FAT16; from the second on it would be FAT32.
constexpr uint32_t Fat16MinClusters = 4085;
constexpr uint32_t Fat32MinClusters = 65525;
constexpr uint32_t MaxClusterBytes = 64 * 1024;
constexpr uint8_t MediaLowest = 0xF8;
constexpr uint8_t MediaOld = 0xF0;

bool powerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

Status readGeometry(const uint8_t* boot, uint32_t sectorSize, uint64_t deviceSectors, Geometry* out) {
    if (sectorSize < BpbEnd) return failWith(DosError::InvalidData);
    Geometry g;
    g.sectorSize = le16(boot + BytesPerSector);
    g.sectorsPerCluster = boot[SectorsPerCluster];
    g.reservedSectors = le16(boot + ReservedSectors);
    g.fatCount = boot[FatCount];
    g.rootEntries = le16(boot + RootEntries);
    g.totalSectors = le16(boot + TotalSectors16);
    if (g.totalSectors == 0) g.totalSectors = le32(boot + TotalSectors32);
    g.media = boot[Media];
    g.fatSectors = le16(boot + FatSectors16);

    bool sane = (g.sectorSize == 256 || g.sectorSize == 512 || g.sectorSize == 1024) &&
                g.sectorSize == sectorSize && powerOfTwo(g.sectorsPerCluster) && g.reservedSectors >= 1 &&
                g.fatCount >= 1 && g.fatCount <= 2 && g.rootEntries > 0 && g.fatSectors > 0 &&
                (g.media == MediaOld || g.media >= MediaLowest) && g.totalSectors <= deviceSectors;
    if (!sane) return failWith(DosError::InvalidData);
    g.clusterBytes = g.sectorSize * g.sectorsPerCluster;
    if (g.clusterBytes > MaxClusterBytes) return failWith(DosError::InvalidData);
    g.rootSectors = (g.rootEntries * DirEntryBytes + g.sectorSize - 1) / g.sectorSize;
    g.firstFatSector = g.reservedSectors;
    g.firstRootSector = g.firstFatSector + g.fatCount * g.fatSectors;
    g.firstDataSector = g.firstRootSector + g.rootSectors;
    if (g.firstDataSector >= g.totalSectors) return failWith(DosError::InvalidData);
    g.clusterCount = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
    if (g.clusterCount == 0 || g.clusterCount >= Fat32MinClusters) return failWith(DosError::InvalidData);
    g.type = g.clusterCount < Fat16MinClusters ? FatType::Fat12 : FatType::Fat16;
    // The table must have an entry for every cluster.
    uint64_t entries = g.clusterCount + FirstCluster;
    uint64_t tableBytes = g.type == FatType::Fat12 ? (entries * 3 + 1) / 2 : entries * 2;
    if (tableBytes > static_cast<uint64_t>(g.fatSectors) * g.sectorSize) return failWith(DosError::InvalidData);
    *out = g;
    return {};
}

}  // namespace kob::dos::fat
