// The file calls of a host drive: handles over host descriptors, and the single-call file operations on
// host files.
#include "platform/dos/hostdrive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/sjis.h"
#include "platform/dos/attr.h"
#include "platform/dos/error.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/hostio.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace kob::dos::hostdrive {

namespace {

struct OpenFileSlot {
    bool used = false;
    int fd = -1;
    int drive = 0;
};

OpenFileSlot g_slots[MaxHandles];

OpenFileSlot* slotOf(int handle) {
    int i = handle - FirstHandle;
    if (i < 0 || i >= MaxHandles || !g_slots[i].used) return nullptr;
    return &g_slots[i];
}

bool isReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

// A write that stops here for want of room: DOS reports a short count, not an error.
bool diskFull(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

FileStatus statusOf(const struct stat& st) {
    FileStatus status;
    status.size = st.st_size;
    status.hostMode = st.st_mode & 07777;
    status.hostSeconds = st.st_mtim.tv_sec;
    status.hostNanoseconds = st.st_mtim.tv_nsec;
    status.hostDevice = st.st_dev;
    status.hostInode = st.st_ino;
    status.sparse = S_ISREG(st.st_mode) && static_cast<int64_t>(st.st_blocks) * 512 < st.st_size;
    return status;
}

// The stat of the directory holding a resolved name, when the walk took one.
const struct stat* walkedParent(const Resolved& r) { return r.parentKnown ? &r.parentSt : nullptr; }

enum class ShareLock { None, Shared, Exclusive };

// Takes the host descriptor into a handle, with the share lock DOS would apply.
Result<int> adopt(int fd, int drive, ShareLock lock) {
    if (lock != ShareLock::None &&
        ::flock(fd, (lock == ShareLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        hostIo().close(fd);
        return failWith(DosError::SharingViolation);
    }
    for (int i = 0; i < MaxHandles; ++i) {
        if (g_slots[i].used) continue;
        g_slots[i] = {true, fd, drive};
        return Result<int>(FirstHandle + i);
    }
    hostIo().close(fd);
    return failWith(DosError::TooManyOpenFiles);
}

int openHost(const Resolved& r, int flags, mode_t mode = 0666) {
    const HostAt at = hostAt(r);
    int fd;
    do fd = hostIo().open(at.dir, at.name, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failFromErrno(errno, r.drive, (flags & O_ACCMODE) == O_RDONLY ? IoKind::Read : IoKind::Write);
        return -1;
    }
    return fd;
}

// A rename's own change of one directory or two.
void endRename(const OwnChange& from, const OwnChange& to, const std::string& fromName, const std::string& toName) {
    if (from.hostDir == to.hostDir) {
        endOwnChange(from, fromName, toName);
        return;
    }
    endOwnChange(from, fromName, {});
    endOwnChange(to, {}, toName);
}

// True when the host name `like` is the DOS name `dosName` in other letter case: a new entry takes it as
// its host name, since nothing in the directory answers to the DOS name and so the variant is a plain
// name there (a copy of readme.txt stays readme.txt).
bool likeNames(std::string_view dosName, std::string_view like) {
    if (like.empty() || like.find('/') != std::string_view::npos) return false;
    if (sjis::isAscii(like)) {
        // Its own Shift-JIS form: compared letter by letter, with no conversion.
        if (like.size() != dosName.size()) return false;
        for (size_t i = 0; i < like.size(); ++i) {
            char c = like[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != dosName[i]) return false;
        }
        return true;
    }
    bool lossless = true;
    const std::string likeDos = sjis::upperAscii(sjis::fromUtf8(like, &lossless));
    return lossless && likeDos == dosName;
}

void takeLikeName(Resolved& b, std::string_view like) {
    if (!likeNames(b.name, like)) return;
    b.hostName = std::string(like);
    b.host = joinHost(b.hostParent, b.hostName);
}

// Creates the entry a path resolved to (MayBeNew); `path` is the DOS path it was asked under.
Result<int> createResolved(const Resolved& r, std::string_view path, bool exclusive, uint32_t hostMode,
                           CreatedFile* created) {
    if (r.name.empty()) return failWith(DosError::AccessDenied);
    if (r.exists) {
        if (exclusive) return failWith(DosError::FileExists);
        if (!S_ISREG(r.st.st_mode) || isReadOnly(r.st)) return failWith(DosError::AccessDenied);
    } else {
        std::string dosName;
        if (!normaliseNewName(r.name, &dosName)) return failWith(DosError::PathNotFound);
    }
    int flags = O_RDWR | O_CREAT | (exclusive ? O_EXCL : 0);
    OwnChange change = beginOwnChange(r.hostParent, walkedParent(r), r.parentDir, ChangeOf::Files);
    int fd = openHost(r, flags, static_cast<mode_t>(hostMode & 07777));
    if (fd < 0) return lastFailure();
    endOwnChange(change, {}, r.hostName);
    if (created) {
        created->path = std::string(path);
        created->drive = r.drive;
        created->directory.assign(r.components.begin(), r.components.end() - 1);
        created->hostDir = r.hostParent;
        created->hostName = r.hostName;
        created->dir = r.parentDir;
    }
    // O_EXCL made it new: no other opener can hold it.
    if (exclusive) return adopt(fd, r.drive, ShareLock::None);
    // The share lock before the old content goes: a file another opener holds exclusively stays whole.
    const Result<int> handle = adopt(fd, r.drive, ShareLock::Shared);
    if (handle.failed()) return handle;
    if (::ftruncate(fd, 0) != 0) {
        int err = errno;
        (void)closeFile(handle.value());  // the truncation's error is the one to tell
        return Status{failFromErrno(err, r.drive, IoKind::Write)};
    }
    // A file made again has no special attributes: hidden and system go with the old content.
    ::fremovexattr(fd, "user.DOSATTRIB");
    return handle;
}

}  // namespace

Result<int> create(std::string_view path, bool exclusive, uint32_t hostMode, CreatedFile* created) {
    Resolved r;
    if (resolvePath(path, ResolveMode::MayBeNew, &r) != DosError::None) return lastFailure();
    return createResolved(r, path, exclusive, hostMode, created);
}

Result<int> openFile(std::string_view path, OpenMode mode, OpenedFile* opened) {
    Resolved r;
    // A file read from needs no look before its open when the directory listing showed a plain file: the
    // descriptor is checked below anyway, and what it says replaces the look.
    const bool reading = mode == OpenMode::Read || mode == OpenMode::ReadExclusive;
    if (resolvePath(path, reading ? ResolveMode::Named : ResolveMode::Existing, &r) != DosError::None)
        return lastFailure();
    if (r.name.empty()) return failWith(DosError::AccessDenied);
    if (reading && r.entryType != DT_REG) {
        // A link, or a type the listing did not tell: looked at first, so that no device is ever opened.
        const HostAt at = hostAt(r);
        if (statReached(at.dir, at.name, &r.st) != 0) return failWith(DosError::FileNotFound);
    }
    // Only regular files: a pipe or a device would block or never end.
    if ((!reading || r.entryType != DT_REG) && !S_ISREG(r.st.st_mode)) return failWith(DosError::AccessDenied);
    int flags = O_RDONLY;
    if (mode == OpenMode::Write) flags = O_WRONLY;
    if (mode == OpenMode::ReadWrite) flags = O_RDWR;
    if (flags != O_RDONLY && isReadOnly(r.st)) return failWith(DosError::AccessDenied);
    // Checked again on the descriptor: the name may have become a pipe since it was looked at.
    int fd = openHost(r, flags | O_NONBLOCK);
    if (fd < 0) return lastFailure();
    struct stat st;
    // A descriptor only read from keeps O_NONBLOCK: it changes nothing for a plain file.
    const bool plain = flags == O_RDONLY ? hostfile::isPlain(fd, &st) : hostfile::keepIfPlain(fd, &st);
    if (!plain) {
        hostIo().close(fd);
        return failWith(DosError::AccessDenied);
    }
    const Result<int> handle =
        adopt(fd, r.drive, mode == OpenMode::ReadExclusive ? ShareLock::Exclusive : ShareLock::Shared);
    if (handle.ok() && opened) {
        opened->hostName = r.hostName;
        opened->status = statusOf(st);
    }
    return handle;
}

Status resolveDestination(std::string_view path, Destination* out, std::string_view exactHost) {
    out->exactHost.assign(exactHost);
    if (!exactHost.empty()) return Status{resolveHostLeaf(path, exactHost, &out->place)};
    return Status{resolvePath(path, ResolveMode::MayBeNew, &out->place)};
}

bool reachedByAlias(const Destination& destination) {
    const Resolved& r = destination.place;
    return destination.exactHost.empty() && r.exists && !r.name.empty() && !likeNames(r.name, r.hostName);
}

namespace {

// The directory a destination was resolved in, held open where the walk did not hold it (a drive's root):
// a file made there is named and removed in that directory even when it is renamed away meanwhile. Null
// when it is no longer the directory the walk saw.
DirectoryRef holdParent(const Resolved& d) {
    struct stat st;
    DirectoryRef dir = openHostDirectory(d.hostParent, &st);
    if (dir && d.parentKnown && (st.st_dev != d.parentSt.st_dev || st.st_ino != d.parentSt.st_ino)) return nullptr;
    return dir;
}

}  // namespace

Result<int> createNewFileBeside(const Destination& destination, std::string_view name, std::string_view path,
                                uint32_t hostMode, CreatedFile* created) {
    const Resolved& d = destination.place;
    if (d.name.empty() || d.components.empty()) return failWith(DosError::AccessDenied);
    Resolved r;
    r.drive = d.drive;
    r.hostParent = d.hostParent;
    r.parentDir = d.parentDir ? d.parentDir : holdParent(d);
    r.parentKnown = d.parentKnown;
    r.parentSt = d.parentSt;
    r.components.reserve(d.components.size());
    r.components.assign(d.components.begin(), d.components.end() - 1);
    const std::string upper = sjis::upperAscii(name);
    auto table = namesOf(r.hostParent, r.parentKnown ? &r.parentSt : nullptr);
    if (!table) {
        failFromErrno(errno, r.drive, IoKind::Other);
        return lastFailure();
    }
    if (const NameEntry* entry = table->find(upper)) {
        // Taken, perhaps by a host name in other letter case: never made anew.
        r.components.emplace_back(entry->dos());
        r.name = entry->dos();
        r.exists = true;
        return createResolved(r, path, true, hostMode, created);
    }
    table.reset();
    r.components.push_back(upper);
    if (fullDosLength(r.components) >= PathBytes) return failWith(DosError::PathNotFound);
    r.name = upper;
    r.hostName = sjis::toUtf8(upper);
    r.host = joinHost(r.hostParent, r.hostName);
    return createResolved(r, path, true, hostMode, created);
}
namespace {

// What a host file system without files that have no name answers (EISDIR from a kernel without them).
bool refusesUnnamed(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

}  // namespace

Result<int> createUnnamedBeside(const Destination& destination, uint32_t hostMode, CreatedFile* created) {
    const Resolved& d = destination.place;
    if (d.name.empty() || d.components.empty()) return failWith(DosError::AccessDenied);
    const DirectoryRef held = d.parentDir ? d.parentDir : holdParent(d);
    const int dir = held ? held->fd : AT_FDCWD;
    const char* where = held ? "." : d.hostParent.c_str();
    int fd;
    do fd = hostIo().open(dir, where, O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(hostMode & 07777));
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (refusesUnnamed(errno)) return failWith(DosError::InvalidFunction);
        failFromErrno(errno, d.drive, IoKind::Write);
        return lastFailure();
    }
    // No entry, so no one else can open it: no share lock.
    const Result<int> handle = adopt(fd, d.drive, ShareLock::None);
    if (handle.failed() || !created) return handle;
    created->path.clear();
    created->drive = d.drive;
    created->directory.assign(d.components.begin(), d.components.end() - 1);
    created->hostDir = d.hostParent;
    created->hostName.clear();
    created->dir = held;
    return handle;
}

namespace {

// The link itself, with its result as nameUnnamed gives it.
Status linkUnnamed(int fd, int dir, const char* name, int drive) {
    int linked;
    do linked = hostIo().linkUnnamed(fd, dir, name);
    while (linked != 0 && errno == EINTR);
    if (linked == 0) return {};
    if (errno == EEXIST) return failWith(DosError::FileExists);
    if (errno == ENOENT) return failWith(DosError::InvalidFunction);  // no way to name it (no /proc)
    failFromErrno(errno, drive, IoKind::Write);
    return lastFailure();
}

}  // namespace

Status nameUnnamed(int handle, CreatedFile* made, const Destination& to, std::string_view toPath,
                   std::string_view like) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot || !made) return failWith(DosError::InvalidHandle);
    const Resolved& d = to.place;
    if (d.name.empty() || d.components.empty()) return failWith(DosError::AccessDenied);
    std::string dosName;
    // The directory as the layer last saw it (its own changes included): its table tells whether the name
    // is free, in any letter case, and the link goes into it as it is held open.
    struct stat dirSt;
    std::shared_ptr<const NameTable> table;
    if (made->dir && made->hostDir == d.hostParent && ::fstat(made->dir->fd, &dirSt) == 0)
        table = cachedNames(made->hostDir, dirSt);
    const bool exact = !to.exactHost.empty();
    if (table) {
        if (exact ? table->entries.count(to.exactHost) != 0 : table->find(d.name) != nullptr)
            return failWith(DosError::FileExists);
        table.reset();  // the link's own change updates the cached table in place, not a copy of it
        if (!exact && !normaliseNewName(d.name, &dosName)) return failWith(DosError::AccessDenied);
        std::string hostName = exact                    ? to.exactHost
                               : likeNames(d.name, like) ? std::string(like)
                                                         : sjis::toUtf8(d.name);
        OwnChange change = beginOwnChange(made->hostDir, &dirSt, made->dir, ChangeOf::Files);
        if (const Status linked = linkUnnamed(slot->fd, made->dir->fd, hostName.c_str(), d.drive); linked.failed())
            return linked;
        endOwnChange(change, {}, hostName);
        made->path.assign(toPath);
        made->hostName = std::move(hostName);
        return {};
    }
    // Changed by someone else meanwhile, so not as the step saw it either: looked up afresh.
    forgetStepStats();
    Resolved b;
    if ((exact ? resolveHostLeaf(toPath, to.exactHost, &b) : resolvePath(toPath, ResolveMode::MayBeNew, &b)) !=
        DosError::None)
        return lastFailure();
    if (b.name.empty()) return failWith(DosError::AccessDenied);
    if (b.exists) return failWith(DosError::FileExists);
    if (!exact && !normaliseNewName(b.name, &dosName)) return failWith(DosError::AccessDenied);
    if (!exact) takeLikeName(b, like);
    OwnChange change = beginOwnChange(b.hostParent, walkedParent(b), b.parentDir, ChangeOf::Files);
    const HostAt target = hostAt(b);
    if (const Status linked = linkUnnamed(slot->fd, target.dir, target.name, b.drive); linked.failed()) return linked;
    endOwnChange(change, {}, b.hostName);
    made->path.assign(toPath);
    made->drive = b.drive;
    made->directory.assign(b.components.begin(), b.components.end() - 1);
    made->hostDir = b.hostParent;
    made->hostName = b.hostName;
    made->dir = b.parentDir;
    return {};
}

Result<int64_t> read(int handle, void* buffer, size_t count) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = hostIo().read(slot->fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failFromErrno(errno, slot->drive, IoKind::Read);
            return lastFailure();
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return Result<int64_t>(static_cast<int64_t>(done));
}

Result<int64_t> write(int handle, const void* buffer, size_t count) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    if (count == 0) {
        off_t here = ::lseek(slot->fd, 0, SEEK_CUR);
        if (here < 0 || ::ftruncate(slot->fd, here) != 0) {
            failFromErrno(errno, slot->drive, IoKind::Write);
            return lastFailure();
        }
        return Result<int64_t>(0);
    }
    const auto* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = hostIo().write(slot->fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (diskFull(errno)) break;  // a short count
            failFromErrno(errno, slot->drive, IoKind::Write);
            return lastFailure();
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return Result<int64_t>(static_cast<int64_t>(done));
}

int64_t copyBlock(int from, int to, size_t count) {
    OpenFileSlot* in = slotOf(from);
    OpenFileSlot* out = slotOf(to);
    if (!in || !out) {
        setLastError(DosError::InvalidHandle);
        return -1;
    }
    if (!hostIo().copyRange) return CopyBlockUnavailable;
    size_t done = 0;
    while (done < count) {
        ssize_t n = hostIo().copyRange(in->fd, out->fd, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done == 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS))
                return CopyBlockUnavailable;
            if (diskFull(errno)) break;  // a short count
            // The host does not tell which of the two failed: taken as the write.
            failFromErrno(errno, out->drive, IoKind::Write);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

Status closeFile(int handle) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    int fd = slot->fd;
    int drive = slot->drive;
    *slot = OpenFileSlot{};
    // The descriptor is gone after close even when it reports an error; never retry it.
    if (hostIo().close(fd) != 0 && errno != EINTR) {
        failFromErrno(errno, drive, IoKind::Write);
        return lastFailure();
    }
    return {};
}

Status commitFile(int handle) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    int r;
    do r = hostIo().fsync(slot->fd);
    while (r != 0 && errno == EINTR);
    if (r != 0 && errno != EINVAL && errno != EROFS) {
        failFromErrno(errno, slot->drive, IoKind::Write);
        return lastFailure();
    }
    return {};
}

