// The real host calls behind the DOS services, replaceable as one table.
#include "platform/dos/hostio.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kob::dos {

namespace {

int realOpen(int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); }
int realFutimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }
int realStatvfs(const char* path, struct statvfs* result) { return ::statvfs(path, result); }
int realRename(int fromDir, const char* from, int toDir, const char* to) { return ::renameat(fromDir, from, toDir, to); }
int realUnlink(int dir, const char* path) { return ::unlinkat(dir, path, 0); }

// renameat2 with RENAME_NOREPLACE where the kernel and file system have it; else a hard link and an
// unlink, which also refuse an existing target. Last resort (no links, as on FAT): check, then rename.
int realRenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
#ifdef SYS_renameat2
    constexpr unsigned RenameNoReplace = 1;
    if (::syscall(SYS_renameat2, fromDir, from, toDir, to, RenameNoReplace) == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL) return -1;
#endif
    struct stat st;
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(fromDir, from, toDir, to, 0) == 0) {
            ::unlinkat(fromDir, from, 0);
            return 0;
        }
        if (errno == EEXIST) return -1;
    }
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
}

const HostIo kReal = {
    &realOpen,  &::read,   &::write, &::close,       &::fsync,  &realFutimens, &realRename, &realRenameNoReplace,
    &realUnlink, &::mkdir, &::rmdir, &realStatvfs, &::fchmod,
};

HostIo g_io = kReal;

}  // namespace

const HostIo& hostIo() { return g_io; }
void setHostIo(const HostIo& io) { g_io = io; }
const HostIo& realHostIo() { return kReal; }
void resetHostIo() { g_io = kReal; }

}  // namespace kob::dos
