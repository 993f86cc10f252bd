// Directory entries: names packed and unpacked as DOS keeps them, the slots of a directory read from the
// fixed root area or a cluster chain, and written back sector by sector.
#include "platform/dos/fatdir.h"

#include <cstring>

#include "base/sjis.h"
#include "platform/dos/attr.h"
#include "base/bytes.h"
#include "platform/dos/names.h"

namespace kob::dos::fat {

namespace {

constexpr uint8_t LongNameSequence = 0x1F;  // the sequence number in a long-name entry's first byte
constexpr uint32_t LongNameChecksumAt = 13;

// Copies one field of a name (base or extension) into `out`, upper-cased, checking each character.
bool packField(std::string_view field, uint8_t* out, size_t width) {
    if (field.size() > width) return false;
    for (size_t i = 0; i < field.size();) {
        size_t n = sjis::charLength(field, i);
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (n == 1) {
            if (isForbiddenByte(c)) return false;
            out[i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        } else {
            out[i] = c;
            out[i + 1] = static_cast<uint8_t>(field[i + 1]);
        }
        i += n;
    }
    return true;
}

}  // namespace

bool packName(std::string_view name, uint8_t out[ShortNameBytes]) {
    std::memset(out, ' ', ShortNameBytes);
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || (dot != std::string_view::npos && ext.empty())) return false;
    if (!packField(base, out, BaseBytes) || !packField(ext, out + BaseBytes, ExtensionBytes)) return false;
    if (out[0] == MarkDeleted) out[0] = MarkKanjiE5;
    return true;
}

void unpackName(const uint8_t name[ShortNameBytes], char out[VolumeNameBytes]) {
    size_t baseEnd = BaseBytes, extEnd = ExtensionBytes;
    while (baseEnd > 0 && name[baseEnd - 1] == ' ') --baseEnd;
    while (extEnd > 0 && name[BaseBytes + extEnd - 1] == ' ') --extEnd;
    size_t n = 0;
    for (size_t i = 0; i < baseEnd; ++i) out[n++] = static_cast<char>(name[i]);
    if (n > 0 && static_cast<uint8_t>(out[0]) == MarkKanjiE5) out[0] = static_cast<char>(MarkDeleted);
    if (extEnd > 0) {
        out[n++] = '.';
        for (size_t i = 0; i < extEnd; ++i) out[n++] = static_cast<char>(name[BaseBytes + i]);
    }
    out[n] = '\0';
}

uint8_t longNameChecksum(const uint8_t name[ShortNameBytes]) {
    uint8_t sum = 0;
    for (size_t i = 0; i < ShortNameBytes; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

Status loadDirectory(Fs* fs, uint32_t firstCluster, Directory* out) {
    const Geometry& g = fs->geometry;
    Directory dir;
    dir.firstCluster = firstCluster;
    if (firstCluster == RootCluster) {
        for (uint32_t s = 0; s < g.rootSectors; ++s) dir.sectors.push_back(g.firstRootSector + s);
    } else {
        std::vector<uint32_t> chain;
        Status walked = chainOf(fs->table, firstCluster, &chain);
        if (walked.failed()) return walked;
        for (uint32_t c : chain)
            for (uint32_t s = 0; s < g.sectorsPerCluster; ++s) dir.sectors.push_back(clusterSector(g, c) + s);
    }
    dir.bytes.resize(dir.sectors.size() * g.sectorSize);
    for (size_t i = 0; i < dir.sectors.size();) {
        // Consecutive sectors in one read.
        size_t run = 1;
        while (i + run < dir.sectors.size() && dir.sectors[i + run] == dir.sectors[i] + run) ++run;
        Status read = readSectors(fs->device, dir.sectors[i], static_cast<uint32_t>(run), &dir.bytes[i * g.sectorSize]);
        if (read.failed()) return read;
        i += run;
    }
    if (firstCluster == RootCluster) dir.bytes.resize(static_cast<size_t>(g.rootEntries) * DirEntryBytes);
    *out = std::move(dir);
    return {};
}

Status writeSlots(Fs* fs, const Directory& dir, uint32_t first, uint32_t count) {
    uint32_t size = fs->geometry.sectorSize;
    size_t from = static_cast<size_t>(first) * DirEntryBytes / size;
    size_t to = (static_cast<size_t>(first + count) * DirEntryBytes + size - 1) / size;
    std::vector<uint8_t> sector(size);
    for (size_t s = from; s < to; ++s) {
        // The root's last sector may hold fewer entries than its bytes: the rest is written as it was read.
        size_t at = s * size;
        size_t have = dir.bytes.size() > at ? std::min<size_t>(size, dir.bytes.size() - at) : 0;
        if (have < size) {
            Status read = readSectors(fs->device, dir.sectors[s], 1, sector.data());
            if (read.failed()) return read;
        }
        std::memcpy(sector.data(), &dir.bytes[at], have);
        Status written = writeSectors(fs->device, dir.sectors[s], 1, sector.data());
        if (written.failed()) return written;
    }
    return {};
}

Status updateEntry(Fs* fs, EntryPlace place, const std::function<void(uint8_t* entry)>& change) {
    const Geometry& g = fs->geometry;
    uint64_t byte = static_cast<uint64_t>(place.slot) * DirEntryBytes;
    uint64_t sector = 0;
    if (place.directory == RootCluster) {
        if (place.slot >= g.rootEntries) return failWith(DosError::InvalidData);
        sector = g.firstRootSector + byte / g.sectorSize;
    } else {
        std::vector<uint32_t> chain;
        Status walked = chainOf(fs->table, place.directory, &chain);
        if (walked.failed()) return walked;
        if (byte / g.clusterBytes >= chain.size()) return failWith(DosError::InvalidData);
        sector = clusterSector(g, chain[byte / g.clusterBytes]) + byte % g.clusterBytes / g.sectorSize;
    }
    std::vector<uint8_t> buffer(g.sectorSize);
    Status read = readSectors(fs->device, sector, 1, buffer.data());
    if (read.failed()) return read;
    change(&buffer[byte % g.sectorSize]);
    return writeSectors(fs->device, sector, 1, buffer.data());
}

SlotKind slotKind(const uint8_t* entry) {
    if (entry[FieldName] == MarkEnd) return SlotKind::End;
    if (entry[FieldName] == MarkDeleted) return SlotKind::Deleted;
    if ((entry[FieldAttributes] & AttrLongName) == AttrLongName) return SlotKind::LongName;
    if (entry[FieldAttributes] & AttrVolume) return SlotKind::Label;
    if (entry[FieldName] == '.') return SlotKind::Dot;
    return SlotKind::Entry;
}

uint32_t entryCluster(const uint8_t* entry) { return le16(entry + FieldCluster); }

void setEntryCluster(uint8_t* entry, uint32_t cluster) {
    putLe16(entry + FieldCluster, cluster);
    putLe16(entry + FieldClusterHigh, 0);
}

void toVolumeEntry(const uint8_t* entry, VolumeEntry* out) {
    *out = VolumeEntry{};
    unpackName(entry + FieldName, out->name);
    out->attributes = entry[FieldAttributes];
    out->time = le16(entry + FieldTime);
    out->date = le16(entry + FieldDate);
    out->size = out->attributes & AttrDirectory ? 0 : le32(entry + FieldSize);
}

uint64_t entryNumber(const Directory& dir, uint32_t slot) {
    const uint32_t cluster = entryCluster(dir.slot(slot));
    if (cluster != 0) return cluster;
    return EmptyEntryBit | (static_cast<uint64_t>(dir.firstCluster) << 32) | slot;
}

int64_t findName(const Directory& dir, const uint8_t name[ShortNameBytes]) {
    return firstSlot(dir, [&](uint32_t s, SlotKind kind) {
        return kind == SlotKind::Entry && std::memcmp(dir.slot(s), name, ShortNameBytes) == 0;
    });
}

uint32_t longNameStart(const Directory& dir, uint32_t slot) {
    uint8_t sum = longNameChecksum(dir.slot(slot));
    uint32_t start = slot;
    while (start > 0) {
        const uint8_t* before = dir.slot(start - 1);
        if (slotKind(before) != SlotKind::LongName || before[LongNameChecksumAt] != sum ||
            (before[0] & LongNameSequence) != slot - start + 1)
            break;
        --start;
        if (before[0] & LongNameLast) break;
    }
    return start;
}

int64_t freeSlot(const Directory& dir) {
    for (uint32_t s = 0; s < dir.slotCount(); ++s) {
        SlotKind kind = slotKind(dir.slot(s));
        if (kind == SlotKind::End || kind == SlotKind::Deleted) return s;
    }
    return -1;
}

bool isEmptyDirectory(const Directory& dir) {
    return firstSlot(dir, [](uint32_t, SlotKind kind) { return kind == SlotKind::Entry || kind == SlotKind::Label; }) <
           0;
}

}  // namespace kob::dos::fat
