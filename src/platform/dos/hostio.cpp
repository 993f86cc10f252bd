// The real host calls behind the DOS services, replaceable as one table.
#include "platform/dos/hostio.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>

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

// linkat(2) by the descriptor itself where the process may (CAP_DAC_READ_SEARCH, or a kernel that lets
// the opener do it); else by its /proc/self/fd name.
int realLinkUnnamed(int fd, int toDir, const char* to) {
    static std::atomic<bool> byProc{false};
    if (!byProc.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", toDir, to, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM) return -1;
        byProc.store(true, std::memory_order_relaxed);
    }
    return linkByProcName(fd, toDir, to);
}

ssize_t realCopyRange(int from, int to, size_t count) { return ::copy_file_range(from, nullptr, to, nullptr, count, 0); }

const HostIo kReal = {
    &realOpen,  &::read,   &::write, &::close,       &::fsync,  &realFutimens, &realRename, &realRenameNoReplace,
    &realUnlink, &::mkdir, &::rmdir, &realStatvfs, &::fchmod,  &realLinkUnnamed,
    &realCopyRange, &::opendir, &::syncfs,
};

HostIo g_io = kReal;

}  // namespace

int linkByProcName(int fd, int toDir, const char* to) {
    char name[32] = "/proc/self/fd/";
    *std::to_chars(name + 14, name + sizeof name - 1, fd).ptr = '\0';
    return ::linkat(AT_FDCWD, name, toDir, to, AT_SYMLINK_FOLLOW);
}

const HostIo& hostIo() { return g_io; }
void setHostIo(const HostIo& io) { g_io = io; }
const HostIo& realHostIo() { return kReal; }
void resetHostIo() { g_io = kReal; }

}  // namespace kob::dos
