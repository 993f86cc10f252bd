// The archive volume: lookups and listings from the index, files read through a pass of libarchive
// moved forward to the file's member and into its data (a new pass from the start when the data wanted
// lies behind), and every change refused as on a write-protected disk.
#include "platform/dos/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/sjis.h"
#include "platform/dos/archive_index.h"
#include "platform/dos/archive_library.h"
#include "platform/dos/archive_names.h"
#include "platform/dos/archive_reader.h"

namespace kob::dos {

namespace {

constexpr size_t SkipBytes = 16 * 1024;

struct ArchiveHandle {
    bool open = false;
    uint32_t node = RootNode;
    int64_t position = 0;
    std::unique_ptr<ArchivePass> pass;  // in the file's member when it was read last
};

struct ArchiveVolume {
    ArchiveFile file;
    ArchiveIndex index;
    std::string label;
    uint64_t totalBytes = 0;  // the files' clusters
    ArchiveHandle handles[MaxArchiveHandles];
    // The pass of the file closed last: copying files out in archive order moves it on to the next
    // member instead of reading the archive again from its start.
    std::unique_ptr<ArchivePass> spare;
    std::vector<unsigned char> skipped;  // room for data read only to move forward
};

ArchiveVolume& volumeOf(void* self) { return *static_cast<ArchiveVolume*>(self); }

ArchiveHandle* handleOf(ArchiveVolume& v, int handle) {
    if (handle < 1 || handle > MaxArchiveHandles || !v.handles[handle - 1].open) return nullptr;
    return &v.handles[handle - 1];
}

Status archiveList(void* self, std::string_view directory, std::vector<VolumeEntry>* out) {
    const ArchiveVolume& v = volumeOf(self);
    uint32_t at = RootNode;
    const Status found = findNode(v.index, directory, &at);
    if (found.failed()) return failWith(DosError::PathNotFound);
    const ArchiveNode& dir = v.index.nodes[at];
    if (!dir.isDirectory()) return failWith(DosError::PathNotFound);
    out->clear();
    out->reserve(dir.children.size());
    for (uint32_t child : dir.children) out->push_back(v.index.nodes[child].entry);
    return {};
}

Status archiveLook(void* self, std::string_view path, VolumeEntry* out) {
    const ArchiveVolume& v = volumeOf(self);
    uint32_t at = RootNode;
    const Status found = findNode(v.index, path, &at);
    if (found.failed()) return failWith(found.error());
    *out = v.index.nodes[at].entry;
    return {};
}

Result<int> archiveOpen(void* self, std::string_view path, OpenMode mode) {
    ArchiveVolume& v = volumeOf(self);
    uint32_t at = RootNode;
    const Status found = findNode(v.index, path, &at);
    if (found.failed()) return failWith(found.error());
    if (v.index.nodes[at].isDirectory()) return failWith(DosError::AccessDenied);
    if (mode == OpenMode::Write || mode == OpenMode::ReadWrite) return failWith(DosError::WriteProtected);
    for (int i = 0; i < MaxArchiveHandles; ++i) {
        ArchiveHandle& h = v.handles[i];
        if (h.open) continue;
        h.open = true;
        h.node = at;
        h.position = 0;
        h.pass.reset();
        return Result<int>(i + 1);
    }
    return failWith(DosError::TooManyOpenFiles);
}

Result<int> archiveCreate(void*, std::string_view, uint8_t) { return failWith(DosError::WriteProtected); }

// A pass whose next data is the file's byte `position`: the handle's own, the spare one, or a new one,
// whichever has not passed that byte yet, moved forward to it.
ArchivePass* passAt(ArchiveVolume& v, ArchiveHandle& h, int64_t member, int64_t position) {
    auto reaches = [&](const std::unique_ptr<ArchivePass>& p) {
        return p && (p->member < member || (p->member == member && p->dataRead <= position));
    };
    if (!reaches(h.pass)) {
        if (reaches(v.spare)) {
            h.pass = std::move(v.spare);
        } else {
            h.pass.reset();
            if (!archiveFileUnchanged(v.file)) return nullptr;
            h.pass = beginPass(v.file, nullptr);
            if (!h.pass) return nullptr;
        }
    }
    ArchivePass& p = *h.pass;
    while (p.member < member) {
        struct archive_entry* entry = nullptr;
        const PassStep step = nextMember(p, &entry);
        if (step != PassStep::Member && step != PassStep::Unreadable) {
            h.pass.reset();
            return nullptr;
        }
    }
    v.skipped.resize(SkipBytes);
    while (p.dataRead < position) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(position - p.dataRead, SkipBytes));
        if (readMember(p, v.skipped.data(), want) <= 0) {
            h.pass.reset();
            return nullptr;
        }
    }
    return &p;
}

Result<int64_t> archiveRead(void* self, int handle, void* out, size_t count) {
    ArchiveVolume& v = volumeOf(self);
    ArchiveHandle* h = handleOf(v, handle);
    if (!h) return failWith(DosError::InvalidHandle);
    const ArchiveNode& node = v.index.nodes[h->node];
    const int64_t size = node.entry.size;
    if (h->position >= size || count == 0) return Result<int64_t>(0);
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - h->position));
    ArchivePass* p = passAt(v, *h, node.member, h->position);
    if (!p) return failWith(DosError::ReadFault);
    size_t done = 0;
    while (done < want) {
        const int64_t n = readMember(*p, static_cast<unsigned char*>(out) + done, want - done);
        // The data ending before the size the header gave is damage too, not the end of the file.
        if (n <= 0) {
            h->pass.reset();
            return failWith(DosError::ReadFault);
        }
        done += static_cast<size_t>(n);
    }
    // At the file's end libarchive is asked once more: it checks the member's CRC then.
    if (h->position + static_cast<int64_t>(done) == size) {
        unsigned char more;
        if (readMember(*p, &more, 1) < 0) {
            h->pass.reset();
            return failWith(DosError::ReadFault);
        }
    }
    h->position += static_cast<int64_t>(done);
    return Result<int64_t>(static_cast<int64_t>(done));
}

