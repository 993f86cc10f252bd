// The real host calls behind the DOS services, replaceable as one table.
#include "platform/dos/hostio.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kob::dos {

namespace {

int realOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int realFutimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }
int realStatvfs(const char* path, struct statvfs* result) { return ::statvfs(path, result); }

// renameat2 with RENAME_NOREPLACE where the kernel and file system have it; else a hard link and an
// unlink, which also refuse an existing target. Last resort (no links, as on FAT): check, then rename.
int realRenameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
    constexpr unsigned RenameNoReplace = 1;
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RenameNoReplace) == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL) return -1;
#endif
    struct stat st;
    if (::lstat(from, &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from, to) == 0) {
            ::unlink(from);
            return 0;
        }
        if (errno == EEXIST) return -1;
    }
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

const HostIo kReal = {
    &realOpen, &::read, &::write, &::close, &::fsync, &realFutimens, &::rename, &realRenameNoReplace,
    &::unlink, &::mkdir, &::rmdir, &realStatvfs, &::fchmod,
};

HostIo g_io = kReal;

}  // namespace

const HostIo& hostIo() { return g_io; }
void setHostIo(const HostIo& io) { g_io = io; }
const HostIo& realHostIo() { return kReal; }
void resetHostIo() { g_io = kReal; }

}  // namespace kob::dos
