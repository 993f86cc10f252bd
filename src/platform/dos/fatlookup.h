// What a path inside a FAT volume names: the directories walked from the root, and the entry found
// in the last of them (or the parent an entry is to be made in).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos/attr.h"
#include "platform/dos/error.h"
#include "platform/dos/fatdir.h"
#include "platform/dos/fatfs.h"

namespace kob::dos::fat {

// The directory that the first `count` of `names` lead to (its first cluster), and the clusters of the
// directories met on the way when `passed` is given (for the check that a directory does not move into
// itself). PathNotFound for a name that is not there or not a directory.
Status walk(Fs* fs, const std::vector<std::string_view>& names, size_t count, uint32_t* cluster,
            std::vector<uint32_t>* passed = nullptr);

// What a path names: the directory that holds it, loaded, and its slot there; or the root.
struct Found {
    bool root = false;
    Directory dir;
    uint32_t slot = 0;
    const uint8_t* entry() const { return dir.slot(slot); }
    EntryPlace place() const { return {dir.firstCluster, slot}; }
};

// The parent directory of a path's last name, loaded, with that name packed and the directories
// walked to reach it.
struct Parent {
    Directory dir;
    uint8_t name[ShortNameBytes] = {};
    std::vector<uint32_t> passed;
};

// `badName` is the answer for a last name DOS does not allow (FileNotFound to look it up,
// PathNotFound to make it).
Status findParent(Fs* fs, std::string_view path, Parent* out, DosError badName);
// FileNotFound when the last name is not there, PathNotFound when a directory before it is not.
Status find(Fs* fs, std::string_view path, Found* out);

inline bool isDirectoryEntry(const uint8_t* entry) { return entry[FieldAttributes] & AttrDirectory; }

}  // namespace kob::dos::fat
