// The volume operations on a mounted FAT volume: paths walked from the root, entries made, renamed and
// removed, files opened through handles. Every change is checked first (write protection, names, the
// chains it touches), then written in an order that leaves the volume whole wherever it stops, then
// flushed to the device.
#include "platform/dos/fatvolume.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/attr.h"
#include "base/bytes.h"
#include "platform/dos/fatdir.h"
#include "platform/dos/fatfile.h"
#include "platform/dos/fatfs.h"
#include "platform/dos/fatlookup.h"

namespace kob::dos::fat {

namespace {

constexpr size_t MaxOpenHandles = 255;
constexpr uint32_t DotSlot = 0;
constexpr uint32_t DotDotSlot = 1;
constexpr uint8_t SettableAttributes = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;

Fs* fsOf(void* volume) { return static_cast<Fs*>(volume); }

Status refuseWhenProtected(const Fs* fs) {
    return fs->device.writeProtected ? failWith(DosError::WriteProtected) : Status{};
}

// The end of every change: what was written made to stay.
Status finish(Fs* fs, Status outcome) {
    Status flushed = flushSectors(fs->device);
    if (outcome.failed()) return failWith(outcome.error());
    return flushed;
}

// The entry a change is made to: none on a write-protected volume, and never the root.
Status entryToChange(Fs* fs, std::string_view path, Found* out) {
    if (Status allowed = refuseWhenProtected(fs); allowed.failed()) return allowed;
    if (Status looked = find(fs, path, out); looked.failed()) return looked;
    return out->root ? failWith(DosError::AccessDenied) : Status{};
}

// The directory a new entry goes to, and its name there: none on a write-protected volume.
Status parentToChange(Fs* fs, std::string_view path, Parent* out) {
    if (Status allowed = refuseWhenProtected(fs); allowed.failed()) return allowed;
    return findParent(fs, path, out, DosError::PathNotFound);
}

bool isOpen(const Fs* fs, EntryPlace place) {
    for (const Handle& h : fs->handles)
        if (h.file && h.file->place == place) return true;
    return false;
}

// True when any open file lies in the directory starting at `cluster`.
bool hasOpenFileIn(const Fs* fs, uint32_t cluster) {
    for (const Handle& h : fs->handles)
        if (h.file && h.file->place.directory == cluster) return true;
    return false;
}

Handle* handleOf(Fs* fs, int handle) {
    if (handle < 1 || static_cast<size_t>(handle) > fs->handles.size()) return nullptr;
    Handle* h = &fs->handles[static_cast<size_t>(handle) - 1];
    return h->file ? h : nullptr;
}

// A slot for a new entry in `dir`, growing a subdirectory by a zeroed cluster when it is full (the root
// cannot grow: AccessDenied).
Status newSlot(Fs* fs, Directory* dir, uint32_t* slot) {
    int64_t free = freeSlot(*dir);
    if (free >= 0) {
        *slot = static_cast<uint32_t>(free);
        return {};
    }
    if (dir->firstCluster == RootCluster) return failWith(DosError::AccessDenied);
    std::vector<uint32_t> chain;
    Status walked = chainOf(fs->table, dir->firstCluster, &chain);
    if (walked.failed()) return walked;
    // A zeroed cluster, its own end of chain, then the link from the directory's last cluster: a
    // directory has no size, so it is whole with the cluster or without it.
    std::vector<uint32_t> fresh = findFree(&fs->table, 1);
    if (fresh.empty()) return failWith(DosError::AccessDenied);
    Status zeroed = zeroCluster(fs, fresh[0]);
    if (zeroed.failed()) return zeroed;
    markChain(&fs->table, fresh);
    Status marked = commitTable(fs);
    if (marked.failed()) return marked;
    setEntry(&fs->table, chain.back(), fresh[0]);
    Status linked = commitTable(fs);
    if (linked.failed()) return linked;
    uint32_t first = dir->slotCount();
    Status reloaded = loadDirectory(fs, dir->firstCluster, dir);
    if (reloaded.failed()) return reloaded;
    *slot = first;
    return {};
}

// Marks the short entry at `slot` and the long-name entries before it deleted, in memory: the slots
// [*first, slot] to write.
void markRemoved(Directory* dir, uint32_t slot, uint32_t* first) {
    *first = longNameStart(*dir, slot);
    for (uint32_t s = *first; s <= slot; ++s) dir->slot(s)[FieldName] = MarkDeleted;
}

void fillEntry(uint8_t* e, const uint8_t name[ShortNameBytes], uint8_t attributes, uint32_t cluster) {
    std::memset(e, 0, DirEntryBytes);
    std::memcpy(e + FieldName, name, ShortNameBytes);
    e[FieldAttributes] = attributes;
    DosStamp stamp = now();
    putLe16(e + FieldTime, stamp.time);
    putLe16(e + FieldDate, stamp.date);
    setEntryCluster(e, cluster);
}

// ---- the operations ----

Status opList(void* volume, std::string_view directory, std::vector<VolumeEntry>* out) {
    Fs* fs = fsOf(volume);
    out->clear();
    std::vector<std::string_view> names;
    if (!splitVolumePath(directory, &names)) return failWith(DosError::PathNotFound);
    uint32_t cluster = RootCluster;
    Status walked = walk(fs, names, names.size(), &cluster);
    if (walked.failed()) return walked;
    Directory dir;
    Status loaded = loadDirectory(fs, cluster, &dir);
    if (loaded.failed()) return loaded;
    firstSlot(dir, [&](uint32_t s, SlotKind kind) {
        if (kind != SlotKind::Entry) return false;
        VolumeEntry e;
        toVolumeEntry(dir.slot(s), &e);
        e.number = entryNumber(dir, s);
        out->push_back(e);
        return false;  // on to the end
    });
    return {};
}

Status opLook(void* volume, std::string_view path, VolumeEntry* out) {
    Found found;
    Status looked = find(fsOf(volume), path, &found);
    if (looked.failed()) return looked;
    if (found.root) {
        *out = VolumeEntry{};
        out->attributes = AttrDirectory;
        out->number = RootEntryNumber;
        return {};
    }
    toVolumeEntry(found.entry(), out);
    out->number = entryNumber(found.dir, found.slot);
    return {};
}

// A file's chain, InvalidData when it is broken or too short for the file's size.
Status fileChain(Fs* fs, const uint8_t* entry, std::vector<uint32_t>* clusters) {
    Status chain = chainOf(fs->table, entryCluster(entry), clusters);
    if (chain.failed()) return chain;
    if (static_cast<uint64_t>(clusters->size()) * fs->geometry.clusterBytes < le32(entry + FieldSize))
        return failWith(DosError::InvalidData);
    return {};
}

Result<int> newHandle(Fs* fs, std::shared_ptr<OpenFile> file, OpenMode mode) {
    size_t index = 0;
    while (index < fs->handles.size() && fs->handles[index].file) ++index;
    if (index == fs->handles.size()) {
        if (fs->handles.size() >= MaxOpenHandles) return failWith(DosError::TooManyOpenFiles);
        fs->handles.emplace_back();
    }
    fs->handles[index] = Handle{std::move(file), 0, mode};
    return Result<int>(static_cast<int>(index + 1));
}

// The open record of the file at `found`: the one already open there, or a new one with its chain read
// (InvalidData when the chain is broken or cannot hold the size).
Status openRecord(Fs* fs, const Found& found, std::shared_ptr<OpenFile>* out) {
    for (const Handle& h : fs->handles)
        if (h.file && h.file->place == found.place()) {
            *out = h.file;
            return {};
        }
    auto file = std::make_shared<OpenFile>();
    const uint8_t* e = found.entry();
    file->place = found.place();
    file->firstCluster = entryCluster(e);
    file->size = le32(e + FieldSize);
    file->date = le16(e + FieldDate);
    file->time = le16(e + FieldTime);
    file->attributes = e[FieldAttributes];
    Status chain = fileChain(fs, e, &file->clusters);
    if (chain.failed()) return chain;
    *out = std::move(file);
    return {};
}

bool writes(OpenMode mode) { return mode == OpenMode::Write || mode == OpenMode::ReadWrite; }

Result<int> opOpen(void* volume, std::string_view path, OpenMode mode) {
    Fs* fs = fsOf(volume);
    Found found;
    Status looked = find(fs, path, &found);
    if (looked.failed()) return looked;
    if (found.root || isDirectoryEntry(found.entry())) return failWith(DosError::AccessDenied);
    if (writes(mode) && (found.entry()[FieldAttributes] & AttrReadOnly)) return failWith(DosError::AccessDenied);
    std::shared_ptr<OpenFile> file;
    Status opened = openRecord(fs, found, &file);
    if (opened.failed()) return opened;
    return newHandle(fs, std::move(file), mode);
}

Result<int> opCreate(void* volume, std::string_view path, uint8_t attributes) {
    Fs* fs = fsOf(volume);
    Parent parent;
    if (Status located = parentToChange(fs, path, &parent); located.failed()) return located;
    uint8_t kept = static_cast<uint8_t>((attributes & SettableAttributes) | AttrArchive);
    int64_t existing = findName(parent.dir, parent.name);
    if (existing >= 0) {
        Found found;
        found.dir = std::move(parent.dir);
        found.slot = static_cast<uint32_t>(existing);
        const uint8_t* e = found.entry();
        if (isDirectoryEntry(e) || (e[FieldAttributes] & AttrReadOnly) || isOpen(fs, found.place()))
            return failWith(DosError::AccessDenied);
        std::shared_ptr<OpenFile> file;
        Status opened = openRecord(fs, found, &file);
        if (opened.failed()) return opened;
        file->attributes = kept;
        Status cut = resizeFile(fs, file.get(), 0);
        if (finish(fs, cut).failed()) return lastFailure();
        return newHandle(fs, std::move(file), OpenMode::ReadWrite);
    }
    uint32_t slot = 0;
    Status made = newSlot(fs, &parent.dir, &slot);
    if (made.failed()) return finish(fs, made);
    fillEntry(parent.dir.slot(slot), parent.name, kept, 0);
    Status written = writeSlots(fs, parent.dir, slot, 1);
    if (finish(fs, written).failed()) return lastFailure();
    Found found;
    found.dir = std::move(parent.dir);
    found.slot = slot;
    std::shared_ptr<OpenFile> file;
    Status opened = openRecord(fs, found, &file);
    if (opened.failed()) return opened;
    return newHandle(fs, std::move(file), OpenMode::ReadWrite);
}

Result<int64_t> opRead(void* volume, int handle, void* out, size_t count) {
    Fs* fs = fsOf(volume);
    Handle* h = handleOf(fs, handle);
    if (!h) return failWith(DosError::InvalidHandle);
    if (h->mode == OpenMode::Write) return failWith(DosError::AccessDenied);
    uint32_t size = h->file->size;
    if (h->position >= size) return Result<int64_t>(0);
    size_t n = std::min<size_t>(count, size - h->position);
    Status read = readData(fs, *h->file, h->position, out, n);
    if (read.failed()) return read;
    h->position += static_cast<uint32_t>(n);
    return Result<int64_t>(static_cast<int64_t>(n));
}

Result<int64_t> opWrite(void* volume, int handle, const void* data, size_t count) {
    Fs* fs = fsOf(volume);
    Handle* h = handleOf(fs, handle);
    if (!h) return failWith(DosError::InvalidHandle);
    if (!writes(h->mode)) return failWith(DosError::AccessDenied);
    Status allowed = refuseWhenProtected(fs);
    if (allowed.failed()) return allowed;
    if (count == 0) {
        // As DOS does: a write of nothing cuts or lengthens the file to the position.
        Status resized = resizeFile(fs, h->file.get(), h->position);
        if (finish(fs, resized).failed()) return lastFailure();
        return Result<int64_t>(0);
    }
    Result<int64_t> written = writeData(fs, h->file.get(), h->position, data, count);
    if (finish(fs, written.status()).failed()) return lastFailure();
    h->position += static_cast<uint32_t>(written.value());
    return written;
}

Result<int64_t> opSeek(void* volume, int handle, int64_t offset, SeekFrom from) {
    Handle* h = handleOf(fsOf(volume), handle);
    if (!h) return failWith(DosError::InvalidHandle);
    int64_t base = from == SeekFrom::Start ? 0 : from == SeekFrom::Current ? h->position : h->file->size;
    int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(UINT32_MAX)) return failWith(DosError::InvalidFunction);
    h->position = static_cast<uint32_t>(to);
    return Result<int64_t>(to);
}

Status opHandleDateTime(void* volume, int handle, uint16_t* date, uint16_t* time) {
    Handle* h = handleOf(fsOf(volume), handle);
    if (!h) return failWith(DosError::InvalidHandle);
    *date = h->file->date;
    *time = h->file->time;
    return {};
}

Status opSetHandleDateTime(void* volume, int handle, uint16_t date, uint16_t time) {
    Fs* fs = fsOf(volume);
    Handle* h = handleOf(fs, handle);
    if (!h) return failWith(DosError::InvalidHandle);
    Status allowed = refuseWhenProtected(fs);
    if (allowed.failed()) return allowed;
    OpenFile updated = *h->file;
    updated.date = date, updated.time = time, updated.stampSet = true;
    Status written = writeEntry(fs, updated);
    if (written.ok()) *h->file = std::move(updated);
    return finish(fs, written);
}

Status opClose(void* volume, int handle) {
    Fs* fs = fsOf(volume);
    Handle* h = handleOf(fs, handle);
    if (!h) return failWith(DosError::InvalidHandle);
    *h = Handle{};
    return {};
}

// Takes the entry at `found` out of its directory (with its long name), then frees `clusters`.
Status removeEntry(Fs* fs, Found* found, const std::vector<uint32_t>& clusters) {
    uint32_t first = 0;
    markRemoved(&found->dir, found->slot, &first);
    Status cleared = writeSlots(fs, found->dir, first, found->slot - first + 1);
    if (cleared.failed()) return cleared;
    if (clusters.empty()) return {};
    freeClusters(&fs->table, clusters);
    return commitTable(fs);
}

// ---- a directory tree copied for a move to another parent ----

constexpr int MaxTreeDepth = 64;  // deeper than any DOS path can reach

// What a move's copy of a directory tree came to.
enum class TreeCopyOutcome {
    Copied,   // the copy is written, its clusters marked in memory only
    InPlace,  // no copy: no room, an open file in the tree or a tree not whole; the directory moves itself
    Failed,   // the device failed
};

// The data of the first `count` clusters of `from` written into those of `to`, one cluster at a time.
Status copyClusters(Fs* fs, const std::vector<uint32_t>& from, const std::vector<uint32_t>& to, uint32_t count) {
    if (count > from.size() || count > to.size()) return failWith(DosError::InvalidData);  // a chain cut short
    std::vector<uint8_t> buffer(fs->geometry.clusterBytes);
    for (uint32_t i = 0; i < count; ++i) {
        if (Status read = readCluster(fs, from[i], 0, buffer.data(), buffer.size()); read.failed()) return read;
        if (Status put = writeCluster(fs, to[i], 0, buffer.data(), buffer.size()); put.failed()) return put;
    }
    return {};
}

// The copy's clusters and the tree's own, for the table once the copy has its entry.
struct TreeCopy {
    std::vector<uint32_t> taken;        // every cluster the copy took
    std::vector<uint32_t> original;     // every cluster of the tree, freed when the old entry has gone
    std::vector<uint32_t> directories;  // the tree's directories, by first cluster
    Status failure;                     // why the device failed (Failed)
};

TreeCopyOutcome deviceFailed(TreeCopy* copy, Status why) {
    copy->failure = why;
    return TreeCopyOutcome::Failed;
}

// `count` free clusters linked into one chain in memory, so that the next search passes them by.
bool takeChain(Fs* fs, uint32_t count, TreeCopy* copy, std::vector<uint32_t>* out) {
    *out = findFree(&fs->table, count);
    if (out->size() != count) return false;
    markChain(&fs->table, *out);
    copy->taken.insert(copy->taken.end(), out->begin(), out->end());
    return true;
}

// The file of `entry` copied to a chain of its own, which the entry then names.
TreeCopyOutcome copyFileOf(Fs* fs, uint8_t* entry, TreeCopy* copy) {
    std::vector<uint32_t> chain;
    if (fileChain(fs, entry, &chain).failed()) return TreeCopyOutcome::InPlace;
    copy->original.insert(copy->original.end(), chain.begin(), chain.end());
    const uint32_t used =
        static_cast<uint32_t>((le32(entry + FieldSize) + fs->geometry.clusterBytes - 1) / fs->geometry.clusterBytes);
    std::vector<uint32_t> fresh;
    if (!takeChain(fs, used, copy, &fresh)) return TreeCopyOutcome::InPlace;
    const Status copied = copyClusters(fs, chain, fresh, used);
    if (copied.failed()) return deviceFailed(copy, copied);
    setEntryCluster(entry, used > 0 ? fresh[0] : 0);
    return TreeCopyOutcome::Copied;
}

// The directory starting at `cluster` and everything in it copied, the copy's ".." naming `parent`; its
// first cluster in `*first`. Nothing of it is reachable until an entry names it.
TreeCopyOutcome copyTree(Fs* fs, uint32_t cluster, uint32_t parent, int depth, TreeCopy* copy, uint32_t* first) {
    if (depth > MaxTreeDepth || !isDataCluster(fs->table, cluster) || hasOpenFileIn(fs, cluster) ||
        std::find(copy->directories.begin(), copy->directories.end(), cluster) != copy->directories.end())
        return TreeCopyOutcome::InPlace;
    copy->directories.push_back(cluster);
    std::vector<uint32_t> chain;
    if (chainOf(fs->table, cluster, &chain).failed()) return TreeCopyOutcome::InPlace;
    copy->original.insert(copy->original.end(), chain.begin(), chain.end());
    Directory dir;
    Status loaded = loadDirectory(fs, cluster, &dir);
    if (loaded.failed()) return deviceFailed(copy, loaded);
    const size_t clusterBytes = fs->geometry.clusterBytes;
    if (dir.bytes.size() != chain.size() * clusterBytes) return TreeCopyOutcome::InPlace;
    std::vector<uint32_t> fresh;
    if (!takeChain(fs, static_cast<uint32_t>(chain.size()), copy, &fresh)) return TreeCopyOutcome::InPlace;
    TreeCopyOutcome outcome = TreeCopyOutcome::Copied;
    firstSlot(dir, [&](uint32_t s, SlotKind kind) {
        uint8_t* e = dir.slot(s);
        if (kind == SlotKind::Dot) {
            setEntryCluster(e, e[FieldName + 1] == '.' ? parent : fresh[0]);
        } else if (kind == SlotKind::Entry && isDirectoryEntry(e)) {
            uint32_t inner = 0;
            outcome = copyTree(fs, entryCluster(e), fresh[0], depth + 1, copy, &inner);
            if (outcome == TreeCopyOutcome::Copied) setEntryCluster(e, inner);
        } else if (kind == SlotKind::Entry) {
            outcome = copyFileOf(fs, e, copy);
        }
        return outcome != TreeCopyOutcome::Copied;  // on to the end unless the copy stopped
    });
    if (outcome != TreeCopyOutcome::Copied) return outcome;
    for (size_t i = 0; i < fresh.size(); ++i) {
        Status put = writeCluster(fs, fresh[i], 0, &dir.bytes[i * clusterBytes], clusterBytes);
        if (put.failed()) return deviceFailed(copy, put);
    }
    *first = fresh[0];
    return TreeCopyOutcome::Copied;
}

Status opRename(void* volume, std::string_view from, std::string_view to) {
    Fs* fs = fsOf(volume);
    Found source;
    if (Status looked = entryToChange(fs, from, &source); looked.failed()) return looked;
    Parent target;
    Status located = findParent(fs, to, &target, DosError::PathNotFound);
    if (located.failed()) return located;
    if (findName(target.dir, target.name) >= 0) return failWith(DosError::FileExists);
    bool directory = isDirectoryEntry(source.entry());
    uint32_t moved = entryCluster(source.entry());
    if (isOpen(fs, source.place()) || (directory && hasOpenFileIn(fs, moved))) return failWith(DosError::AccessDenied);
    if (directory && std::find(target.passed.begin(), target.passed.end(), moved) != target.passed.end())
        return failWith(DosError::AccessDenied);  // into itself

    if (target.dir.firstCluster == source.dir.firstCluster) {
        // One directory: the long name goes and the short entry takes the new name, the two in order of
        // their slots, so that a stop between them leaves the short entry standing alone.
        uint32_t first = 0;
        uint8_t kept[DirEntryBytes];
        std::memcpy(kept, source.entry(), DirEntryBytes);
        markRemoved(&source.dir, source.slot, &first);
        std::memcpy(source.dir.slot(source.slot), kept, DirEntryBytes);
        std::memcpy(source.dir.slot(source.slot) + FieldName, target.name, ShortNameBytes);
        source.dir.slot(source.slot)[FieldCase] = 0;
        return finish(fs, writeSlots(fs, source.dir, first, source.slot - first + 1));
    }
    if (directory && !isDataCluster(fs->table, moved)) return failWith(DosError::InvalidData);
    std::vector<uint32_t> oldChain;
    if (!directory) {
        Status chain = fileChain(fs, source.entry(), &oldChain);
        if (chain.failed()) return chain;
    }
    // Between directories: the new entry first, then the old entry (then the ".." of a directory that
    // moved in place).
    uint32_t slot = 0;
    Status made = newSlot(fs, &target.dir, &slot);
    if (made.failed()) return finish(fs, made);
    std::memcpy(target.dir.slot(slot), source.entry(), DirEntryBytes);
    std::memcpy(target.dir.slot(slot) + FieldName, target.name, ShortNameBytes);
    target.dir.slot(slot)[FieldCase] = 0;
    // Two entries on one chain would be a cross-link if the move stopped between them: a file gets a copy
    // of its clusters for its new entry when the volume has room, and its old chain goes with the old
    // entry. Without room it moves in place.
    std::vector<uint32_t> copy;
    uint32_t used = static_cast<uint32_t>(
        (le32(source.entry() + FieldSize) + fs->geometry.clusterBytes - 1) / fs->geometry.clusterBytes);
    if (!oldChain.empty()) copy = findFree(&fs->table, used);
    bool copied = !oldChain.empty() && copy.size() == used;
    if (copied) {
        const Status moved = copyClusters(fs, oldChain, copy, used);
        if (moved.failed()) return finish(fs, moved);
        if (used > 0) {
            markChain(&fs->table, copy);
            Status marked = commitTable(fs);
            if (marked.failed()) return finish(fs, marked);
        }
        setEntryCluster(target.dir.slot(slot), used > 0 ? copy[0] : 0);
    }
    // A directory is copied whole, when the volume has room, for the same reason: its entries and files
    // go to new clusters, its ".." names the new parent, and its old tree goes with the old entry.
    TreeCopy tree;
    bool treeCopied = false;
    if (directory) {
        uint32_t first = 0;
        const TreeCopyOutcome outcome = copyTree(fs, moved, target.dir.firstCluster, 0, &tree, &first);
        if (outcome != TreeCopyOutcome::Copied) freeClusters(&fs->table, tree.taken);
        if (outcome == TreeCopyOutcome::Failed) return finish(fs, tree.failure);
        treeCopied = outcome == TreeCopyOutcome::Copied;
        if (treeCopied) {
            Status marked = commitTable(fs);
            if (marked.failed()) return finish(fs, marked);
            setEntryCluster(target.dir.slot(slot), first);
        }
    }
    Status written = writeSlots(fs, target.dir, slot, 1);
    if (written.failed()) return finish(fs, written);
    // The source directory read again: a new slot of the target may not have changed it, but its bytes
    // are the disk's own.
    Directory sourceDir;
    Status reloaded = loadDirectory(fs, source.dir.firstCluster, &sourceDir);
    if (reloaded.failed()) return finish(fs, reloaded);
    Found left;
    left.dir = std::move(sourceDir);
    left.slot = source.slot;
    const std::vector<uint32_t> freed = treeCopied ? tree.original : copied ? oldChain : std::vector<uint32_t>{};
    Status removed = removeEntry(fs, &left, freed);
    if (removed.failed() || !directory || treeCopied) return finish(fs, removed);
    // Moved in place, the directory is reachable from both parents until its old entry goes, and its ".."
    // names the old parent from then until it is rewritten: the old entry goes first, so that a stop
    // leaves only the ".." behind, which fsck.fat mends without a loss.
    Directory inner;
    Status loaded = loadDirectory(fs, moved, &inner);
    if (loaded.failed()) return finish(fs, loaded);
    if (inner.slotCount() > DotDotSlot && slotKind(inner.slot(DotDotSlot)) == SlotKind::Dot) {
        setEntryCluster(inner.slot(DotDotSlot), target.dir.firstCluster);
        return finish(fs, writeSlots(fs, inner, DotDotSlot, 1));
    }
    return finish(fs, {});
}

Status opRemove(void* volume, std::string_view path) {
    Fs* fs = fsOf(volume);
    Found found;
    if (Status looked = entryToChange(fs, path, &found); looked.failed()) return looked;
    if (isDirectoryEntry(found.entry()) || (found.entry()[FieldAttributes] & AttrReadOnly) ||
        isOpen(fs, found.place()))
        return failWith(DosError::AccessDenied);
    std::vector<uint32_t> clusters;
    Status chain = fileChain(fs, found.entry(), &clusters);
    if (chain.failed()) return chain;
    return finish(fs, removeEntry(fs, &found, clusters));
}

Status opMakeDirectory(void* volume, std::string_view path) {
    Fs* fs = fsOf(volume);
    Parent parent;
    if (Status located = parentToChange(fs, path, &parent); located.failed()) return located;
    if (findName(parent.dir, parent.name) >= 0) return failWith(DosError::AccessDenied);
    // The parent's slot first (it may need a cluster of its own), then the new directory's cluster with
    // "." and "..", its table entry, and last the entry that makes it seen.
    uint32_t slot = 0;
    Status made = newSlot(fs, &parent.dir, &slot);
    if (made.failed()) return finish(fs, made);
    std::vector<uint32_t> fresh = findFree(&fs->table, 1);
    if (fresh.empty()) return finish(fs, failWith(DosError::AccessDenied));
    uint32_t cluster = fresh[0];
    std::vector<uint8_t> first(fs->geometry.clusterBytes, 0);
    uint8_t dot[ShortNameBytes], dotDot[ShortNameBytes];
    std::memset(dot, ' ', ShortNameBytes);
    std::memset(dotDot, ' ', ShortNameBytes);
    dot[0] = dotDot[0] = dotDot[1] = '.';
    fillEntry(&first[DotSlot * DirEntryBytes], dot, AttrDirectory, cluster);
    fillEntry(&first[DotDotSlot * DirEntryBytes], dotDot, AttrDirectory, parent.dir.firstCluster);
    Status data = writeCluster(fs, cluster, 0, first.data(), first.size());
    if (data.failed()) return finish(fs, data);
    markChain(&fs->table, fresh);
    Status marked = commitTable(fs);
    if (marked.failed()) return finish(fs, marked);
    fillEntry(parent.dir.slot(slot), parent.name, AttrDirectory, cluster);
    return finish(fs, writeSlots(fs, parent.dir, slot, 1));
}

Status opRemoveDirectory(void* volume, std::string_view path) {
    Fs* fs = fsOf(volume);
    Found found;
    if (Status looked = entryToChange(fs, path, &found); looked.failed()) return looked;
    if (!isDirectoryEntry(found.entry()) || (found.entry()[FieldAttributes] & AttrReadOnly))
        return failWith(DosError::AccessDenied);
    uint32_t cluster = entryCluster(found.entry());
    if (!isDataCluster(fs->table, cluster)) return failWith(DosError::InvalidData);
    Directory inner;
    Status loaded = loadDirectory(fs, cluster, &inner);
    if (loaded.failed()) return loaded;
    if (!isEmptyDirectory(inner) || hasOpenFileIn(fs, cluster)) return failWith(DosError::AccessDenied);
    std::vector<uint32_t> clusters;
    Status chain = chainOf(fs->table, cluster, &clusters);
    if (chain.failed()) return chain;
    return finish(fs, removeEntry(fs, &found, clusters));
}

Status opSetAttributes(void* volume, std::string_view path, uint8_t attributes) {
    Fs* fs = fsOf(volume);
    Found found;
    if (Status looked = entryToChange(fs, path, &found); looked.failed()) return looked;
    uint8_t* e = found.dir.slot(found.slot);
    e[FieldAttributes] = static_cast<uint8_t>((e[FieldAttributes] & AttrDirectory) | (attributes & SettableAttributes));
    for (Handle& h : fs->handles)
        if (h.file && h.file->place == found.place()) h.file->attributes = e[FieldAttributes];
    return finish(fs, writeSlots(fs, found.dir, found.slot, 1));
}

Status opInfo(void* volume, VolumeInfo* out) {
    Fs* fs = fsOf(volume);
    *out = VolumeInfo{};
    Directory root;
    Status loaded = loadDirectory(fs, RootCluster, &root);
    if (loaded.failed()) return loaded;
    if (const int64_t s = firstSlot(root, [](uint32_t, SlotKind kind) { return kind == SlotKind::Label; }); s >= 0) {
        const uint8_t* label = root.slot(static_cast<uint32_t>(s));
        size_t n = ShortNameBytes;
        while (n > 0 && label[n - 1] == ' ') --n;
        std::memcpy(out->label, label, std::min(n, VolumeLabelBytes - 1));
    }
    out->clusterBytes = fs->geometry.clusterBytes;
    out->totalBytes = static_cast<uint64_t>(fs->geometry.clusterCount) * fs->geometry.clusterBytes;
    out->freeBytes = static_cast<uint64_t>(fs->table.freeClusters) * fs->geometry.clusterBytes;
    out->writeProtected = fs->device.writeProtected;
    return {};
}

Status opFlush(void* volume) { return flushSectors(fsOf(volume)->device); }

void opUnmount(void* volume) {
    Fs* fs = fsOf(volume);
    (void)flushSectors(fs->device);
    closeSectors(fs->device);
    delete fs;
}

constexpr VolumeOps Ops = {
    opList,  opLook,          opOpen,       opCreate,         opRead,          opWrite,
    opSeek,  opHandleDateTime, opSetHandleDateTime, opClose, opRename, opRemove,
    opMakeDirectory, opRemoveDirectory, opSetAttributes, opInfo, opFlush, opUnmount,
};

}  // namespace

const VolumeOps& fatVolumeOps() { return Ops; }

Status mountFat(SectorDevice device, Volume* out) {
    *out = Volume{};
    auto fail = [&](DosError error) {
        closeSectors(device);
        return failWith(error);
    };
    if (device.sectorCount == 0 || !device.read) return fail(DosError::InvalidData);
    std::vector<uint8_t> boot(device.sectorSize);
    if (readSectors(device, 0, 1, boot.data()).failed()) return fail(lastError());
    auto* fs = new Fs;
    fs->device = device;
    if (readGeometry(boot.data(), device.sectorSize, device.sectorCount, &fs->geometry).failed() ||
        loadTable(device, fs->geometry, &fs->table).failed()) {
        DosError error = lastError();
        delete fs;
        return fail(error == DosError::None ? DosError::InvalidData : error);
    }
    out->ops = &Ops;
    out->self = fs;
    return {};
}

}  // namespace kob::dos::fat
