// A drive that is a host directory: its table of operations, and its directory and drive calls (its file
// calls are in hostfiles.cpp, its searches in hostsearch.cpp, its path walk in path.cpp).
#include "platform/dos/hostdrive.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/hostio.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace kob::dos {

namespace hostdrive {

namespace {

// True when `inner` is `outer` or lies below it.
bool startsWith(const std::vector<std::string>& inner, const std::vector<std::string>& outer) {
    // Keeps the loop inside `inner`. Whole components are compared, so {ABC} is not below {AB},
    // while every path is below an empty `outer`.
    if (inner.size() < outer.size()) return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i]) return false;
    return true;
}

}  // namespace

// Walks to the parent, refuses a taken or unfit name, then makes the entry. The mkdir stands
// between beginOwnChange and endOwnChange, so that the change is known as the layer's own; a
// failed mkdir never reaches endOwnChange.
Status makeDirectory(std::string_view path) {
    Resolved r;
    if (resolvePath(path, ResolveMode::MayBeNew, &r) != DosError::None) return lastFailure();
    // A path that ends in no name gets the same answer as a name already taken, be it by a file or
    // a directory.
    if (r.name.empty() || r.exists) return failWith(DosError::AccessDenied);
    std::string dosName;
    // Serves as a check only: the entry is made under r.hostName.
    if (!normaliseNewName(r.name, &dosName)) return failWith(DosError::PathNotFound);
    OwnChange change = beginOwnChange(r.hostParent);
    if (hostIo().mkdir(r.host.c_str(), 0777) != 0) {
        // Someone else can take the name between the walk and the mkdir; the answer is then the
        // one r.exists gives above.
        if (errno == EEXIST) return failWith(DosError::AccessDenied);
        failFromErrno(errno, r.drive, IoKind::Write);
        return lastFailure();
    }
    // No old name and a new one: an entry was added. removeDirectory passes the two the other way
    // round.
    endOwnChange(change, {}, r.hostName);
    return {};
}

// Makes a directory under exactly this host name and tells the DOS name it shows under. Unlike
// makeDirectory, it succeeds when the directory is already there.
Status makeHostDirectory(std::string_view parent, std::string_view hostName, std::string* dosName) {
    std::string text(parent);
    // C:\DOS becomes C:\DOS\*, but C: becomes C:* with no separator, since C:\* would mean the
    // root instead of the drive's current directory.
    if (text.empty() || (text.back() != '\\' && text.back() != '/' && text.back() != ':')) text += '\\';
    text += '*';  // stands for the entry; only the directory part is walked
    Resolved r;
    if (resolveHostLeaf(text, hostName, &r) != DosError::None) return lastFailure();
    if (r.exists) {
        if (!S_ISDIR(r.st.st_mode)) return failWith(DosError::AccessDenied);
        *dosName = r.name;
        return {};
    }
    OwnChange change = beginOwnChange(r.hostParent);
    if (hostIo().mkdir(r.host.c_str(), 0777) != 0) {
        failFromErrno(errno, r.drive, IoKind::Write);
        return lastFailure();
    }
    endOwnChange(change, {}, r.hostName);
    // The DOS name can differ from the host name and is known from the parent's table, so it is
    // looked up there once the change has been ended.
    auto table = namesOf(r.hostParent);
    if (!table) return failWith(DosError::PathNotFound);
    auto it = table->entries.find(r.hostName);
    // The directory was made but is not in the table, for instance because someone removed it
    // again: the call fails, and dosName stays unset.
    if (it == table->entries.end()) return failWith(DosError::PathNotFound);
    *dosName = it->second.dos();
    return {};
}

// The host's rmdir refuses a directory that still has entries, so nothing is listed beforehand and
// no file can slip in between a look and the removal.
Status removeDirectory(std::string_view path) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) return lastFailure();
    if (r.name.empty() || !S_ISDIR(r.st.st_mode)) return failWith(DosError::AccessDenied);
    // With {A, B} as the drive's current directory, {A} and {A, B} are refused, while {A, C} goes
    // on to rmdir.
    if (startsWith(driveDirectory(r.drive), r.components)) return failWith(DosError::RemoveCurrentDirectory);
    OwnChange change = beginOwnChange(r.hostParent);
    if (hostIo().rmdir(r.host.c_str()) != 0) {
        // Hosts may report a directory with entries as either ENOTEMPTY or EEXIST; EBUSY is one in
        // use, such as a mount point.
        if (errno == ENOTEMPTY || errno == EEXIST || errno == EBUSY) return failWith(DosError::AccessDenied);
        failFromErrno(errno, r.drive, IoKind::Write);
        return lastFailure();
    }
    endOwnChange(change, r.hostName, {});
    return {};
}

