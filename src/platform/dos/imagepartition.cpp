// PC-98 partition tables and PC master boot records.
#include "platform/dos/imagepartition.h"

#include <algorithm>
#include <vector>

namespace kob::dos {

namespace {

// PC-98 table: 16 entries of 32 bytes in the second sector. Sector numbers count from 0 on a PC-98 hard
// disk, as its BIOS does.
constexpr uint32_t Pc98Entries = 16;
constexpr uint32_t Pc98EntryBytes = 32;
constexpr uint32_t Pc98TableBytes = Pc98Entries * Pc98EntryBytes;
enum Pc98Field : uint32_t {
    Pc98Boot = 0,    // mid: 0x80 bootable, the rest the boot id
    Pc98System = 1,  // sid: 0x80 active, the rest the system id
    Pc98Reserved = 2,
    Pc98IplSector = 4,
    Pc98IplHead = 5,
    Pc98StartSector = 8,
    Pc98StartHead = 9,
    Pc98StartCylinder = 10,
    Pc98EndSector = 12,
    Pc98EndHead = 13,
    Pc98EndCylinder = 14,
};
constexpr uint8_t Pc98ActiveBit = 0x80;
constexpr uint8_t Pc98Fat12 = 0x01, Pc98Fat16Small = 0x11, Pc98Fat16 = 0x21;

// Master boot record.
constexpr uint32_t MbrTableAt = 0x1BE;
constexpr uint32_t MbrEntries = 4;
constexpr uint32_t MbrEntryBytes = 16;
constexpr uint32_t MbrSignatureAt = 0x1FE;
constexpr uint8_t MbrSignature[2] = {0x55, 0xAA};
enum MbrField : uint32_t { MbrBoot = 0, MbrType = 4, MbrFirst = 8, MbrCount = 12 };
constexpr uint8_t MbrActive = 0x80;
constexpr uint8_t MbrFat12 = 0x01, MbrFat16Small = 0x04, MbrFat16 = 0x06, MbrFat16Lba = 0x0E;

// Geometries a plain image's PC-98 table may have been written for, the NEC default first.
constexpr DiskGeometry PlainGeometries[] = {{0, 8, 17}, {0, 8, 25}, {0, 8, 32}, {0, 8, 33}, {0, 4, 17},
                                            {0, 6, 17}, {0, 15, 17}, {0, 16, 17}, {0, 16, 63}};

// A boot sector's parameters that tell the geometry it was formatted for.
constexpr uint32_t BootBytesPerSectorAt = 0x0B;
constexpr uint32_t BootSectorsPerTrackAt = 0x18;
constexpr uint32_t BootHeadsAt = 0x1A;
constexpr uint32_t BootFieldsEnd = 0x1C;

enum class TableState : uint8_t { Absent, Valid, Damaged };

struct Entry {
    uint64_t first, end;  // end exclusive
    bool dos;
};

struct Table {
    TableState state = TableState::Absent;
    ImageFault reason = nullptr;
    std::vector<Entry> entries;
};

Table damaged(ImageFault reason) { return Table{TableState::Damaged, reason, {}}; }

bool readDiskBytes(const ImageFile& file, const ImageDisk& disk, uint64_t byteOffset, void* out, size_t count) {
    const uint64_t diskBytes = disk.layout.sectorCount * disk.layout.sectorSize;
    if (byteOffset > diskBytes || count > diskBytes - byteOffset) return false;
    return file.read(disk.layout.dataOffset + byteOffset, out, count);
}

// Entries inside the disk, after the table, and apart from each other.
Table finish(std::vector<Entry> entries, uint64_t firstFree, uint64_t diskSectors) {
    if (entries.empty()) return Table{};
    for (const Entry& e : entries) {
        if (e.first < firstFree) return damaged("a partition overlaps the partition table");
        if (e.end > diskSectors) return damaged("a partition runs past the end of the disk");
    }
    std::vector<Entry> sorted = entries;
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].first < sorted[i - 1].end) return damaged("two partitions overlap");
    return Table{TableState::Valid, nullptr, std::move(entries)};
}

Table readPc98(const ImageFile& file, const ImageDisk& disk, const DiskGeometry& g) {
    const uint32_t sectorSize = disk.layout.sectorSize;
    uint8_t t[Pc98TableBytes];
    if (!readDiskBytes(file, disk, sectorSize, t, sizeof t)) return Table{};
    if (g.heads == 0 || g.sectorsPerTrack == 0) return damaged("the disk's geometry is not known");
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < Pc98Entries; ++i) {
        const uint8_t* e = t + i * Pc98EntryBytes;
        if (e[Pc98Boot] == 0 && e[Pc98System] == 0) continue;
        if (le16(e + Pc98Reserved) != 0) return damaged("a PC-98 partition entry is damaged");
        for (const uint32_t at : {Pc98IplSector, Pc98StartSector, Pc98EndSector})
            if (e[at] >= g.sectorsPerTrack) return damaged("a PC-98 partition entry's sector is out of range");
        for (const uint32_t at : {Pc98IplHead, Pc98StartHead, Pc98EndHead})
            if (e[at] >= g.heads) return damaged("a PC-98 partition entry's head is out of range");
        const uint64_t perCylinder = uint64_t{g.heads} * g.sectorsPerTrack;
        const uint64_t startCylinder = le16(e + Pc98StartCylinder);
        const uint64_t endCylinder = le16(e + Pc98EndCylinder);
        const uint64_t first = startCylinder * perCylinder + uint64_t{e[Pc98StartHead]} * g.sectorsPerTrack +
                               e[Pc98StartSector];
        // An end of head 0, sector 0 is the whole end cylinder, as DOS writes it; else the sector named.
        const bool wholeCylinder = e[Pc98EndHead] == 0 && e[Pc98EndSector] == 0;
        const uint64_t end = wholeCylinder ? (endCylinder + 1) * perCylinder
                                           : endCylinder * perCylinder +
                                                 uint64_t{e[Pc98EndHead]} * g.sectorsPerTrack + e[Pc98EndSector] + 1;
        if (end <= first) return damaged("a PC-98 partition ends before it starts");
        const uint8_t system = e[Pc98System] & ~Pc98ActiveBit;
        entries.push_back({first, end, system == Pc98Fat12 || system == Pc98Fat16Small || system == Pc98Fat16});
    }
    const uint64_t tableEnd = (sectorSize + Pc98TableBytes + sectorSize - 1) / sectorSize;
    return finish(std::move(entries), tableEnd, disk.layout.sectorCount);
}

