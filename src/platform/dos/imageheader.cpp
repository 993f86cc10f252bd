// Plain sector images and the FDI, HDI and NHD headers.
#include "platform/dos/imageheader.h"

#include <cstring>

namespace kob::dos {

namespace {

// Bounds that keep the products below far from overflowing and refuse nonsense early.
constexpr uint64_t MaxCylinders = 65535;
constexpr uint64_t MaxHeads = 255;
constexpr uint64_t MaxSectorsPerTrack = 255;

constexpr char NhdSignature[] = "T98HDDIMAGE.R0";  // with its NUL: 15 bytes
constexpr size_t NhdHeaderSizeAt = 0x110;
constexpr size_t NhdCylindersAt = 0x114;
constexpr size_t NhdHeadsAt = 0x118;
constexpr size_t NhdSectorsAt = 0x11A;
constexpr size_t NhdSectorSizeAt = 0x11C;
constexpr size_t NhdFieldsEnd = 0x11E;

// Anex86 header: eight 32-bit fields.
enum Anex86Field : size_t {
    AnexZero = 0,
    AnexDriveType = 4,
    AnexHeaderSize = 8,
    AnexDataSize = 12,
    AnexSectorSize = 16,
    AnexSectors = 20,
    AnexHeads = 24,
    AnexCylinders = 28,
    AnexFieldsEnd = 32,
};

// The boot sector's parameter block: the fields a plain image's sector size is read from.
constexpr size_t BootBytesPerSectorAt = 0x0B;
constexpr size_t BootTotalSectorsAt = 0x13;
constexpr size_t BootSectorsPerTrackAt = 0x18;
constexpr size_t BootHeadsAt = 0x1A;
constexpr uint8_t JumpShort = 0xEB;
constexpr uint8_t JumpNear = 0xE9;

struct PlainSize {
    uint64_t bytes;
    uint32_t sectorSize;
    DiskGeometry geometry;
};
constexpr PlainSize PlainSizes[] = {
    {1261568, 1024, {77, 2, 8}},  // 2HD 1,232 KB
    {655360, 512, {80, 2, 8}},    // 2DD 640 KB
    {737280, 512, {80, 2, 9}},    // 2DD 720 KB
    {1228800, 512, {80, 2, 15}},  // 2HC 1.2 MB
    {1474560, 512, {80, 2, 18}},  // 1.44 MB
};

ImageFault checkGeometry(uint64_t sectorSize, uint64_t cylinders, uint64_t heads, uint64_t sectors) {
    if (sectorSize == 0 || !isDeviceSectorSize(sectorSize)) return "the sector size is not 256, 512 or 1,024 bytes";
    if (cylinders == 0 || heads == 0 || sectors == 0) return "the geometry has a count of zero";
    if (cylinders > MaxCylinders || heads > MaxHeads || sectors > MaxSectorsPerTrack)
        return "the geometry is out of range";
    return nullptr;
}

void setLinear(ImageDisk* disk, uint64_t dataOffset, uint32_t sectorSize, const DiskGeometry& g) {
    disk->geometry = g;
    disk->layout.sectorSize = sectorSize;
    disk->layout.dataOffset = dataOffset;
    disk->layout.sectorCount = uint64_t{g.cylinders} * g.heads * g.sectorsPerTrack;
}

}  // namespace

bool isFloppyGeometry(const DiskGeometry& g) { return g.heads <= 2 && g.cylinders <= 85; }

bool hasNhdSignature(const uint8_t* head, size_t length) {
    return length >= sizeof NhdSignature && std::memcmp(head, NhdSignature, sizeof NhdSignature) == 0;
}

ImageFault readNhd(const ImageFile& file, ImageDisk* disk) {
    uint8_t h[NhdFieldsEnd];
    if (!file.read(0, h, sizeof h)) return "the file is shorter than an NHD header";
    const uint64_t headerSize = le32(h + NhdHeaderSizeAt);
    const uint64_t cylinders = le32(h + NhdCylindersAt);
    const uint64_t heads = le16(h + NhdHeadsAt);
    const uint64_t sectors = le16(h + NhdSectorsAt);
    const uint64_t sectorSize = le16(h + NhdSectorSizeAt);
    if (headerSize < NhdFieldsEnd) return "the header size is smaller than the header";
    if (headerSize > file.size) return "the header size points past the end of the file";
    if (ImageFault fault = checkGeometry(sectorSize, cylinders, heads, sectors)) return fault;
    const DiskGeometry g{static_cast<uint32_t>(cylinders), static_cast<uint32_t>(heads),
                         static_cast<uint32_t>(sectors)};
    setLinear(disk, headerSize, static_cast<uint32_t>(sectorSize), g);
    disk->hardDisk = true;
    return checkLayout(disk->layout, file.size);
}

bool looksLikeAnex86(const uint8_t* head, size_t length, uint64_t fileSize) {
    if (length < AnexFieldsEnd || le32(head + AnexZero) != 0) return false;
    const uint32_t headerSize = le32(head + AnexHeaderSize);
    return headerSize >= AnexFieldsEnd && headerSize <= fileSize;
}

ImageFault readAnex86(const ImageFile& file, const uint8_t* head, size_t length, ImageDisk* disk) {
    if (length < AnexFieldsEnd) return "the file is shorter than an FDI or HDI header";
    const uint64_t headerSize = le32(head + AnexHeaderSize);
    const uint64_t dataSize = le32(head + AnexDataSize);
    const uint64_t sectorSize = le32(head + AnexSectorSize);
    const uint64_t sectors = le32(head + AnexSectors);
    const uint64_t heads = le32(head + AnexHeads);
    const uint64_t cylinders = le32(head + AnexCylinders);
    if (headerSize < AnexFieldsEnd) return "the header size is smaller than the header";
    if (headerSize > file.size) return "the header size points past the end of the file";
    if (ImageFault fault = checkGeometry(sectorSize, cylinders, heads, sectors)) return fault;
    if (dataSize != cylinders * heads * sectors * sectorSize) return "the data size does not match the geometry";
    if (dataSize > file.size - headerSize) return "the data runs past the end of the file";
    const DiskGeometry g{static_cast<uint32_t>(cylinders), static_cast<uint32_t>(heads),
                         static_cast<uint32_t>(sectors)};
    setLinear(disk, headerSize, static_cast<uint32_t>(sectorSize), g);
    disk->hardDisk = !isFloppyGeometry(g);
    return checkLayout(disk->layout, file.size);
}

bool readPlainFloppy(const ImageFile& file, const uint8_t* head, size_t length, ImageDisk* disk) {
    for (const PlainSize& plain : PlainSizes) {
        if (plain.bytes != file.size) continue;
        setLinear(disk, 0, plain.sectorSize, plain.geometry);
        disk->hardDisk = false;
        // A boot sector whose own parameters add up to the image's size says how it was formatted.
        if (length > BootHeadsAt + 1 && (head[0] == JumpShort || head[0] == JumpNear)) {
            const uint32_t bytes = le16(head + BootBytesPerSectorAt);
            const uint32_t total = le16(head + BootTotalSectorsAt);
            const uint32_t perTrack = le16(head + BootSectorsPerTrackAt);
            const uint32_t heads = le16(head + BootHeadsAt);
            if (isDeviceSectorSize(bytes) && uint64_t{bytes} * total == file.size && perTrack > 0 && heads > 0 &&
                total % (perTrack * heads) == 0) {
                disk->layout.sectorSize = bytes;
                disk->layout.sectorCount = total;
                disk->geometry = {total / (perTrack * heads), heads, perTrack};
            }
        }
        return true;
    }
    return false;
}

ImageFault readPlainHardDisk(const ImageFile& file, ImageDisk* disk) {
    constexpr uint32_t SectorSize = 512;
    if (file.size == 0 || file.size % SectorSize != 0) return "the file is no disk image of a known kind";
    disk->layout.sectorSize = SectorSize;
    disk->layout.dataOffset = 0;
    disk->layout.sectorCount = file.size / SectorSize;
    disk->geometry = {};
    disk->hardDisk = true;
    return nullptr;
}

}  // namespace kob::dos
