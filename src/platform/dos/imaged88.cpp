// D88 floppy images: the track table walked and every sector found by its ID.
#include "platform/dos/imaged88.h"

#include <algorithm>
#include <vector>

namespace kob::dos {

namespace {

constexpr size_t WriteProtectAt = 0x1A;
constexpr size_t MediaTypeAt = 0x1B;
constexpr size_t DiskSizeAt = 0x1C;
constexpr size_t TrackTableAt = 0x20;
constexpr uint64_t HeaderBytes = 0x2B0;     // 164 track offsets
constexpr uint64_t OldHeaderBytes = 0x2A0;  // 160 of them
constexpr size_t TrackEntries = 164;
constexpr size_t OldTrackEntries = 160;

enum class Media : uint8_t { TwoD = 0x00, TwoDD = 0x10, TwoHD = 0x20, OneD = 0x30, OneDD = 0x40 };

// A sector's 16-byte header.
constexpr uint64_t SectorHeaderBytes = 16;
enum SectorField : size_t {
    FieldCylinder = 0,
    FieldHead = 1,
    FieldRecord = 2,
    FieldSizeCode = 3,  // 128 << code bytes
    FieldSectorsInTrack = 4,
    FieldDensity = 6,
    FieldDeleted = 7,
    FieldStatus = 8,
    FieldDataSize = 14,
};
constexpr uint32_t MaxSectorsInTrack = 64;
constexpr uint8_t MaxSizeCode = 3;  // 1,024 bytes

bool knownMedia(uint8_t type) {
    switch (static_cast<Media>(type)) {
    case Media::TwoD:
    case Media::TwoDD:
    case Media::TwoHD:
    case Media::OneD:
    case Media::OneDD: return true;
    }
    return false;
}

struct FoundSector {
    uint8_t cylinder, head, record;
    uint64_t data;  // where its bytes are in the file
    uint32_t key() const { return uint32_t{cylinder} << 16 | uint32_t{head} << 8 | record; }
};

struct Span {
    uint64_t start, end;
};

}  // namespace

bool looksLikeD88(const uint8_t* head, size_t length, uint64_t fileSize, bool byExtension) {
    if (length < OldHeaderBytes || !knownMedia(head[MediaTypeAt])) return false;
    const uint64_t diskSize = le32(head + DiskSizeAt);
    const uint64_t firstTrack = le32(head + TrackTableAt);  // track 0 starts right after the header
    const bool trackAfterHeader = firstTrack == OldHeaderBytes || firstTrack == HeaderBytes;
    if (byExtension) return trackAfterHeader || diskSize >= OldHeaderBytes;
    return trackAfterHeader && diskSize >= OldHeaderBytes && diskSize <= fileSize;
}

ImageFault readD88(const ImageFile& file, ImageDisk* disk) {
    uint8_t h[HeaderBytes] = {};  // a file shorter than the full header reads the rest as unused entries
    if (!file.read(0, h, OldHeaderBytes)) return "the file is shorter than a D88 header";
    const bool fullHeader = file.read(0, h, HeaderBytes);
    if (!knownMedia(h[MediaTypeAt])) return "the media type is unknown";
    const uint64_t diskSize = le32(h + DiskSizeAt);
    if (diskSize < OldHeaderBytes) return "the disk size is smaller than the header";
    if (diskSize > file.size) return "the disk size points past the end of the file";

    // The first track starts where the header ends: that tells the table's length.
    uint64_t firstTrack = 0;
    for (size_t t = 0; t < (fullHeader ? TrackEntries : OldTrackEntries); ++t) {
        const uint64_t offset = le32(h + TrackTableAt + 4 * t);
        if (offset != 0 && (firstTrack == 0 || offset < firstTrack)) firstTrack = offset;
    }
    if (firstTrack == 0) return "the disk has no formatted track";
    if (firstTrack != OldHeaderBytes && firstTrack < HeaderBytes) return "a track offset points into the header";
    const size_t entries = firstTrack == OldHeaderBytes ? OldTrackEntries : TrackEntries;

    std::vector<FoundSector> sectors;
    std::vector<Span> tracks;
    uint32_t sectorSize = 0;
    for (size_t t = 0; t < entries; ++t) {
        const uint64_t start = le32(h + TrackTableAt + 4 * t);
        // Some tools fill the unused entries with the disk's end.
        if (start == 0 || start == diskSize) continue;
        if (start > diskSize) return "a track offset points past the end of the disk";
        uint64_t at = start;
        uint32_t inTrack = 0;
        for (uint32_t i = 0; i == 0 || i < inTrack; ++i) {
            uint8_t s[SectorHeaderBytes];
            if (at > diskSize || SectorHeaderBytes > diskSize - at || !file.read(at, s, sizeof s))
                return "a sector header lies past the end of the disk";
            const uint32_t count = le16(s + FieldSectorsInTrack);
            if (i == 0) inTrack = count;
            if (count == 0 || count > MaxSectorsInTrack) return "a track's sector count is out of range";
            if (count != inTrack) return "the sectors of a track differ in their count";
            if (s[FieldSizeCode] > MaxSizeCode) return "a sector's size code is out of range";
            const uint32_t bytes = 128u << s[FieldSizeCode];
            if (le16(s + FieldDataSize) != bytes) return "a sector's data size does not match its size code";
            if (!isDeviceSectorSize(bytes)) return "the sector size is not 256, 512 or 1,024 bytes";
            if (sectorSize == 0) sectorSize = bytes;
            if (bytes != sectorSize) return "the sectors differ in size";
            at += SectorHeaderBytes;
            if (bytes > diskSize - at) return "a sector's data runs past the end of the disk";
            if (s[FieldRecord] == 0) return "a sector's record number is 0";
            sectors.push_back({s[FieldCylinder], s[FieldHead], s[FieldRecord], at});
            at += bytes;
        }
        tracks.push_back({start, at});
    }

    std::sort(tracks.begin(), tracks.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (size_t i = 1; i < tracks.size(); ++i)
        if (tracks[i].start < tracks[i - 1].end) return "two tracks overlap";

    std::sort(sectors.begin(), sectors.end(),
              [](const FoundSector& a, const FoundSector& b) { return a.key() < b.key(); });
    uint32_t cylinders = 0, heads = 0, perTrack = 0;
    for (size_t i = 0; i < sectors.size(); ++i) {
        if (i > 0 && sectors[i].key() == sectors[i - 1].key()) return "two sectors have the same ID";
        cylinders = std::max<uint32_t>(cylinders, sectors[i].cylinder + 1u);
        heads = std::max<uint32_t>(heads, sectors[i].head + 1u);
        perTrack = std::max<uint32_t>(perTrack, sectors[i].record);
    }
    // Distinct IDs inside the box, as many as the box holds: every one of them is there.
    const uint64_t total = uint64_t{cylinders} * heads * perTrack;
    if (total != sectors.size()) return "the disk's sectors do not make whole tracks";

    ImageLayout& layout = disk->layout;
    layout = ImageLayout{};
    layout.sectorSize = sectorSize;
    layout.sectorCount = total;
    layout.sectorOffsets.assign(total, 0);
    for (const FoundSector& s : sectors)
        layout.sectorOffsets[(uint64_t{s.cylinder} * heads + s.head) * perTrack + (s.record - 1u)] = s.data;
    layout.writeProtected = h[WriteProtectAt] != 0;
    disk->geometry = {cylinders, heads, perTrack};
    disk->hardDisk = false;
    return checkLayout(layout, file.size);
}

}  // namespace kob::dos
