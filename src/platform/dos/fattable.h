// The file allocation table, held whole in memory as copy 1 reads; a change marks the sectors it touched,
// and a write puts those sectors into every copy, copy 1 first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/error.h"
#include "platform/dos/fatboot.h"
#include "platform/dos/sectors.h"

namespace kob::dos::fat {

constexpr uint32_t FreeCluster = 0;

struct Table {
    FatType type = FatType::Fat12;
    uint32_t clusterCount = 0;
    uint32_t sectorSize = 0;
    std::vector<uint8_t> bytes;  // one copy
    std::vector<bool> dirty;     // per sector of a copy
    uint32_t freeClusters = 0;  // that can be given out (see findFree)
    uint32_t nextFree = FirstCluster;  // where the search for free clusters goes on
};

Status loadTable(const SectorDevice& device, const Geometry& g, Table* out);
// The changed sectors into each copy in turn; the marks are cleared when all are written.
Status writeTable(const SectorDevice& device, const Geometry& g, Table* table);
// True when something changed since the last write.
bool tableChanged(const Table& table);

uint32_t entry(const Table& table, uint32_t cluster);
void setEntry(Table* table, uint32_t cluster, uint32_t value);

uint32_t endOfChain(const Table& table);
bool isChainEnd(const Table& table, uint32_t value);
inline bool isDataCluster(const Table& table, uint32_t value) {
    return value >= FirstCluster && value < FirstCluster + table.clusterCount;
}

// The clusters of the chain that starts at `first` (none for 0). InvalidData for a chain that leaves the
// data clusters, meets a free or reserved entry, or comes back on itself.
Status chainOf(const Table& table, uint32_t first, std::vector<uint32_t>* out);

// Up to `count` free clusters, in the order they are to be linked; fewer when the volume has fewer.
// Nothing is marked: the caller links them. A FAT12 cluster whose entry spans two table sectors is never
// among them (nor counted free): its entry could not change in one sector write.
std::vector<uint32_t> findFree(Table* table, uint32_t count);
// True for a FAT12 cluster whose entry spans two sectors of the table.
bool splitsSectors(const Table& table, uint32_t cluster);
// For a chain made elsewhere that ends on such a cluster: a free cluster to link after it whose value,
// with only the entry's first sector written, still reads as an end of chain; 0 when there is none.
uint32_t safeSuccessor(const Table& table, uint32_t tail);

// Links `clusters` into one chain ending the file (end-of-chain after the last).
void markChain(Table* table, const std::vector<uint32_t>& clusters);
void freeClusters(Table* table, const std::vector<uint32_t>& clusters);

}  // namespace kob::dos::fat
