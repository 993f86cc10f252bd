// The DOS file calls: each goes to the operations of its drive's kind, picked by the path, the drive or
// the handle (hostfiles.cpp for host directories, volumedrive.cpp for disk images and archives).
#include "platform/dos/files.h"

#include <sys/stat.h>

#include "platform/dos/driveops.h"
#include "platform/dos/hostio.h"

namespace kob::dos {

// Routes each DOS file call to the set of operations for the kind of drive it concerns. A call
// that names a file picks by its path, and the handle that open or create returns picks for the
// reads, writes, seeks and close that follow. Calls on a destination resolved earlier or a file
// made earlier use the drive number kept in that record, so the path need not be looked at again
// to choose. The little work done here is narrowing counts, guarding empty block writes, comparing
// host identities and refusing a direct copy between two kinds of drive.
Result<int> openFile(std::string_view path, OpenMode mode, OpenedFile* opened) {
    return driveOpsOf(path).open(path, mode, opened);
}

// The `false` lets an existing file be taken and truncated, where createNewFile passes `true` to
// fail on one. No CreatedFile is filled, so replaceCreated and deleteCreated cannot be used on the
// result.
Result<int> createFile(std::string_view path) { return driveOpsOf(path).create(path, false, 0666, nullptr); }

Result<int> createNewFile(std::string_view path, uint32_t hostMode, CreatedFile* created) {
    return driveOpsOf(path).create(path, true, hostMode, created);
}

Status resolveDestination(std::string_view path, Destination* out, std::string_view exactHost) {
    return driveOpsOf(path).resolveDestination(path, out, exactHost);
}

bool reachedByAlias(const Destination& destination) {
    return driveOpsOfDrive(destination.place.drive).reachedByAlias(destination);
}

bool destinationIsFile(const Destination& destination, const FileStatus& source) {
    // The walk's look followed a link; a link to nothing kept its own identity, which no file has.
    const Resolved& r = destination.place;
    // `exists` is tested first, so the status of a missing entry is never compared. Both numbers
    // must match because an inode number is unique only within its device: inode 12 on two devices
    // is two files.
    return r.exists && static_cast<uint64_t>(r.st.st_dev) == source.hostDevice &&
           static_cast<uint64_t>(r.st.st_ino) == source.hostInode;
}

Result<int> createNewFileBeside(const Destination& destination, std::string_view name, std::string_view path,
                                uint32_t hostMode, CreatedFile* created) {
    return driveOpsOfDrive(destination.place.drive).createNewFileBeside(destination, name, path, hostMode, created);
}

Result<int> createUnnamedBeside(const Destination& destination, uint32_t hostMode, CreatedFile* created) {
    return driveOpsOfDrive(destination.place.drive).createUnnamedBeside(destination, hostMode, created);
}

// The handle picks the operations here, as the file has no name yet by which a path could find it.
Status nameUnnamed(int handle, CreatedFile* made, const Destination& to, std::string_view toPath,
                   std::string_view like) {
    return driveOpsOfHandle(handle).nameUnnamed(handle, made, to, toPath, like);
}

bool creationKeepsMode(uint32_t hostMode) {
    // Read once: the program never changes its umask.
    static const mode_t mask = [] {
        // umask can only be read by setting it, so 022 stands in until the next call puts the old
        // mask back. The static makes this happen once, on the first call.
        mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    // With a mask of 022, mode 0644 shares no bit with it and is kept, while 0666 would lose 022
    // and gives false.
    return (hostMode & mask) == 0;
}

Result<int> readFile(int handle, void* buffer, uint16_t count) {
    const Result<int64_t> read = driveOpsOfHandle(handle).read(handle, buffer, count);
    // The count asked for is at most 65535, so the 64-bit number of bytes moved fits an int.
    return read.ok() ? Result<int>(static_cast<int>(read.value())) : read.status();
}

Result<int64_t> readBlock(int handle, void* buffer, size_t count) {
    return driveOpsOfHandle(handle).read(handle, buffer, count);
}

// A count of 0 is passed on, since that is how a DOS program cuts a file at its current position.
Result<int> writeFile(int handle, const void* buffer, uint16_t count) {
    const Result<int64_t> written = driveOpsOfHandle(handle).write(handle, buffer, count);
    return written.ok() ? Result<int>(static_cast<int>(written.value())) : written.status();
}

// A count of 0 returns before the handle is looked up, so an empty block can neither shorten the
// file nor report a bad handle.
Result<int64_t> writeBlock(int handle, const void* buffer, size_t count) {
    if (count == 0) return Result<int64_t>(0);  // a cut is writeFile's alone
    return driveOpsOfHandle(handle).write(handle, buffer, count);
}

// True says only that the host has such a call; copyBlock can still answer CopyBlockUnavailable
// for a given pair, so callers need the buffered way too.
bool copyBlockAvailable() { return hostIo().copyRange != nullptr; }

// Comparing the addresses of the operations tells whether both handles are of one kind. Two
// different drives of the same kind pass this test, and that kind's own copyBlock decides whether
// it can serve them.
int64_t copyBlock(int from, int to, size_t count) {
    const DriveOps& ops = driveOpsOfHandle(from);
    // Between two kinds of drive the bytes go through the buffer.
    if (&ops != &driveOpsOfHandle(to)) return CopyBlockUnavailable;
    return ops.copyBlock(from, to, count);
}

Status closeFile(int handle) { return driveOpsOfHandle(handle).close(handle); }

Status commitFile(int handle) { return driveOpsOfHandle(handle).commit(handle); }

void startWriting(int handle, int64_t offset, int64_t count) {
    driveOpsOfHandle(handle).startWriting(handle, offset, count);
}

Status commitVolume(std::string_view path) { return driveOpsOf(path).commitVolume(path); }
Status commitDirectory(std::string_view path) { return driveOpsOf(path).commitDirectory(path); }

// Only the target needs a handle: the source is described by its status alone, so it may lie on
// another kind of drive.
Status copyHostMode(const FileStatus& from, int to) { return driveOpsOfHandle(to).copyHostMode(from, to); }

Status dataExtent(int handle, int64_t from, int64_t* start, int64_t* end) {
    return driveOpsOfHandle(handle).dataExtent(handle, from, start, end);
}

Result<int64_t> seekFile(int handle, int64_t offset, SeekFrom from) {
    return driveOpsOfHandle(handle).seek(handle, offset, from);
}

Status getFileStamp(int handle, DosStamp* stamp) { return driveOpsOfHandle(handle).getStamp(handle, stamp); }

Status setFileStamp(int handle, DosStamp stamp) { return driveOpsOfHandle(handle).setStamp(handle, stamp); }

Status setHostTime(int handle, const FileStatus& from) {
    return driveOpsOfHandle(handle).setHostTime(handle, from);
}

Status deleteFile(std::string_view path) { return driveOpsOf(path).deleteFile(path); }

Status deleteUnchanged(std::string_view path, const HostId& id, int64_t size, int64_t modified) {
    return driveOpsOf(path).deleteUnchanged(path, id, size, modified);
}

// `from` alone picks the operations, which receive both paths as given; no check that `to` is on
// the same drive is made here.
Status renameFile(std::string_view from, std::string_view to) { return driveOpsOf(from).rename(from, to); }

Status replaceFile(std::string_view from, std::string_view to, std::string_view like, bool replace) {
    return driveOpsOf(from).replace(from, to, like, replace);
}

Status replaceCreated(const CreatedFile& from, std::string_view to, std::string_view like, bool replace) {
    return driveOpsOfDrive(from.drive).replaceCreated(from, to, like, replace);
}

// Takes a destination already resolved, so `toPath` plays no part in the choice; the drive the
// file was made on decides.
Status replaceCreated(const CreatedFile& from, const Destination& to, std::string_view toPath, std::string_view like,
                      bool replace) {
    return driveOpsOfDrive(from.drive).replaceCreatedAt(from, to, toPath, like, replace);
}

Status deleteCreated(const CreatedFile& file) { return driveOpsOfDrive(file.drive).deleteCreated(file); }

Status entryIdentity(std::string_view path, EntryIdentity* identity) {
    return driveOpsOf(path).entryIdentity(path, identity);
}

Status deleteLink(std::string_view path) { return driveOpsOf(path).deleteLink(path); }

std::string hostNameOf(std::string_view path) { return driveOpsOf(path).hostNameOf(path); }

Status listedIdentity(std::string_view path, HostId* id, int64_t* size, int64_t* modified) {
    return driveOpsOf(path).listedIdentity(path, id, size, modified);
}

std::vector<std::string> namesByInode(std::string_view path) { return driveOpsOf(path).namesByInode(path); }

Status getAttributes(std::string_view path, uint8_t* attributes) {
    return driveOpsOf(path).getAttributes(path, attributes);
}

Status setAttributes(std::string_view path, uint8_t attributes) {
    return driveOpsOf(path).setAttributes(path, attributes);
}

Status handleIdentity(int handle, std::string_view hostName, HostId* id) {
    return driveOpsOfHandle(handle).handleIdentity(handle, hostName, id);
}

// Each kind of drive counts its own handles, so a new kind has to be added to this sum.
int openHandleCount() { return hostDriveOps.openHandles() + volumeDriveOps.openHandles(); }

}  // namespace kob::dos