void startWriting(int handle, int64_t offset, int64_t count) {
    if (OpenFileSlot* slot = slotOf(handle)) ::sync_file_range(slot->fd, offset, count, SYNC_FILE_RANGE_WRITE);
}

namespace {

// The directory `path` opened and handed to `flush` (syncfs for its file system, fsync for itself).
Status commitThrough(std::string_view path, int (*flush)(int fd)) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) return lastFailure();
    if (!S_ISDIR(r.st.st_mode)) return failWith(DosError::PathNotFound);
    const int fd = ::open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failFromErrno(errno, r.drive, IoKind::Other);
        return lastFailure();
    }
    int done;
    do done = flush(fd);
    while (done != 0 && errno == EINTR);
    const int err = errno;
    ::close(fd);
    if (done != 0) {
        failFromErrno(err, r.drive, IoKind::Write);
        return lastFailure();
    }
    return {};
}

}  // namespace

Status commitVolume(std::string_view path) { return commitThrough(path, hostIo().syncfs); }
// The directory, and the one holding its name: a destination made by the same move is reached by it.
Status commitDirectory(std::string_view path) {
    return commitThrough(path, [](int fd) {
        if (hostIo().fsync(fd) != 0) return -1;
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) return 0;  // nothing above it to reach (or no right to): the directory itself is
        const int done = hostIo().fsync(parent);
        const int err = errno;
        ::close(parent);
        errno = err;
        return done;
    });
}

