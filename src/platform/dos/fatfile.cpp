// File data through the cluster chain and the growth and cutting of chains.
#include "platform/dos/fatfile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/dos/attr.h"
#include "base/bytes.h"
#include "platform/dos/fatdir.h"
#include "platform/dos/time.h"

namespace kob::dos::fat {

namespace {

constexpr uint64_t MaxFileBytes = 0xFFFFFFFFu;

uint32_t clustersFor(const Fs& fs, uint64_t bytes) {
    return static_cast<uint32_t>((bytes + fs.geometry.clusterBytes - 1) / fs.geometry.clusterBytes);
}

// Reads or writes part of one cluster; whole sectors go straight, a partial one is read first.
Status clusterBytes(Fs* fs, uint32_t cluster, uint32_t offset, uint8_t* buffer, size_t count, bool write) {
    const Geometry& g = fs->geometry;
    uint64_t base = clusterSector(g, cluster);
    std::vector<uint8_t> sector(g.sectorSize);
    while (count > 0) {
        uint32_t s = offset / g.sectorSize;
        uint32_t within = offset % g.sectorSize;
        if (within == 0 && count >= g.sectorSize) {
            uint32_t whole = static_cast<uint32_t>(std::min<size_t>(count / g.sectorSize, g.sectorsPerCluster - s));
            Status done = write ? writeSectors(fs->device, base + s, whole, buffer)
                                : readSectors(fs->device, base + s, whole, buffer);
            if (done.failed()) return done;
            size_t n = static_cast<size_t>(whole) * g.sectorSize;
            buffer += n, offset += static_cast<uint32_t>(n), count -= n;
            continue;
        }
        size_t n = std::min<size_t>(count, g.sectorSize - within);
        Status read = readSectors(fs->device, base + s, 1, sector.data());
        if (read.failed()) return read;
        if (write) {
            std::memcpy(&sector[within], buffer, n);
            Status written = writeSectors(fs->device, base + s, 1, sector.data());
            if (written.failed()) return written;
        } else {
            std::memcpy(buffer, &sector[within], n);
        }
        buffer += n, offset += static_cast<uint32_t>(n), count -= n;
    }
    return {};
}

// Bytes across the chain `clusters` from byte `offset` of the file; `data` null writes zeros.
Status chainBytes(Fs* fs, const std::vector<uint32_t>& clusters, uint32_t offset, uint8_t* data, size_t count,
                  bool write) {
    uint32_t cb = fs->geometry.clusterBytes;
    std::vector<uint8_t> zeros;
    while (count > 0) {
        uint32_t index = offset / cb;
        uint32_t within = offset % cb;
        size_t n = std::min<size_t>(count, cb - within);
        if (index >= clusters.size()) return failWith(DosError::InvalidData);
        uint8_t* buffer = data;
        if (!buffer) {
            zeros.assign(n, 0);
            buffer = zeros.data();
        }
        Status done = clusterBytes(fs, clusters[index], within, buffer, n, write);
        if (done.failed()) return done;
        if (data) data += n;
        offset += static_cast<uint32_t>(n), count -= n;
    }
    return {};
}

}  // namespace

DosStamp now() { return stampFromHost(std::time(nullptr)); }

Status commitTable(Fs* fs) {
    Status written = writeTable(fs->device, fs->geometry, &fs->table);
    if (written.failed()) {
        Table fresh;
        if (loadTable(fs->device, fs->geometry, &fresh).ok()) fs->table = std::move(fresh);
    }
    return written;
}

Status readCluster(Fs* fs, uint32_t cluster, uint32_t offset, void* out, size_t count) {
    return clusterBytes(fs, cluster, offset, static_cast<uint8_t*>(out), count, false);
}

Status writeCluster(Fs* fs, uint32_t cluster, uint32_t offset, const void* data, size_t count) {
    return clusterBytes(fs, cluster, offset, static_cast<uint8_t*>(const_cast<void*>(data)), count, true);
}

Status zeroCluster(Fs* fs, uint32_t cluster) {
    std::vector<uint8_t> zeros(fs->geometry.clusterBytes, 0);
    return writeCluster(fs, cluster, 0, zeros.data(), zeros.size());
}

Status readData(Fs* fs, const OpenFile& file, uint32_t offset, void* out, size_t count) {
    return chainBytes(fs, file.clusters, offset, static_cast<uint8_t*>(out), count, false);
}

namespace {

// A changed file's directory entry written, as DOS marks a written file: the archive bit, and the time of
// the change unless a date was set through the handle. The open file takes the new state only once its
// entry is on the disk.
Status storeChanged(Fs* fs, OpenFile* file, OpenFile updated) {
    updated.attributes |= AttrArchive;
    if (!updated.stampSet) {
        DosStamp stamp = now();
        updated.date = stamp.date, updated.time = stamp.time;
    }
    Status entry = writeEntry(fs, updated);
    if (entry.failed()) return entry;
    *file = std::move(updated);
    return {};
}

}  // namespace

Result<int64_t> writeData(Fs* fs, OpenFile* file, uint32_t offset, const void* data, size_t count) {
    uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(offset) + count, MaxFileBytes);
    uint64_t newSize = std::max<uint64_t>(file->size, end);
    uint32_t need = clustersFor(*fs, newSize);
    uint32_t have = static_cast<uint32_t>(file->clusters.size());
    std::vector<uint32_t> fresh;
    if (need > have) {
        fresh = findFree(&fs->table, need - have);
        if (fresh.size() < need - have) {
            // A full volume: what fits in the clusters there are, nothing when not even the gap fits.
            uint64_t fits = static_cast<uint64_t>(have + fresh.size()) * fs->geometry.clusterBytes;
            if (fits <= offset) return Result<int64_t>(0);
            end = std::min(end, fits);
            newSize = std::max<uint64_t>(file->size, end);
            fresh.resize(clustersFor(*fs, newSize) - have);
        }
    }
    if (!fresh.empty() && have > 0 && splitsSectors(fs->table, file->clusters.back())) {
        // A tail whose entry spans two table sectors (made elsewhere): the link must read as an end of
        // chain while only its first half is written.
        uint32_t safe = safeSuccessor(fs->table, file->clusters.back());
        if (safe != 0) {
            auto at = std::find(fresh.begin(), fresh.end(), safe);
            if (at != fresh.end()) fresh.erase(at);
            else fresh.pop_back();
            fresh.insert(fresh.begin(), safe);
        }
    }
    std::vector<uint32_t> all = file->clusters;
    all.insert(all.end(), fresh.begin(), fresh.end());
    size_t written = static_cast<size_t>(end - offset);

