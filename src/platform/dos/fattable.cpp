// FAT12 and FAT16 entries: 12-bit entries packed two in three bytes (one may straddle two sectors),
// 16-bit entries one in two bytes.
#include "platform/dos/fattable.h"

#include "base/bytes.h"

namespace kob::dos::fat {

namespace {

constexpr uint32_t Fat12End = 0xFFF;
constexpr uint32_t Fat16End = 0xFFFF;
constexpr uint32_t Fat12EndLowest = 0xFF8;
constexpr uint32_t Fat16EndLowest = 0xFFF8;

size_t entryOffset(const Table& t, uint32_t cluster) {
    return t.type == FatType::Fat12 ? cluster + cluster / 2 : static_cast<size_t>(cluster) * 2;
}

// True for a 12-bit entry whose two bytes lie in two sectors of the table: a change to it takes two sector
// writes, and a stop between them would leave a value that is neither the old nor the new one. Such
// clusters are never given out, so no chain made here ends on one.
}  // namespace

bool splitsSectors(const Table& t, uint32_t cluster) {
    return t.type == FatType::Fat12 && entryOffset(t, cluster) % t.sectorSize == t.sectorSize - 1;
}

namespace {

bool allocatable(const Table& t, uint32_t cluster) { return !splitsSectors(t, cluster); }

void markDirty(Table* t, size_t offset, size_t bytes) {
    for (size_t s = offset / t->sectorSize; s <= (offset + bytes - 1) / t->sectorSize; ++s) t->dirty[s] = true;
}

}  // namespace

Status loadTable(const SectorDevice& device, const Geometry& g, Table* out) {
    Table t;
    t.type = g.type;
    t.clusterCount = g.clusterCount;
    t.sectorSize = g.sectorSize;
    t.bytes.resize(static_cast<size_t>(g.fatSectors) * g.sectorSize);
    t.dirty.assign(g.fatSectors, false);
    Status read = readSectors(device, g.firstFatSector, g.fatSectors, t.bytes.data());
    if (read.failed()) return read;
    for (uint32_t c = FirstCluster; c < FirstCluster + t.clusterCount; ++c)
        if (entry(t, c) == FreeCluster && allocatable(t, c)) ++t.freeClusters;
    *out = std::move(t);
    return {};
}

bool tableChanged(const Table& table) {
    for (bool d : table.dirty)
        if (d) return true;
    return false;
}

Status writeTable(const SectorDevice& device, const Geometry& g, Table* table) {
    for (uint32_t copy = 0; copy < g.fatCount; ++copy) {
        uint64_t base = g.firstFatSector + static_cast<uint64_t>(copy) * g.fatSectors;
        for (uint32_t s = 0; s < g.fatSectors; ++s) {
            if (!table->dirty[s]) continue;
            Status w = writeSectors(device, base + s, 1, table->bytes.data() + static_cast<size_t>(s) * g.sectorSize);
            if (w.failed()) return w;
        }
    }
    table->dirty.assign(table->dirty.size(), false);
    return {};
}

uint32_t entry(const Table& t, uint32_t cluster) {
    size_t at = entryOffset(t, cluster);
    if (t.type == FatType::Fat16) return le16(&t.bytes[at]);
    uint32_t pair = le16(&t.bytes[at]);
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
}

void setEntry(Table* t, uint32_t cluster, uint32_t value) {
    size_t at = entryOffset(*t, cluster);
    uint32_t old = entry(*t, cluster);
    if (t->type == FatType::Fat16) {
        putLe16(&t->bytes[at], value);
    } else {
        uint32_t pair = le16(&t->bytes[at]);
        pair = cluster & 1 ? (pair & 0x000F) | (value & 0xFFF) << 4 : (pair & 0xF000) | (value & 0xFFF);
        putLe16(&t->bytes[at], pair);
    }
    markDirty(t, at, 2);
    if (!allocatable(*t, cluster)) return;
    if (old == FreeCluster && value != FreeCluster) --t->freeClusters;
    if (old != FreeCluster && value == FreeCluster) ++t->freeClusters;
}

uint32_t endOfChain(const Table& t) { return t.type == FatType::Fat12 ? Fat12End : Fat16End; }

bool isChainEnd(const Table& t, uint32_t value) {
    return value >= (t.type == FatType::Fat12 ? Fat12EndLowest : Fat16EndLowest);
}

Status chainOf(const Table& t, uint32_t first, std::vector<uint32_t>* out) {
    out->clear();
    if (first == FreeCluster) return {};
    uint32_t c = first;
    while (true) {
        if (!isDataCluster(t, c) || out->size() >= t.clusterCount) return failWith(DosError::InvalidData);
        out->push_back(c);
        uint32_t next = entry(t, c);
        if (isChainEnd(t, next)) return {};
        c = next;
    }
}

std::vector<uint32_t> findFree(Table* t, uint32_t count) {
    std::vector<uint32_t> found;
    uint32_t c = t->nextFree;
    for (uint32_t looked = 0; looked < t->clusterCount && found.size() < count; ++looked) {
        if (!isDataCluster(*t, c)) c = FirstCluster;
        if (entry(*t, c) == FreeCluster && allocatable(*t, c)) found.push_back(c);
        ++c;
    }
    t->nextFree = isDataCluster(*t, c) ? c : FirstCluster;
    return found;
}

uint32_t safeSuccessor(const Table& t, uint32_t tail) {
    // Sectors go out in ascending order, so the entry's first byte is written first: for an odd cluster
    // that is the value's low nibble (the old end's 0xFF0 stays above it), for an even one its low byte
    // (0xF00 stays above). The result must still be 0xFF8 or more.
    for (uint32_t c = FirstCluster; c < FirstCluster + t.clusterCount; ++c) {
        bool keepsEnd = tail & 1 ? (c & 0xF) >= 0x8 : (c & 0xFF) >= 0xF8;
        if (keepsEnd && entry(t, c) == FreeCluster && allocatable(t, c)) return c;
    }
    return 0;
}

void markChain(Table* t, const std::vector<uint32_t>& clusters) {
    for (size_t i = 0; i < clusters.size(); ++i)
        setEntry(t, clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : endOfChain(*t));
}

void freeClusters(Table* t, const std::vector<uint32_t>& clusters) {
    for (uint32_t c : clusters) setEntry(t, c, FreeCluster);
}

}  // namespace kob::dos::fat