Status copyHostMode(const FileStatus& from, int to) {
    OpenFileSlot* b = slotOf(to);
    if (!b) return failWith(DosError::InvalidHandle);
    if (hostIo().fchmod(b->fd, (from.hostMode & 0777) | S_IWUSR) != 0) {
        failFromErrno(errno, b->drive, IoKind::Write);
        return lastFailure();
    }
    return {};
}

Status dataExtent(int handle, int64_t from, int64_t* start, int64_t* end) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    struct stat st;
    if (::fstat(slot->fd, &st) != 0) {
        failFromErrno(errno, slot->drive, IoKind::Read);
        return lastFailure();
    }
    const int64_t size = st.st_size;
    off_t data = ::lseek(slot->fd, from, SEEK_DATA);
    off_t hole = data < 0 ? -1 : ::lseek(slot->fd, data, SEEK_HOLE);
    if (data < 0 && errno == ENXIO) {
        *start = *end = size;  // nothing but a hole from here
    } else if (data < 0 || hole < 0) {
        *start = from;  // the host cannot tell: all of it is data
        *end = size;
    } else {
        *start = data;
        *end = hole;
    }
    if (::lseek(slot->fd, *start, SEEK_SET) < 0) {
        failFromErrno(errno, slot->drive, IoKind::Read);
        return lastFailure();
    }
    return {};
}