Table readMbr(const ImageFile& file, const ImageDisk& disk) {
    uint8_t s[MbrSignatureAt + 2];
    if (!readDiskBytes(file, disk, 0, s, sizeof s)) return Table{};
    if (s[MbrSignatureAt] != MbrSignature[0] || s[MbrSignatureAt + 1] != MbrSignature[1]) return Table{};
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < MbrEntries; ++i) {
        const uint8_t* e = s + MbrTableAt + i * MbrEntryBytes;
        if (e[MbrBoot] != 0 && e[MbrBoot] != MbrActive) return Table{};  // boot code, not a table
        const uint8_t type = e[MbrType];
        if (type == 0) continue;
        const uint64_t first = le32(e + MbrFirst);
        const uint64_t count = le32(e + MbrCount);
        if (count == 0) return damaged("a partition entry has no sectors");
        const bool dos = type == MbrFat12 || type == MbrFat16Small || type == MbrFat16 || type == MbrFat16Lba;
        entries.push_back({first, first + count, dos});
    }
    return finish(std::move(entries), 1, disk.layout.sectorCount);
}

// The boot sector at `first` was formatted for geometry `g`.
bool bootSectorFits(const ImageFile& file, const ImageDisk& disk, uint64_t first, const DiskGeometry& g) {
    uint8_t b[BootFieldsEnd];
    if (!readDiskBytes(file, disk, first * disk.layout.sectorSize, b, sizeof b)) return false;
    return le16(b + BootBytesPerSectorAt) == disk.layout.sectorSize &&
           le16(b + BootSectorsPerTrackAt) == g.sectorsPerTrack && le16(b + BootHeadsAt) == g.heads;
}

// A plain image's PC-98 table, under the geometry its first DOS partition's boot sector confirms, else
// under the first geometry it is whole in.
Table readPc98Plain(const ImageFile& file, ImageDisk* disk) {
    Table fallback;
    DiskGeometry fallbackGeometry;
    for (const DiskGeometry& g : PlainGeometries) {
        Table table = readPc98(file, *disk, g);
        if (table.state == TableState::Absent) return table;
        if (table.state != TableState::Valid) {
            if (fallback.state == TableState::Absent) fallback = table;
            continue;
        }
        const auto dos = std::find_if(table.entries.begin(), table.entries.end(), [](const Entry& e) { return e.dos; });
        if (dos != table.entries.end() && bootSectorFits(file, *disk, dos->first, g)) {
            disk->geometry = g;
            return table;
        }
        if (fallback.state != TableState::Valid) {
            fallback = table;
            fallbackGeometry = g;
        }
    }
    if (fallback.state == TableState::Valid) disk->geometry = fallbackGeometry;
    return fallback;
}

}  // namespace

Status findDosPartition(const ImageFile& file, ImageDisk* disk, unsigned index, PartitionPlace* out,
                        ImageFault* reason) {
    const bool plain = disk->geometry.heads == 0;
    const Table pc98 = plain ? readPc98Plain(file, disk) : readPc98(file, *disk, disk->geometry);
    const Table mbr = pc98.state == TableState::Valid ? Table{} : readMbr(file, *disk);
    const Table* table = pc98.state == TableState::Valid ? &pc98 : mbr.state == TableState::Valid ? &mbr : nullptr;
    if (!table) {
        *reason = pc98.state == TableState::Damaged ? pc98.reason
                  : mbr.state == TableState::Damaged ? mbr.reason
                                                     : "the hard disk has no partition table";
        return failWith(DosError::InvalidData);
    }
    unsigned seen = 0;
    for (const Entry& e : table->entries) {
        if (!e.dos) continue;
        if (seen++ == index) {
            out->first = e.first;
            out->count = e.end - e.first;
            out->scheme = table == &pc98 ? PartitionScheme::Pc98 : PartitionScheme::Mbr;
            return Status{};
        }
    }
    *reason = seen == 0 ? "the hard disk has no DOS partition" : "the hard disk has no DOS partition of that number";
    return failWith(DosError::InvalidDrive);
}

}  // namespace kob::dos