    // The data first: into clusters no entry reaches yet, or in place.
    if (offset > file->size) {
        Status gap = chainBytes(fs, all, file->size, nullptr, offset - file->size, true);
        if (gap.failed()) return gap;
    }
    Status put = chainBytes(fs, all, offset, static_cast<uint8_t*>(const_cast<void*>(data)), written, true);
    if (put.failed()) return put;

    // Then the new clusters' own chain, then its link to the file's last cluster: until the entry says
    // the new size, the added clusters are only more than the file needs.
    if (!fresh.empty()) {
        markChain(&fs->table, fresh);
        Status marked = commitTable(fs);
        if (marked.failed()) return marked;
        if (have > 0) {
            setEntry(&fs->table, file->clusters.back(), fresh.front());
            Status linked = commitTable(fs);
            if (linked.failed()) return linked;
        }
    }
    OpenFile updated = *file;
    updated.clusters = std::move(all);
    updated.firstCluster = updated.clusters.empty() ? 0 : updated.clusters.front();
    updated.size = static_cast<uint32_t>(newSize);
    Status entry = storeChanged(fs, file, std::move(updated));
    if (entry.failed()) return entry;
    return Result<int64_t>(static_cast<int64_t>(written));
}

Status resizeFile(Fs* fs, OpenFile* file, uint32_t size) {
    if (size > file->size) {
        Result<int64_t> grown = writeData(fs, file, size, nullptr, 0);
        if (grown.failed()) return grown.status();
        return file->size == size ? Status{} : failWith(DosError::WriteFault);
    }
    uint32_t keep = std::min<uint32_t>(clustersFor(*fs, size), static_cast<uint32_t>(file->clusters.size()));
    std::vector<uint32_t> drop(file->clusters.begin() + keep, file->clusters.end());
    // A new last cluster whose 12-bit entry spans two table sectors (a chain made elsewhere) could not
    // take its end of chain in one sector write: its bytes go to a cluster that can, ended before anything
    // reaches it, and the chain is cut before the old one instead.
    uint32_t moved = 0;
    if (!drop.empty() && keep > 0 && splitsSectors(fs->table, file->clusters[keep - 1]) &&
        (keep == 1 || !splitsSectors(fs->table, file->clusters[keep - 2]))) {
        std::vector<uint32_t> spare = findFree(&fs->table, 1);
        if (!spare.empty()) {
            std::vector<uint8_t> bytes(fs->geometry.clusterBytes);
            Status read = readCluster(fs, file->clusters[keep - 1], 0, bytes.data(), bytes.size());
            if (read.failed()) return read;
            Status put = writeCluster(fs, spare[0], 0, bytes.data(), bytes.size());
            if (put.failed()) return put;
            markChain(&fs->table, spare);
            Status ended = commitTable(fs);
            if (ended.failed()) return ended;
            moved = spare[0];
            drop.insert(drop.begin(), file->clusters[keep - 1]);
        }
    }
    // The entry first: from then on the clusters cut off are only more than the file needs.
    OpenFile updated = *file;
    updated.size = size;
    updated.clusters.resize(keep);
    if (moved) updated.clusters.back() = moved;
    updated.firstCluster = updated.clusters.empty() ? 0 : updated.clusters.front();
    Status entry = storeChanged(fs, file, std::move(updated));
    if (entry.failed()) return entry;
    if (drop.empty()) return {};
    if (moved && keep > 1) {
        setEntry(&fs->table, file->clusters[keep - 2], moved);
        Status linked = commitTable(fs);
        if (linked.failed()) return linked;
    } else if (!moved && keep > 0) {
        setEntry(&fs->table, file->clusters.back(), endOfChain(fs->table));
        Status ended = commitTable(fs);
        if (ended.failed()) return ended;
    }
    freeClusters(&fs->table, drop);
    return commitTable(fs);
}

Status writeEntry(Fs* fs, const OpenFile& file) {
    return updateEntry(fs, file.place, [&](uint8_t* e) {
        setEntryCluster(e, file.firstCluster);
        putLe32(e + FieldSize, file.size);
        putLe16(e + FieldDate, file.date);
        putLe16(e + FieldTime, file.time);
        e[FieldAttributes] = file.attributes;
    });
}

}  // namespace kob::dos::fat