Result<int64_t> seek(int handle, int64_t offset, SeekFrom from) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(slot->fd, static_cast<off_t>(offset), whence);
    if (pos < 0) return failWith(DosError::InvalidFunction);
    return Result<int64_t>(pos);
}

Status getStamp(int handle, DosStamp* stamp) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    struct stat st;
    if (::fstat(slot->fd, &st) != 0) return failWith(DosError::AccessDenied);
    *stamp = stampFromHost(st.st_mtime);
    return {};
}

Status setStamp(int handle, DosStamp stamp) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    time_t t;
    if (!hostFromStamp(stamp, &t)) return failWith(DosError::InvalidData);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = t;
    times[1].tv_nsec = 0;
    if (hostIo().futimens(slot->fd, times) != 0) {
        failFromErrno(errno, slot->drive, IoKind::Write);
        return lastFailure();
    }
    return {};
}

Status setHostTime(int handle, const FileStatus& from) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(from.hostSeconds);
    times[1].tv_nsec = from.hostNanoseconds;
    if (hostIo().futimens(slot->fd, times) != 0) {
        failFromErrno(errno, slot->drive, IoKind::Write);
        return lastFailure();
    }
    return {};
}

Status deleteFile(std::string_view path) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) return lastFailure();
    if (r.name.empty() || S_ISDIR(r.st.st_mode) || isReadOnly(r.st)) return failWith(DosError::AccessDenied);
    OwnChange change = beginOwnChange(r.hostParent, walkedParent(r), r.parentDir, ChangeOf::Files);
    const HostAt at = hostAt(r);
    if (hostIo().unlink(at.dir, at.name) != 0) {
        failFromErrno(errno, r.drive, IoKind::Write);
        return lastFailure();
    }
    endOwnChange(change, r.hostName, {});
    return {};
}

