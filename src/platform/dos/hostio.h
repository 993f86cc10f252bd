// The host calls under the DOS services, as a table of function pointers so that tests can put in a full
// disk, a read error, EINTR or short writes. Every entry keeps the POSIX contract: -1 with errno set.
// Calls that take a name take it relative to a directory descriptor (AT_FDCWD for a whole path), as
// openat(2), renameat(2) and unlinkat(2) do.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace kob::dos {

struct HostIo {
    int (*open)(int dir, const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*futimens)(int fd, const struct timespec times[2]);
    int (*rename)(int fromDir, const char* from, int toDir, const char* to);  // replaces a target atomically
    // Fails with EEXIST when the target exists.
    int (*renameNoReplace)(int fromDir, const char* from, int toDir, const char* to);
    int (*unlink)(int dir, const char* path);
    int (*mkdir)(const char* path, mode_t mode);
    int (*rmdir)(const char* path);
    int (*statvfs)(const char* path, struct statvfs* result);
    int (*fchmod)(int fd, mode_t mode);
    // Gives a file made with O_TMPFILE, open as fd, the name `to`; fails with EEXIST when the name is taken.
    // ENOENT also where the host offers no way to name such a file (no /proc).
    int (*linkUnnamed)(int fd, int toDir, const char* to);
    // copy_file_range(2) from and to the descriptors' positions, which it moves on; EXDEV, EINVAL,
    // EOPNOTSUPP or ENOSYS where the host cannot copy between these two files. Null: never available.
    ssize_t (*copyRange)(int from, int to, size_t count);
    DIR* (*opendir)(const char* path);  // for reading a directory's names
    int (*syncfs)(int fd);              // the whole file system that holds fd, to the disk
};

// The way any process names a file made with O_TMPFILE: by its /proc/self/fd name, followed. What the
// real linkUnnamed falls back on where the descriptor itself may not be linked.
int linkByProcName(int fd, int toDir, const char* to);

const HostIo& hostIo();
void setHostIo(const HostIo& io);
const HostIo& realHostIo();  // the plain host calls, for a test table that changes only a few
void resetHostIo();

}  // namespace kob::dos
