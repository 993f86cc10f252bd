// Host directories held open for relative calls.
#include "platform/dos/hostdir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace kob::dos {

// Looks at host entries together with their birth time, and opens directories as starting points
// for relative calls. statWithBirth asks statx and copies the answer into a plain stat; where the
// kernel lacks that call it falls back to fstatat and birth stays 0. statReached tries an entry
// through its link first, then the link itself. openHostDirectory hands its descriptor to a shared
// HostDirectory, whose destructor closes it.
int statWithBirth(int dir, const char* name, int flags, struct stat* st, int64_t* birth) {
    *birth = 0;
#ifdef STATX_BTIME
    struct statx sx;
    if (::statx(dir, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        *st = {};
        st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        st->st_ino = sx.stx_ino;
        st->st_mode = sx.stx_mode;
        st->st_nlink = sx.stx_nlink;
        st->st_uid = sx.stx_uid;
        st->st_gid = sx.stx_gid;
        st->st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
        st->st_size = static_cast<off_t>(sx.stx_size);
        st->st_blksize = sx.stx_blksize;
        st->st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
        st->st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
        st->st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
        st->st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
        // The field holds a birth time only when the mask says so. 2 s and 5 ns give 2000000005.
        if (sx.stx_mask & STATX_BTIME)
            *birth = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
        return 0;
    }
    // Any other error, ENOENT for one, is the answer itself, with errno kept.
    if (errno != ENOSYS) return -1;
#endif
    return ::fstatat(dir, name, st, flags);
}

int statReached(int dir, const char* name, struct stat* st, int64_t* birth) {
    if (!birth) return ::fstatat(dir, name, st, 0) == 0 || ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
    return statWithBirth(dir, name, 0, st, birth) == 0 || statWithBirth(dir, name, AT_SYMLINK_NOFOLLOW, st, birth) == 0
               ? 0
               : -1;
}

HostDirectory::~HostDirectory() {
    if (fd >= 0) ::close(fd);
}

DirectoryRef openHostDirectory(const std::string& path, struct stat* st) {
    // O_PATH: only a place to start from; needs no read permission and opens nothing on the device.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // From here the object owns fd: the early return below closes it.
    auto dir = std::make_shared<const HostDirectory>(fd);
    if (::fstat(fd, st) != 0) return nullptr;
    return dir;
}

}  // namespace kob::dos