Status deleteUnchanged(std::string_view path, const HostId& id, int64_t size, int64_t modified) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) return lastFailure();
    if (r.name.empty() || S_ISDIR(r.st.st_mode) || isReadOnly(r.st)) return failWith(DosError::AccessDenied);
    OwnChange change = beginOwnChange(r.hostParent, walkedParent(r), r.parentDir, ChangeOf::Files);
    const HostAt at = hostAt(r);
    // Through the directory held open, so the name aside is beside the file whatever the path does.
    const DirectoryRef held = r.parentDir ? r.parentDir : openHostDirectory(r.hostParent, &r.parentSt);
    const int dir = held ? held->fd : at.dir;
    const std::string prefix = held ? std::string() : r.hostParent + "/";
    const std::string own = held ? r.hostName : at.name;
    std::string aside;
    for (unsigned n = 1;; ++n) {
        if (n > 99999) return failWith(DosError::AccessDenied);
        aside = prefix + "TMP" + std::to_string(n) + ".$$$";
        if (hostIo().renameNoReplace(dir, own.c_str(), dir, aside.c_str()) == 0) break;
        if (errno != EEXIST) {
            failFromErrno(errno, r.drive, IoKind::Write);
            endOwnChange(change, {}, {});
            return lastFailure();
        }
    }
    struct stat st;
    int64_t birth = 0;
    const bool same = statWithBirth(dir, aside.c_str(), AT_SYMLINK_NOFOLLOW, &st, &birth) == 0 &&
                      hostIdOf(st, birth, r.hostName) == id &&
                      (size < 0 || (st.st_size == size && modifiedNanoseconds(st) == modified));
    if (same && hostIo().unlink(dir, aside.c_str()) == 0) {
        endOwnChange(change, r.hostName, {});
        return {};
    }
    const int err = same ? errno : 0;
    // Back under its name, tried again after a passing failure. Where another file took the name meanwhile,
    // under the name with a number added: never lost, and never left under a temporary name.
    std::string now = aside;  // where the file ends up
    for (int i = 0; i < 4 && now == aside; ++i)
        if (hostIo().renameNoReplace(dir, aside.c_str(), dir, own.c_str()) == 0) now = own;
    for (unsigned n = 1; now == aside && errno == EEXIST && n < 100; ++n) {
        const std::string numbered = own + "." + std::to_string(n);
        if (hostIo().renameNoReplace(dir, aside.c_str(), dir, numbered.c_str()) == 0) now = numbered;
    }
    if (now == own) endOwnChange(change, {}, {});
    else endOwnChange(change, r.hostName, now.substr(prefix.size()));
    if (err) {
        failFromErrno(err, r.drive, IoKind::Write);
        return lastFailure();
    }
    return failWith(DosError::AccessDenied);
}