Result<int64_t> archiveWrite(void* self, int handle, const void*, size_t) {
    if (!handleOf(volumeOf(self), handle)) return failWith(DosError::InvalidHandle);
    return failWith(DosError::WriteProtected);
}

Result<int64_t> archiveSeek(void* self, int handle, int64_t offset, SeekFrom from) {
    ArchiveVolume& v = volumeOf(self);
    ArchiveHandle* h = handleOf(v, handle);
    if (!h) return failWith(DosError::InvalidHandle);
    const int64_t base = from == SeekFrom::Start     ? 0
                         : from == SeekFrom::Current ? h->position
                                                     : static_cast<int64_t>(v.index.nodes[h->node].entry.size);
    if (base + offset < 0) return failWith(DosError::InvalidFunction);
    // Only the position moves: the data is read up to it when it is read.
    h->position = base + offset;
    return Result<int64_t>(h->position);
}

Status archiveHandleDateTime(void* self, int handle, uint16_t* date, uint16_t* time) {
    ArchiveVolume& v = volumeOf(self);
    ArchiveHandle* h = handleOf(v, handle);
    if (!h) return failWith(DosError::InvalidHandle);
    *date = v.index.nodes[h->node].entry.date;
    *time = v.index.nodes[h->node].entry.time;
    return {};
}

Status archiveSetHandleDateTime(void* self, int handle, uint16_t, uint16_t) {
    if (!handleOf(volumeOf(self), handle)) return failWith(DosError::InvalidHandle);
    return failWith(DosError::WriteProtected);
}

Status archiveClose(void* self, int handle) {
    ArchiveVolume& v = volumeOf(self);
    ArchiveHandle* h = handleOf(v, handle);
    if (!h) return failWith(DosError::InvalidHandle);
    if (h->pass) v.spare = std::move(h->pass);
    h->open = false;
    return {};
}

Status archiveRename(void*, std::string_view, std::string_view) { return failWith(DosError::WriteProtected); }
Status refusePath(void*, std::string_view) { return failWith(DosError::WriteProtected); }
Status archiveSetAttributes(void*, std::string_view, uint8_t) { return failWith(DosError::WriteProtected); }

Status archiveInfo(void* self, VolumeInfo* out) {
    const ArchiveVolume& v = volumeOf(self);
    *out = VolumeInfo{};
    sjis::copyBounded(out->label, sizeof out->label, v.label.c_str());
    out->clusterBytes = ArchiveClusterBytes;
    out->totalBytes = v.totalBytes;
    out->freeBytes = 0;
    out->writeProtected = true;
    return {};
}

Status archiveFlush(void*) { return {}; }

void archiveUnmount(void* self) {
    ArchiveVolume* v = static_cast<ArchiveVolume*>(self);
    closeArchiveFile(&v->file);
    delete v;
}

const VolumeOps ArchiveOps = {
    .list = archiveList,
    .look = archiveLook,
    .open = archiveOpen,
    .create = archiveCreate,
    .read = archiveRead,
    .write = archiveWrite,
    .seek = archiveSeek,
    .handleDateTime = archiveHandleDateTime,
    .setHandleDateTime = archiveSetHandleDateTime,
    .close = archiveClose,
    .rename = archiveRename,
    .remove = refusePath,
    .makeDirectory = refusePath,
    .removeDirectory = refusePath,
    .setAttributes = archiveSetAttributes,
    .info = archiveInfo,
    .flush = archiveFlush,
    .unmount = archiveUnmount,
};

}  // namespace

Status mountArchive(const std::string& hostPath, Volume* volume, std::string* reason) {
    *volume = Volume{};
    auto v = std::make_unique<ArchiveVolume>();
    if (!openArchiveFile(hostPath, &v->file)) {
        const int err = errno;
        if (reason) *reason = hostPath + ": " + std::strerror(err);
        return failWith(err == ENOENT || err == ENOTDIR ? DosError::FileNotFound
                        : err == EIO                    ? DosError::ReadFault
                                                        : DosError::AccessDenied);
    }
    std::string why;
    // The library only now, for a file that is there: a drive without it is not ready, and says why.
    if (!loadArchiveLibrary(&why)) {
        if (reason) *reason = hostPath + ": archives cannot be read: " + why;
        closeArchiveFile(&v->file);
        return failWith(DosError::NotReady);
    }
    std::unique_ptr<ArchivePass> pass = beginPass(v->file, &why);
    bool indexed = false;
    if (pass) indexed = buildIndex(*pass, &v->index, &why);
    if (!indexed) {
        if (reason) *reason = hostPath + (pass ? ": damaged archive: " : ": not an archive: ") + why;
        closeArchiveFile(&v->file);
        return failWith(DosError::InvalidData);
    }
    v->label = archiveLabel(hostPath);
    for (const ArchiveNode& node : v->index.nodes)
        if (!node.isDirectory())
            v->totalBytes += (node.entry.size + ArchiveClusterBytes - 1) / ArchiveClusterBytes * ArchiveClusterBytes;
    volume->ops = &ArchiveOps;
    volume->self = v.release();
    return {};
}

size_t archiveMembersLeftOut(const Volume& volume) {
    return volume.ops == &ArchiveOps ? static_cast<const ArchiveVolume*>(volume.self)->index.leftOut : 0;
}

}  // namespace kob::dos
