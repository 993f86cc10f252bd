// One table of operations per kind of drive: a host directory, or a volume (a FAT disk image, an archive).
// Each DOS call picks its table once, from the path's drive, the drive number, the handle or the search
// number, and makes one call through it; the answers follow the DOS calls' own rules on every kind of
// drive. Where one kind cannot do what another can (links, host copies, permission bits, files without a
// name), its entry gives that kind's answer, so no caller needs to know which kind it has.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"
#include "platform/dos/files.h"
#include "platform/dos/path.h"
#include "platform/dos/search.h"
#include "platform/dos/time.h"
#include "platform/dos/volumedrive.h"

namespace kob::dos {

// Each entry does what the DOS call of the same name in files.h, dirs.h, search.h, path.h or drives.h
// does, for a drive of its kind; the caller has checked nothing but which kind it is.
struct DriveOps {
    // Paths and searches.
    DosError (*resolve)(int drive, const std::vector<std::string>& components, ResolveMode mode, Resolved* out);
    DosError (*resolveHostLeaf)(std::string_view text, std::string_view hostName, Resolved* out);
    Status (*findFirst)(std::string_view pattern, uint8_t attributes, FindData* data, SearchDetail detail);
    Status (*findNext)(FindData* data);
    void (*findClose)(FindData* data);

    // Files opened and made.
    Result<int> (*open)(std::string_view path, OpenMode mode, OpenedFile* opened);
    // createFile (`exclusive` false) and createNewFile (true).
    Result<int> (*create)(std::string_view path, bool exclusive, uint32_t hostMode, CreatedFile* created);
    Status (*resolveDestination)(std::string_view path, Destination* out, std::string_view exactHost);
    bool (*reachedByAlias)(const Destination& destination);
    Result<int> (*createNewFileBeside)(const Destination& destination, std::string_view name, std::string_view path,
                                       uint32_t hostMode, CreatedFile* created);
    Result<int> (*createUnnamedBeside)(const Destination& destination, uint32_t hostMode, CreatedFile* created);
    Status (*nameUnnamed)(int handle, CreatedFile* made, const Destination& to, std::string_view toPath,
                          std::string_view like);

    // Open files.
    Result<int64_t> (*read)(int handle, void* buffer, size_t count);
    // A count of 0 cuts the file at the handle's position.
    Result<int64_t> (*write)(int handle, const void* data, size_t count);
    // Only between two handles of the same kind of drive; the other kind's answer is CopyBlockUnavailable.
    int64_t (*copyBlock)(int from, int to, size_t count);
    Status (*close)(int handle);
    Status (*commit)(int handle);
    void (*startWriting)(int handle, int64_t offset, int64_t count);
    Status (*copyHostMode)(const FileStatus& from, int to);
    Result<int64_t> (*seek)(int handle, int64_t offset, SeekFrom from);
    Status (*dataExtent)(int handle, int64_t from, int64_t* start, int64_t* end);
    Status (*getStamp)(int handle, DosStamp* stamp);
    Status (*setStamp)(int handle, DosStamp stamp);
    Status (*setHostTime)(int handle, const FileStatus& from);
    Status (*handleIdentity)(int handle, std::string_view hostName, HostId* id);
    int (*openHandles)();  // files of this kind open now

    // Entries by path.
    Status (*commitVolume)(std::string_view path);
    Status (*commitDirectory)(std::string_view path);
    Status (*deleteFile)(std::string_view path);
    Status (*deleteUnchanged)(std::string_view path, const HostId& id, int64_t size, int64_t modified);
    Status (*rename)(std::string_view from, std::string_view to);
    Status (*replace)(std::string_view from, std::string_view to, std::string_view like, bool replace);
    Status (*replaceCreated)(const CreatedFile& from, std::string_view to, std::string_view like, bool replace);
    Status (*replaceCreatedAt)(const CreatedFile& from, const Destination& to, std::string_view toPath,
                               std::string_view like, bool replace);
    Status (*deleteCreated)(const CreatedFile& file);
    Status (*entryIdentity)(std::string_view path, EntryIdentity* identity);
    Status (*deleteLink)(std::string_view path);
    std::string (*hostNameOf)(std::string_view path);
    Status (*listedIdentity)(std::string_view path, HostId* id, int64_t* size, int64_t* modified);
    std::vector<std::string> (*namesByInode)(std::string_view path);
    Status (*getAttributes)(std::string_view path, uint8_t* attributes);
    Status (*setAttributes)(std::string_view path, uint8_t attributes);

    // Directories.
    Status (*makeDirectory)(std::string_view path);
    Status (*makeHostDirectory)(std::string_view parent, std::string_view hostName, std::string* dosName);
    Status (*removeDirectory)(std::string_view path);

    // The drive itself.
    bool (*ready)(int drive);
    bool (*freeBytes)(int drive, uint64_t* bytes);
    // Whether a change at the resolved place would meet a write-protected disk; nothing is reported.
    bool (*writeProtected)(const Resolved& place);
};

// Each table gives every entry by name; one left out is a warning of the build (missing initializer), so
// no kind of drive lacks an answer.
extern const DriveOps hostDriveOps;    // hostdrive.cpp
extern const DriveOps volumeDriveOps;  // volumedrive.cpp

// The table for a path's drive (the current drive without a letter).
inline const DriveOps& driveOpsOf(std::string_view path) {
    return onVolumeDrive(path) ? volumeDriveOps : hostDriveOps;
}
inline const DriveOps& driveOpsOfDrive(int drive) { return isVolumeDrive(drive) ? volumeDriveOps : hostDriveOps; }
inline const DriveOps& driveOpsOfHandle(int handle) {
    return isVolumeHandle(handle) ? volumeDriveOps : hostDriveOps;
}
inline const DriveOps& driveOpsOfSearch(uint32_t search) {
    return isVolumeSearch(search) ? volumeDriveOps : hostDriveOps;
}

}  // namespace kob::dos