Status rename(std::string_view from, std::string_view to) {
    Resolved a, b;
    if (resolvePath(from, ResolveMode::Existing, &a) != DosError::None) return lastFailure();
    if (resolvePath(to, ResolveMode::MayBeNew, &b) != DosError::None) return lastFailure();
    if (a.name.empty() || b.name.empty()) return failWith(DosError::AccessDenied);
    if (a.drive != b.drive) return failWith(DosError::NotSameDevice);
    if (b.exists) {
        // Another name of the same entry (other letter case): nothing to do.
        if (b.st.st_dev == a.st.st_dev && b.st.st_ino == a.st.st_ino && b.host == a.host) return {};
        return failWith(DosError::AccessDenied);
    }
    std::string dosName;
    if (!normaliseNewName(b.name, &dosName)) return failWith(DosError::AccessDenied);
    // DOS renames a directory only within its parent.
    if (S_ISDIR(a.st.st_mode) && a.hostParent != b.hostParent) return failWith(DosError::AccessDenied);
    OwnChange fromChange = beginOwnChange(a.hostParent, walkedParent(a), a.parentDir);
    OwnChange toChange =
        b.hostParent == a.hostParent ? fromChange : beginOwnChange(b.hostParent, walkedParent(b), b.parentDir);
    const HostAt source = hostAt(a), target = hostAt(b);
    if (hostIo().renameNoReplace(source.dir, source.name, target.dir, target.name) != 0) {
        if (errno == EEXIST) return failWith(DosError::AccessDenied);
        failFromErrno(errno, a.drive, IoKind::Write);
        return lastFailure();
    }
    endRename(fromChange, toChange, a.hostName, b.hostName);
    return {};
}

namespace {

// replaceFile once both names are resolved; `a` is a file.
// `exact`: `b` is a host name resolved by resolveHostLeaf, taken as it is.
Status replaceResolved(const Resolved& a, Resolved& b, std::string_view like, bool replace, bool exact = false) {
    if (b.name.empty()) return failWith(DosError::AccessDenied);
    if (a.drive != b.drive) return failWith(DosError::NotSameDevice);
    if (b.exists && !replace) return failWith(DosError::FileExists);
    if (b.exists && (S_ISDIR(b.st.st_mode) || isReadOnly(b.st))) return failWith(DosError::AccessDenied);
    std::string dosName;
    if (!exact && !b.exists && !normaliseNewName(b.name, &dosName)) return failWith(DosError::AccessDenied);
    if (!exact && !b.exists) takeLikeName(b, like);
    OwnChange fromChange = beginOwnChange(a.hostParent, walkedParent(a), a.parentDir, ChangeOf::Files);
    OwnChange toChange =
        b.hostParent == a.hostParent ? fromChange
                                     : beginOwnChange(b.hostParent, walkedParent(b), b.parentDir, ChangeOf::Files);
    auto move = replace ? hostIo().rename : hostIo().renameNoReplace;
    const HostAt source = hostAt(a), target = hostAt(b);
    if (move(source.dir, source.name, target.dir, target.name) != 0) {
        failFromErrno(errno, a.drive, IoKind::Write);
        return lastFailure();
    }
    endRename(fromChange, toChange, a.hostName, b.hostName);
    return {};
}

}  // namespace

Status replace(std::string_view from, std::string_view to, std::string_view like, bool replace) {
    Resolved a, b;
    if (resolvePath(from, ResolveMode::Existing, &a) != DosError::None) return lastFailure();
    if (resolvePath(to, ResolveMode::MayBeNew, &b) != DosError::None) return lastFailure();
    if (a.name.empty() || S_ISDIR(a.st.st_mode)) return failWith(DosError::AccessDenied);
    return replaceResolved(a, b, like, replace);
}

