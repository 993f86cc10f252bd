// An open host directory that relative host calls start from, so the kernel looks up one name instead of
// walking the whole path. Shared by whoever holds it: the descriptor closes with its last holder, so no
// holder can ever use a number the host has meanwhile given to another file.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kob::dos {

struct HostDirectory {
    int fd = -1;
    explicit HostDirectory(int descriptor) : fd(descriptor) {}
    ~HostDirectory();
    HostDirectory(const HostDirectory&) = delete;
    HostDirectory& operator=(const HostDirectory&) = delete;
};
using DirectoryRef = std::shared_ptr<const HostDirectory>;

// fstatat(2) that also gives the entry's birth time in nanoseconds (0 where the file system keeps none):
// what tells a file from a later one that the host gave the same inode number.
int statWithBirth(int dir, const char* name, int flags, struct stat* st, int64_t* birth);
// What an entry reaches (through a link), else the entry itself (a link to nothing): 0 or -1. With `birth`,
// its birth time too (statWithBirth).
int statReached(int dir, const char* name, struct stat* st, int64_t* birth = nullptr);
// The modification time of a stat in nanoseconds.
inline int64_t modifiedNanoseconds(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Opens a host directory for relative calls; `st` receives the stat of what was opened (which a caller
// compares with what its walk saw). nullptr when it cannot be opened.
DirectoryRef openHostDirectory(const std::string& path, struct stat* st);

}  // namespace kob::dos
