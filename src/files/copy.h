// The single-file copy of the file layer: a safe copy through a temporary file (or a file not yet named)
// that replaces an existing destination only by complete data on the disk, and the looks at host
// identities that keep a copy off its own source. Paths are Shift-JIS in DOS form.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/doslayer.h"
#include "platform/dos/files.h"
#include "platform/dos/search.h"

namespace kob::files {

// When a copy forces its data to the disk before the copy takes the destination's name.
enum class CopyFlush {
    Always,         // wherever the caller cannot tell
    WhenReplacing,  // only when a file of that name is there to be replaced: a new name replaces nothing
    // As WhenReplacing, for a caller that forces the whole file system to the disk soon after (a move, before
    // its sources go): a long copy's blocks are handed to the disk as they are written, so that flush has
    // little left to wait for. A large file is forced to the disk by the copy itself (CopyAs::reachedDisk
    // says so): its own flush waits for its own data only, where the file system's would wait for whatever
    // other programs wrote meanwhile.
    BeforeVolumeFlush,
};
// Whether a copy may go onto its own source under another name (which replaces the file by its copy).
enum class CopyOnto {
    Anything,
    NeverItself,  // a destination that is the source file itself, by whatever name, fails before any write
};
// What a copy checks of its source and how it names its destination, beyond the DOS rules.
struct CopyAs {
    // The host file the source was listed as: when its name reaches another file now (or none), nothing is
    // copied and the result is CopyResult::NotListed.
    const dos::HostId* listed = nullptr;
    // The destination is the source's own host name in the destination's directory (a copy between host
    // drives keeps a file's name); the destination's DOS name only shows where it goes. Without it, a
    // destination name that reaches another host file only through a generated alias is taken: Failed.
    bool sourceHostName = false;
    // Set to true when the copy forced its own data to the disk (see CopyFlush::BeforeVolumeFlush).
    bool* reachedDisk = nullptr;
};
// What became of a copy.
enum class [[nodiscard]] CopyResult {
    Done,
    Failed,     // also when no temporary name can be made, or the source is the destination by another name
    Abandoned,  // given up with ESC
    NotListed,  // the source's name reaches another file than the one listed (see CopyAs): nothing copied
};
// A copy that reads fewer bytes than the source holds fails. An existing destination is replaced only by
// complete data on the disk, never by a partial file. Holes of a sparse source stay holes.
CopyResult copyFile(const char* source, const char* destination, void* buffer, unsigned size,
                    CopyFlush flush = CopyFlush::Always, CopyOnto onto = CopyOnto::Anything, const CopyAs& as = {});

// Makes in the directory `parent` (DOS form) a directory of the host name the entry `source` has, or finds
// the directory of exactly that host name there: its DOS path (`parent`, a separator and its DOS name) into
// `out`. Fails also when that name is a file there, or when the path would not fit.
Status makeDirectoryLike(const char* source, const char* parent, char* out, size_t capacity);

// The host identity of an entry (a link itself is not followed; see dos::EntryIdentity).
Status entryIdentity(const char* path, dos::EntryIdentity* identity);
// True when both paths reach the very same host file or directory (device and inode), whatever names
// them: another drive over the same host directory, a link, a hard link. False otherwise or when one is
// missing.
bool sameFile(const char* a, const char* b);
// The same for two identities taken already.
bool sameFile(const dos::EntryIdentity& a, const dos::EntryIdentity& b);

}  // namespace kob::files