namespace {

// replaceCreated with the DOS components `to` names.
Status replaceCreatedIn(const CreatedFile& from, std::string_view to, int drive,
                        const std::vector<std::string>& components, std::string_view like, bool replace,
                        const std::string& exactHost = {}) {
    const bool exact = !exactHost.empty();
    auto byNames = [&]() -> Status {
        if (!exact) return hostdrive::replace(from.path, to, like, replace);
        Resolved a, b;
        if (resolvePath(from.path, ResolveMode::Existing, &a) != DosError::None) return lastFailure();
        if (resolveHostLeaf(to, exactHost, &b) != DosError::None) return lastFailure();
        if (a.name.empty() || S_ISDIR(a.st.st_mode)) return failWith(DosError::AccessDenied);
        return replaceResolved(a, b, {}, replace, true);
    };
    if (!from.dir || components.empty() || drive != from.drive || components.size() != from.directory.size() + 1 ||
        !std::equal(from.directory.begin(), from.directory.end(), components.begin()))
        return byNames();
    // The directory as the layer last saw it (its own changes included): its table still tells what it
    // holds. Anything else changed it meanwhile: looked up afresh by names.
    struct stat dirSt;
    if (::fstat(from.dir->fd, &dirSt) != 0) return byNames();
    auto table = cachedNames(from.hostDir, dirSt);
    if (!table) return byNames();
    if (fullDosLength(components) >= PathBytes) return failWith(DosError::PathNotFound);

    Resolved a, b;
    a.drive = b.drive = from.drive;
    a.hostParent = b.hostParent = from.hostDir;
    a.parentDir = b.parentDir = from.dir;
    a.parentKnown = b.parentKnown = true;
    a.parentSt = b.parentSt = dirSt;
    a.hostName = from.hostName;
    a.host = joinHost(from.hostDir, a.hostName);
    a.exists = true;
    const std::string& name = components.back();
    const NameEntry* entry = nullptr;
    if (exact) {
        auto it = table->entries.find(exactHost);
        if (it != table->entries.end()) entry = &it->second;
    } else {
        entry = table->find(name);
    }
    if (entry) {
        b.name = entry->dos();
        b.hostName = entry->host();
        b.host = joinHost(from.hostDir, b.hostName);
        const HostAt at = hostAt(b);
        b.exists = statReached(at.dir, at.name, &b.st) == 0;
    } else {
        b.name = name;
        b.hostName = exact ? exactHost : sjis::toUtf8(name);
        b.host = joinHost(from.hostDir, b.hostName);
        // Not in the table under this DOS name, but a file of this host name that shows under an alias: taken.
        if (!exact && table->entries.count(b.hostName)) return failWith(DosError::AccessDenied);
    }
    table.reset();  // the rename's own change then updates the cached table in place, not a copy of it
    return replaceResolved(a, b, like, replace, exact);
}

}  // namespace

Status replaceCreated(const CreatedFile& from, std::string_view to, std::string_view like, bool replace) {
    DosPath target;
    if (parseDosPath(to, &target) != DosError::None) return hostdrive::replace(from.path, to, like, replace);
    return replaceCreatedIn(from, to, target.drive, target.components, like, replace);
}

Status replaceCreated(const CreatedFile& from, const Destination& to, std::string_view toPath, std::string_view like,
                      bool replace) {
    return replaceCreatedIn(from, toPath, to.place.drive, to.place.components, like, replace, to.exactHost);
}

Status deleteCreated(const CreatedFile& file) {
    const std::string host = joinHost(file.hostDir, file.hostName);
    const int dir = file.dir ? file.dir->fd : AT_FDCWD;
    const char* name = file.dir ? file.hostName.c_str() : host.c_str();
    OwnChange change = beginOwnChange(file.hostDir, nullptr, file.dir, ChangeOf::Files);
    if (hostIo().unlink(dir, name) != 0) {
        const int err = errno;
        struct stat st;
        if (err != ENOENT && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            failFromErrno(err, file.drive, IoKind::Write);
            return lastFailure();
        }
    }
    endOwnChange(change, file.hostName, {});
    return {};
}

namespace {

// Mount id and identity of what a host path reaches; false when it reaches nothing.
bool reachedIdentity(const std::string& host, EntryIdentity* out) {
#ifdef STATX_MNT_ID
    struct statx sx;
    if (::statx(AT_FDCWD, host.c_str(), 0, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) == 0) {
        out->directory = S_ISDIR(sx.stx_mode);
        out->device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
        out->inode = sx.stx_ino;
        out->mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : out->device;
        return true;
    }
    if (errno != ENOSYS) return false;
#endif
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return false;
    out->directory = S_ISDIR(st.st_mode);
    out->device = st.st_dev;
    out->inode = st.st_ino;
    out->mount = st.st_dev;
    return true;
}

}  // namespace

