// The DOS calls on a drive that is a host directory: the entries of hostDriveOps (driveops.h). Each does
// what the DOS call of its name does, for a path, handle or search already known to be of a host drive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/driveops.h"

namespace kob::dos::hostdrive {

// path.cpp
DosError walkComponents(int drive, const std::vector<std::string>& components, ResolveMode mode, Resolved* out);
// The last part of `text` only holds the place of the entry, which `hostName` names;
// makeHostDirectory passes * there.
DosError resolveLeaf(std::string_view text, std::string_view hostName, Resolved* out);

// hostsearch.cpp
Status findFirst(std::string_view pattern, uint8_t attributes, FindData* data, SearchDetail detail);
Status findNext(FindData* data);
void findClose(FindData* data);

// hostfiles.cpp
Result<int> openFile(std::string_view path, OpenMode mode, OpenedFile* opened);
Result<int> create(std::string_view path, bool exclusive, uint32_t hostMode, CreatedFile* created);
Status resolveDestination(std::string_view path, Destination* out, std::string_view exactHost);
// False for a host name that differs from the DOS name only in letter case, as readme.txt for
// README.TXT, and for a destination given by its exact host name.
bool reachedByAlias(const Destination& destination);
Result<int> createNewFileBeside(const Destination& destination, std::string_view name, std::string_view path,
                                uint32_t hostMode, CreatedFile* created);
// Nothing shows in the directory until nameUnnamed links the file. InvalidFunction means the host
// has no such files there, so the caller needs a named one.
Result<int> createUnnamedBeside(const Destination& destination, uint32_t hostMode, CreatedFile* created);
// Never replaces: a taken name gives FileExists. On success `made` describes the new entry, ready
// for replaceCreated or deleteCreated.
Status nameUnnamed(int handle, CreatedFile* made, const Destination& to, std::string_view toPath,
                   std::string_view like);
Result<int64_t> read(int handle, void* buffer, size_t count);
// A count of 0 sets the file's length to the current position. A full disk gives a short count and
// no error, so callers must compare it.
Result<int64_t> write(int handle, const void* buffer, size_t count);
// CopyBlockUnavailable comes only before the first byte has moved; -1 is an error.
int64_t copyBlock(int from, int to, size_t count);
Status closeFile(int handle);
Status commitFile(int handle);
void startWriting(int handle, int64_t offset, int64_t count);
// The owner's write bit is always added: 0444 becomes 0644.
Status copyHostMode(const FileStatus& from, int to);
Result<int64_t> seek(int handle, int64_t offset, SeekFrom from);
// Also moves the handle's position to `start`. With only a hole left, both ends are the file size.
Status dataExtent(int handle, int64_t from, int64_t* start, int64_t* end);
Status getStamp(int handle, DosStamp* stamp);
Status setStamp(int handle, DosStamp stamp);
Status setHostTime(int handle, const FileStatus& from);
Status handleIdentity(int handle, std::string_view hostName, HostId* id);
int openHandles();
Status commitVolume(std::string_view path);
Status commitDirectory(std::string_view path);
Status deleteFile(std::string_view path);
// Renames the file aside before comparing, so what is compared is what gets deleted; a mismatch is
// renamed back. A negative size skips the size and time comparison.
Status deleteUnchanged(std::string_view path, const HostId& id, int64_t size, int64_t modified);
Status rename(std::string_view from, std::string_view to);
Status replace(std::string_view from, std::string_view to, std::string_view like, bool replace);
Status replaceCreated(const CreatedFile& from, std::string_view to, std::string_view like, bool replace);
Status replaceCreated(const CreatedFile& from, const Destination& to, std::string_view toPath, std::string_view like,
                      bool replace);
// A file already gone counts as deleted.
Status deleteCreated(const CreatedFile& file);
Status entryIdentity(std::string_view path, EntryIdentity* identity);
Status deleteLink(std::string_view path);
std::string hostNameOf(std::string_view path);
Status listedIdentity(std::string_view path, HostId* id, int64_t* size, int64_t* modified);
// Empty on failure too, just as for an empty directory.
std::vector<std::string> namesByInode(std::string_view path);
Status getAttributes(std::string_view path, uint8_t* attributes);
Status setAttributes(std::string_view path, uint8_t attributes);

// hostdrive.cpp
Status makeDirectory(std::string_view path);
Status makeHostDirectory(std::string_view parent, std::string_view hostName, std::string* dosName);
Status removeDirectory(std::string_view path);
bool ready(int drive);
bool freeBytes(int drive, uint64_t* bytes);
bool writeProtected(const Resolved& place);

}  // namespace kob::dos::hostdrive
