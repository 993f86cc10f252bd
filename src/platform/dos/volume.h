// A drive's volume: the operations the DOS layer needs of whatever holds a drive's files, a host
// directory, a FAT file system on a disk image, or an archive read as a write-protected disk. Paths are
// inside the volume, in DOS form and Shift-JIS, without a drive: "" or "\" is the root, "\GAMES\START.BAT"
// a file (a leading separator is optional). Names are 8.3 as the volume holds them; the volume itself
// does not resolve "." or "..", nor wildcards: the DOS layer above it does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/sjis.h"
#include "platform/dos/error.h"
#include "platform/dos/files.h"

namespace kob::dos {

constexpr size_t VolumeNameBytes = 13;   // "NAME.EXT" and its NUL
constexpr size_t VolumeLabelBytes = 12;  // 11 characters and a NUL

// One entry of a volume directory, as a listing or a look gives it. The volume label is no entry of a
// listing; the label is in VolumeInfo.
struct VolumeEntry {
    char name[VolumeNameBytes] = {};  // "NAME.EXT", Shift-JIS; "NAME" without an extension
    uint8_t attributes = 0;           // DOS bits (read-only, hidden, system, directory, archive)
    uint16_t time = 0;                // DOS packed time and date
    uint16_t date = 0;
    uint32_t size = 0;
    // The entry's own number on its volume: what tells one entry from another, whatever its name. A rename
    // keeps it where the volume can; a file put under the name later has another, unless it took the very
    // same place (as a host file written over in place keeps its inode: its size and date tell then).
    // 0 when not known.
    uint64_t number = 0;
};

struct VolumeInfo {
    char label[VolumeLabelBytes] = {};  // empty when the volume has none
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    uint32_t clusterBytes = 0;  // the unit of allocation (the free-space call reports in it)
    bool writeProtected = false;
};

// Each operation answers as the DOS calls do: FileNotFound, PathNotFound, AccessDenied (a read-only file,
// a directory where a file is meant, a directory not empty), FileExists, WriteProtected (every change on
// a write-protected volume), InvalidHandle, ReadFault / WriteFault (the disk or the image failed),
// InvalidData (the volume's structures are damaged: nothing is written then). A handle is the volume's
// own small number, valid until it is closed or the volume unmounted.
struct VolumeOps {
    // Every entry of a directory, in the order the directory holds them ("." and ".." left out).
    Status (*list)(void* volume, std::string_view directory, std::vector<VolumeEntry>* out);
    // The entry a path names (the root answers as a directory named "").
    Status (*look)(void* volume, std::string_view path, VolumeEntry* out);
    Result<int> (*open)(void* volume, std::string_view path, OpenMode mode);
    // A new empty file, or an existing one cut to 0 bytes (refused for a read-only one), opened read/write.
    Result<int> (*create)(void* volume, std::string_view path, uint8_t attributes);
    Result<int64_t> (*read)(void* volume, int handle, void* out, size_t count);
    // Fewer bytes than asked when the volume fills; a count of 0 cuts or lengthens the file to the
    // handle's position, as the DOS call does.
    Result<int64_t> (*write)(void* volume, int handle, const void* data, size_t count);
    Result<int64_t> (*seek)(void* volume, int handle, int64_t offset, SeekFrom from);
    // The handle's date and time, and its size (the last two as DOS keeps them for an open file).
    Status (*handleDateTime)(void* volume, int handle, uint16_t* date, uint16_t* time);
    Status (*setHandleDateTime)(void* volume, int handle, uint16_t date, uint16_t time);
    Status (*close)(void* volume, int handle);
    // Within one directory or between two of the volume; never replaces an entry that exists.
    Status (*rename)(void* volume, std::string_view from, std::string_view to);
    Status (*remove)(void* volume, std::string_view path);  // a file
    Status (*makeDirectory)(void* volume, std::string_view path);
    Status (*removeDirectory)(void* volume, std::string_view path);  // an empty one
    Status (*setAttributes)(void* volume, std::string_view path, uint8_t attributes);
    Status (*info)(void* volume, VolumeInfo* out);
    // Everything changed so far on the disk (for an image: the image file flushed).
    Status (*flush)(void* volume);
    // Closes what is still open, flushes, and frees the volume's record.
    void (*unmount)(void* volume);
};

// The names of a path inside a volume, split at "\" or "/" (never at the second byte of a double-byte
// character); none for the root. False for an empty name between two separators or after the last.
inline bool splitVolumePath(std::string_view path, std::vector<std::string_view>* names) {
    names->clear();
    size_t start = 0, i = 0;
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) start = i = 1;
    while (i < path.size()) {
        if (path[i] == '\\' || path[i] == '/') {
            if (i == start) return false;
            names->push_back(path.substr(start, i - start));
            start = ++i;
            continue;
        }
        i += sjis::charLength(path, i);
    }
    if (start < path.size()) names->push_back(path.substr(start));
    else if (!names->empty()) return false;
    return true;
}

struct Volume {
    const VolumeOps* ops = nullptr;
    void* self = nullptr;
    explicit operator bool() const { return ops && self; }
};

}  // namespace kob::dos