Status entryIdentity(std::string_view path, EntryIdentity* identity) {
    Resolved r;
    // The entry is looked at below, once: the walk need not look at it too.
    if (resolvePath(path, ResolveMode::Named, &r) != DosError::None) return lastFailure();
    EntryIdentity id;
#ifdef STATX_MNT_ID
    // The entry itself in one call; only a link needs a second one for what it reaches.
    struct statx sx;
    const HostAt at = hostAt(r);
    if (::statx(at.dir, at.name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) == 0 &&
        !S_ISLNK(sx.stx_mode)) {
        id.directory = S_ISDIR(sx.stx_mode);
        id.device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
        id.inode = sx.stx_ino;
        id.mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : id.device;
        id.reachable = true;
        *identity = id;
        return {};
    }
#endif
    struct stat own;
    if (::lstat(r.host.c_str(), &own) != 0) return failWith(DosError::FileNotFound);
    id.link = S_ISLNK(own.st_mode);
    id.reachable = reachedIdentity(r.host, &id);
    if (!id.reachable) {
        if (!id.link) return failWith(DosError::FileNotFound);
        id.device = own.st_dev;
        id.inode = own.st_ino;
        id.mount = own.st_dev;
    }
    *identity = id;
    return {};
}

Status deleteLink(std::string_view path) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) return lastFailure();
    struct stat own;
    const HostAt at = hostAt(r);
    if (r.name.empty() || ::fstatat(at.dir, at.name, &own, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(own.st_mode))
        return failWith(DosError::AccessDenied);
    OwnChange change = beginOwnChange(r.hostParent, walkedParent(r), r.parentDir);
    if (hostIo().unlink(at.dir, at.name) != 0) {
        failFromErrno(errno, r.drive, IoKind::Write);
        return lastFailure();
    }
    endOwnChange(change, r.hostName, {});
    return {};
}

std::string hostNameOf(std::string_view path) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) return {};
    return r.hostName;
}

Status listedIdentity(std::string_view path, HostId* id, int64_t* size, int64_t* modified) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Named, &r) != DosError::None) return lastFailure();
    if (r.name.empty()) return failWith(DosError::AccessDenied);
    // As the listing looks: what the name reaches, else the entry itself (a link to nothing).
    struct stat st;
    int64_t birth = 0;
    const HostAt at = hostAt(r);
    if (statReached(at.dir, at.name, &st, &birth) != 0) return failWith(DosError::FileNotFound);
    *id = hostIdOf(st, birth, r.hostName);
    if (size) *size = st.st_size;
    if (modified) *modified = modifiedNanoseconds(st);
    return {};
}

std::vector<std::string> namesByInode(std::string_view path) {
    std::vector<std::string> names;
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None || !S_ISDIR(r.st.st_mode)) return names;
    const auto table = namesOf(r.host, &r.st);
    if (!table) return names;
    DIR* dir = hostIo().opendir(r.host.c_str());
    if (!dir) return names;
    std::vector<std::pair<ino_t, const NameEntry*>> found;
    found.reserve(table->entries.size());
    while (const struct dirent* d = ::readdir(dir)) {
        auto it = table->entries.find(d->d_name);
        if (it != table->entries.end()) found.emplace_back(d->d_ino, &it->second);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    names.reserve(found.size());
    for (const auto& [inode, entry] : found) names.emplace_back(entry->dos());
    return names;
}

Status getAttributes(std::string_view path, uint8_t* attributes) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) return lastFailure();
    if (r.name.empty()) return failWith(DosError::AccessDenied);
    *attributes = attributesOf(r.host, r.st, r.hostName);
    return {};
}

Status setAttributes(std::string_view path, uint8_t attributes) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) return lastFailure();
    if (r.name.empty()) return failWith(DosError::AccessDenied);
    if (storeAttributes(r.host, r.st, r.hostName, attributes) != 0) {
        failFromErrno(errno == ENOTSUP ? EACCES : errno, r.drive, IoKind::Write);
        return lastFailure();
    }
    return {};
}

Status handleIdentity(int handle, std::string_view hostName, HostId* id) {
    OpenFileSlot* slot = slotOf(handle);
    if (!slot) return failWith(DosError::InvalidHandle);
    struct stat st;
    int64_t birth = 0;
    if (statWithBirth(slot->fd, "", AT_EMPTY_PATH, &st, &birth) != 0) {
        failFromErrno(errno, slot->drive, IoKind::Read);
        return lastFailure();
    }
    *id = hostIdOf(st, birth, hostName);
    return {};
}

int openHandles() {
    int n = 0;
    for (const OpenFileSlot& s : g_slots) n += s.used;
    return n;
}

}  // namespace kob::dos::hostdrive