bool ready(int drive) {
    struct stat st;
    return ::stat(driveRoot(drive).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// On false, bytes is left unwritten.
bool freeBytes(int drive, uint64_t* bytes) {
    if (!checkDriveReady(drive)) return false;
    struct statvfs vfs;
    if (hostIo().statvfs(driveRoot(drive).c_str(), &vfs) != 0) {
        failFromErrno(errno, drive, IoKind::Other);
        return false;
    }
    // f_bavail counts in units of f_frsize; f_bsize stands in when that is 0. 1000 blocks of 4096
    // give 4096000 bytes. With both 0 the result is 0, and the division below is never reached.
    unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    unsigned long long blocks = vfs.f_bavail;
    // Saturate rather than wrap on an absurd report.
    *bytes = unit && blocks > UINT64_MAX / unit ? UINT64_MAX : blocks * unit;
    return true;
}

// A host directory is write-protected when its file system is mounted read-only.
bool writeProtected(const Resolved& place) {
    // An existing directory is asked about itself, as another file system may be mounted on it; a
    // file or a new name goes by its parent.
    const std::string& directory = place.exists && S_ISDIR(place.st.st_mode) ? place.host : place.hostParent;
    struct statvfs vfs {};
    // A failed statvfs counts as not protected.
    return hostIo().statvfs(directory.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

}  // namespace hostdrive

// Designated initialisers must follow the order in which DriveOps declares its fields, so a new
// entry goes in at its field's place. replaceCreated appears twice because it is overloaded: the
// type of each field picks the version taking a path or the one taking a Destination.
const DriveOps hostDriveOps = {
    .resolve = hostdrive::walkComponents,
    .resolveHostLeaf = hostdrive::resolveLeaf,
    .findFirst = hostdrive::findFirst,
    .findNext = hostdrive::findNext,
    .findClose = hostdrive::findClose,
    .open = hostdrive::openFile,
    .create = hostdrive::create,
    .resolveDestination = hostdrive::resolveDestination,
    .reachedByAlias = hostdrive::reachedByAlias,
    .createNewFileBeside = hostdrive::createNewFileBeside,
    .createUnnamedBeside = hostdrive::createUnnamedBeside,
    .nameUnnamed = hostdrive::nameUnnamed,
    .read = hostdrive::read,
    .write = hostdrive::write,
    .copyBlock = hostdrive::copyBlock,
    .close = hostdrive::closeFile,
    .commit = hostdrive::commitFile,
    .startWriting = hostdrive::startWriting,
    .copyHostMode = hostdrive::copyHostMode,
    .seek = hostdrive::seek,
    .dataExtent = hostdrive::dataExtent,
    .getStamp = hostdrive::getStamp,
    .setStamp = hostdrive::setStamp,
    .setHostTime = hostdrive::setHostTime,
    .handleIdentity = hostdrive::handleIdentity,
    .openHandles = hostdrive::openHandles,
    .commitVolume = hostdrive::commitVolume,
    .commitDirectory = hostdrive::commitDirectory,
    .deleteFile = hostdrive::deleteFile,
    .deleteUnchanged = hostdrive::deleteUnchanged,
    .rename = hostdrive::rename,
    .replace = hostdrive::replace,
    .replaceCreated = hostdrive::replaceCreated,
    .replaceCreatedAt = hostdrive::replaceCreated,
    .deleteCreated = hostdrive::deleteCreated,
    .entryIdentity = hostdrive::entryIdentity,
    .deleteLink = hostdrive::deleteLink,
    .hostNameOf = hostdrive::hostNameOf,
    .listedIdentity = hostdrive::listedIdentity,
    .namesByInode = hostdrive::namesByInode,
    .getAttributes = hostdrive::getAttributes,
    .setAttributes = hostdrive::setAttributes,
    .makeDirectory = hostdrive::makeDirectory,
    .makeHostDirectory = hostdrive::makeHostDirectory,
    .removeDirectory = hostdrive::removeDirectory,
    .ready = hostdrive::ready,
    .freeBytes = hostdrive::freeBytes,
    .writeProtected = hostdrive::writeProtected,
};

}  // namespace kob::dos
