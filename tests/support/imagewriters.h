// Test disk images: FAT file systems made by mkfs.fat and filled by mcopy (tools Kob shares no code
// with), and small writers that wrap them in the containers PC-98 emulators use: plain, FDI, HDI, NHD,
// D88 (sectors shuffled within each track), and hard disks with a PC-98 partition table or a PC MBR.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kob::testsupport {

using Bytes = std::vector<uint8_t>;

struct DiskShape {
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectorsPerTrack = 0;
    uint32_t sectorSize = 512;
    uint64_t sectors() const { return uint64_t{cylinders} * heads * sectorsPerTrack; }
    uint64_t bytes() const { return sectors() * sectorSize; }
};

// A FAT image of `bytes` bytes (a whole number of KB) in `sectorSize`-byte sectors, its boot sector
// naming the geometry and `hidden` sectors before it, holding the files (name, content). Empty when a
// tool failed (the test then fails on the size).
Bytes makeFatImage(const std::string& dir, uint64_t bytes, uint32_t sectorSize, uint32_t heads, uint32_t perTrack,
                   const std::vector<std::pair<std::string, std::string>>& files, uint32_t hidden = 0);

// FDI and HDI (Anex86): a 4,096-byte header of 32-bit fields, then the sectors.
Bytes wrapAnex86(const Bytes& disk, const DiskShape& shape, uint32_t driveType);
// NHD (T98-Next): a 512-byte signed header, then the sectors.
Bytes wrapNhd(const Bytes& disk, const DiskShape& shape);

// D88: tracks in order, each track's sectors in an order shuffled by `seed` (the same seed, the same
// order). mediaType 0x20 2HD, 0x10 2DD.
Bytes wrapD88(const Bytes& disk, const DiskShape& shape, uint32_t seed, bool writeProtect, uint8_t mediaType);
// Where the data of sector C/H/R lies in a D88 image written by wrapD88; 0 when it is not there.
uint64_t d88SectorData(const Bytes& image, uint8_t cylinder, uint8_t head, uint8_t record);

// One partition of a test hard disk and the file system it holds (sized to fit it exactly).
struct TestPartition {
    uint64_t first = 0;  // in sectors
    uint64_t count = 0;
    uint8_t system = 0;  // PC-98 system id (sid) or MBR type
    const Bytes* contents = nullptr;  // nullptr: left zero
};
constexpr uint8_t Pc98DosFat12Active = 0x81;
constexpr uint8_t Pc98DosFat16Active = 0xA1;
constexpr uint8_t Pc98Bsd = 0xC4;  // no DOS file system
constexpr uint8_t MbrFat12 = 0x01;
constexpr uint8_t MbrLinux = 0x83;

// A whole hard disk in 512-byte sectors with a PC-98 IPL and table; the partitions start and end on
// cylinder boundaries of `shape` (the table stores the end as the last cylinder, head 0, sector 0).
Bytes makePc98Disk(const DiskShape& shape, const std::vector<TestPartition>& partitions);
// The same with a PC master boot record.
Bytes makeMbrDisk(uint64_t sectors, const std::vector<TestPartition>& partitions);

bool writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);

}  // namespace kob::testsupport
