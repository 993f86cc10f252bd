// DOS file services on host files: handles, open modes, read, write, close, seek, date and time by
// handle, delete, rename, attributes. DOS rules where the host is laxer: a read-only file cannot be
// opened for writing, replaced or deleted; rename never replaces; names compare without regard to case.
// Every call answers a Status, or a Result with its handle or count, carrying the DOS error of a failure
// (which lastError() gives too).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"
#include "platform/dos/hostdir.h"
#include "platform/dos/path.h"
#include "platform/dos/search.h"
#include "platform/dos/time.h"

namespace kob::dos {

enum class OpenMode {
    Read,           // read only
    Write,          // an existing file, write only
    ReadWrite,      // an existing file
    ReadExclusive,  // read only, other openers refused while it is open
};

constexpr int FirstHandle = 5;  // 0-4 belong to the standard devices
constexpr int MaxHandles = 64;

// What a file is: its size, host permission bits and host modification time (stampFromHost gives its DOS
// date and time).
struct FileStatus {
    int64_t size = 0;
    uint32_t hostMode = 0;
    int64_t hostSeconds = 0;
    long hostNanoseconds = 0;
    uint64_t hostDevice = 0;  // the host file's identity
    uint64_t hostInode = 0;
    bool sparse = false;      // it has holes: fewer blocks than its size needs
};

// What an open call found: the file's host name (UTF-8) and its status when it was opened.
struct OpenedFile {
    std::string hostName;
    FileStatus status;
};
Result<int> openFile(std::string_view path, OpenMode mode, OpenedFile* opened = nullptr);
Result<int> createFile(std::string_view path);     // new or truncated, no special attributes; read and write
// Where createNewFile made a file, so that it can be named again without a lookup of its path.
struct CreatedFile {
    std::string path;                    // the DOS path it was made under
    int drive = 0;
    std::vector<std::string> directory;  // the DOS names of its directory's components
    std::string hostDir;
    std::string hostName;
    DirectoryRef dir;                    // hostDir held open when it was reached that way
};
// Fails with FileExists when the name is taken (O_EXCL). Made with the host permission bits `hostMode`
// less the umask; no share lock, as no one else can hold a file that did not exist. `created`, when
// given, receives where the file went.
Result<int> createNewFile(std::string_view path, uint32_t hostMode = 0666, CreatedFile* created = nullptr);
// A copy's destination, resolved once: what its name holds now, and the directory in which a temporary
// file is made beside it.
struct Destination {
    Resolved place;
    // When not empty, the destination is the entry of exactly this host name in the path's directory (a copy
    // keeping its source's own name); the path's last DOS name then only stands in for it.
    std::string exactHost;
};
// Fails with the reason (PathNotFound, InvalidDrive, a drive not ready) as resolving the path gives it.
Status resolveDestination(std::string_view path, Destination* out, std::string_view exactHost = {});
// True when the destination's name reaches an existing host entry only through a generated alias (a host name
// that is not the DOS name in other letter case): that name is taken, never replaced.
bool reachedByAlias(const Destination& destination);
// True when the destination's name is taken by the very host file `source` describes (any other name of it:
// a hard link, a symbolic link to it, a second drive on the same directory).
bool destinationIsFile(const Destination& destination, const FileStatus& source);
// createNewFile for the entry `name` of the destination's directory; `path` is the DOS path it is made under
// (the destination's directory part and name).
Result<int> createNewFileBeside(const Destination& destination, std::string_view name, std::string_view path,
                                uint32_t hostMode, CreatedFile* created);
// A copy's file before it has a name: made in the destination's directory with no entry there, so no one
// sees it and nothing of it stays if the copy fails or the program dies; it goes with its handle unless
// nameUnnamed names it. Made as createNewFile makes a file. InvalidFunction, and no critical
// error, where the host file system cannot make one: the caller makes a named file instead.
Result<int> createUnnamedBeside(const Destination& destination, uint32_t hostMode, CreatedFile* created);
// Gives the file createUnnamedBeside made, open as `handle`, the destination's name (`toPath` is its DOS
// path; `like` as replaceFile takes it), never replacing anything: FileExists when the name is taken
// now, in whatever letter case; InvalidFunction when the host has no way to name it. Either
// leaves everything as it was. Afterwards `made` names the file, so deleteCreated removes it.
Status nameUnnamed(int handle, CreatedFile* made, const Destination& to, std::string_view toPath,
                   std::string_view like = {});
// True when a file made with hostMode keeps all of those bits (the umask takes none of them).
bool creationKeepsMode(uint32_t hostMode);

// Reads up to count bytes, fewer only at the end of the file; 0 at the end. The bytes moved.
Result<int> readFile(int handle, void* buffer, uint16_t count);
// Writes count bytes; fewer when the disk is full. A count of 0 cuts the file at the current position.
Result<int> writeFile(int handle, const void* buffer, uint16_t count);
// The same for counts past one DOS call, so a long copy needs fewer host calls.
Result<int64_t> readBlock(int handle, void* buffer, size_t count);
Result<int64_t> writeBlock(int handle, const void* buffer, size_t count);  // count > 0
// Copies count bytes (count > 0) from handle `from` to handle `to` inside the host, from and to their
// positions: the bytes copied, fewer at the end of the source or when the disk is full, -1 on an error,
// or CopyBlockUnavailable (nothing copied, no error set) where the host cannot copy between the two;
// readBlock and writeBlock then do it.
constexpr int64_t CopyBlockUnavailable = -2;
int64_t copyBlock(int from, int to, size_t count);
bool copyBlockAvailable();  // false where the host has no such copy at all
Status closeFile(int handle);   // fails when the host reports the data was not written
Status commitFile(int handle);  // forces the data to the disk
// Starts the disk writing `count` bytes from `offset` of the file without waiting for it (a later flush then
// finds less to do). Only a hint: nothing fails when the host cannot.
void startWriting(int handle, int64_t offset, int64_t count);
// Forces everything written to the file system that holds the directory `path` to the disk, in one call
// for many files.
Status commitVolume(std::string_view path);
// Forces the directory `path` itself to the disk, and the directory holding its name: the names made,
// changed or removed in it (not the data of its files). With every file of a batch flushed on its own, this is all a move still needs before its
// sources go, and it does not wait for what other programs wrote to the same file system.
Status commitDirectory(std::string_view path);

// Gives `to` the host permission bits of the file `from` describes (a copied program stays executable),
// but never the read-only attribute: the owner may always write the copy.
Status copyHostMode(const FileStatus& from, int to);

enum class SeekFrom { Start = 0, Current = 1, End = 2 };
Result<int64_t> seekFile(int handle, int64_t offset, SeekFrom from);  // the new position
// The first stretch of data at or after `from` in a file with holes: [*start, *end), with the handle's position
// at *start; *start is the file's size when only a hole follows. Where the host cannot tell, the rest of the
// file is one stretch.
Status dataExtent(int handle, int64_t from, int64_t* start, int64_t* end);

Status getFileStamp(int handle, DosStamp* stamp);
Status setFileStamp(int handle, DosStamp stamp);  // works on a handle opened for reading too
// The host modification time of `from` given to the file: the same DOS date and time, without a
// conversion through the local time zone.
Status setHostTime(int handle, const FileStatus& from);

Status deleteFile(std::string_view path);
// deleteFile for a file that must still be exactly what was looked at before (a move's source after its copy):
// its identity `id`, and unless `size` is negative its size and modification time in nanoseconds. The file
// is first taken out of its name (to a "TMP" + number + ".$$$" beside it), so nothing can take the name or
// write to the file by it while it is checked; a file that is not what was looked at goes back to its name
// and the call fails with AccessDenied.
Status deleteUnchanged(std::string_view path, const HostId& id, int64_t size, int64_t modified);
Status renameFile(std::string_view from, std::string_view to);  // same drive; fails when `to` exists
// Puts `from` in the place of `to` in one step, replacing an existing `to` unless it is read-only or a
// directory. For the copy's temporary file; `to` keeps its host name when it exists. A new `to` takes
// the host name `like` names when that is the same DOS name in other letter case (so a copy of
// readme.txt stays readme.txt), else the DOS name itself. With `replace` false it fails with FileExists
// when `to` exists, in the same one step.
Status replaceFile(std::string_view from, std::string_view to, std::string_view like = {}, bool replace = true);
// replaceFile for a file createNewFile made. A `to` in the same directory is looked up in that directory
// as it is held open, with no new walk of the path, while the directory is as the layer last saw it; the
// rename then happens in the very directory the file was made in. Otherwise it is replaceFile by names.
Status replaceCreated(const CreatedFile& from, std::string_view to, std::string_view like = {}, bool replace = true);
// The same for a destination resolved before, as it was resolved then (`toPath` is its DOS path): the file
// made beside it goes to the name in the directory it was made in.
Status replaceCreated(const CreatedFile& from, const Destination& to, std::string_view toPath,
                      std::string_view like = {}, bool replace = true);
// Removes a file createNewFile made, where it made it: ok when it is gone (or was gone already).
Status deleteCreated(const CreatedFile& file);

// What a path names on the host, for the checks that keep a copy, move or delete inside what was asked:
// the entry itself (a symbolic link is not followed) and the file or directory it reaches.
struct EntryIdentity {
    bool link = false;         // the entry is a symbolic link
    bool directory = false;    // it reaches a directory (through the link, for a link)
    bool reachable = false;    // the link's target exists (always true for other entries)
    uint64_t device = 0;       // of what it reaches
    uint64_t inode = 0;
    uint64_t mount = 0;        // the host's mount id where known, else the device
};
Status entryIdentity(std::string_view path, EntryIdentity* identity);

// Removes a symbolic link itself, whatever it points to (a directory or nothing); what it points to is
// not touched. Fails with AccessDenied for an entry that is not a link.
Status deleteLink(std::string_view path);

// The host name (UTF-8) of an existing entry; empty when the path does not name one.
std::string hostNameOf(std::string_view path);
// What a path names now, in the form a directory listing records it (see HostId), and when given, its size
// and modification time in nanoseconds (what a change of its content changes); fails when it names nothing.
Status listedIdentity(std::string_view path, HostId* id, int64_t* size = nullptr, int64_t* modified = nullptr);
// The same for a file open as `handle` whose host name is `hostName`: what is being read is that file.
Status handleIdentity(int handle, std::string_view hostName, HostId* id);

// The DOS names of the entries of the directory `path` in the order of their host inode numbers, the
// order in which a host file system such as ext4 takes a directory's files away fastest; empty when the
// directory cannot be read.
std::vector<std::string> namesByInode(std::string_view path);

Status getAttributes(std::string_view path, uint8_t* attributes);
Status setAttributes(std::string_view path, uint8_t attributes);

int openHandleCount();  // for tests: handles in use

}  // namespace kob::dos
