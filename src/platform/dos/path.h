// DOS paths to host paths: parsing "B:WORK\FILE.TXT" against the drive's current directory, mapping each
// component through its directory's name table, and the other way round for host paths on a drive.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"
#include "platform/dos/hostdir.h"

namespace kob::dos {

constexpr size_t PathBytes = 80;        // a path with its NUL
constexpr size_t DirectoryBytes = 69;   // a full current directory "A:\..." with its NUL

// A DOS path split into its drive and absolute components, "." and ".." applied, letters upper-cased.
struct DosPath {
    int drive = 0;
    std::vector<std::string> components;
};

// Parses a path relative to the current drive and the drive's own directory; both "\" and "/" separate,
// double-byte characters are never cut. Fails with InvalidDrive for a letter outside A-Z, PathNotFound
// for ".." above the root or an empty text. `out` is written over in place, also on a failure.
DosError parseDosPath(std::string_view text, DosPath* out);

// The full DOS form of parsed components: "A:\" or "A:\X\Y".
std::string fullDosForm(int drive, const std::vector<std::string>& components);
// Its length in bytes, without forming it.
size_t fullDosLength(const std::vector<std::string>& components);

// What a path names on the host.
struct Resolved {
    int drive = 0;
    std::vector<std::string> components;  // with the DOS names the host entries really have
    std::string host;                     // host path of the whole path
    std::string hostParent;               // host path of the directory holding it (the root for the root)
    std::string name;                     // the last DOS component, empty for the root
    std::string hostName;                 // the last host component, or the new one's
    bool exists = false;
    struct stat st {};                    // valid when exists
    bool parentKnown = false;             // parentSt holds the stat of hostParent taken by the walk
    struct stat parentSt {};
    // hostParent held open, when it is a directory remembered from an earlier walk (or remembered by
    // this one): host calls on the entry go relative to it, by hostName.
    DirectoryRef parentDir;
    unsigned char entryType = 0;          // the name table's type of the last entry (see NameEntry)
};

// Where a host call on the resolved entry starts: the open parent and the entry's host name, or the
// whole host path from the current directory of the process.
struct HostAt {
    int dir;
    const char* name;
};
HostAt hostAt(const Resolved& r);

enum class ResolveMode {
    Existing,  // the whole path must exist
    Named,     // the whole path must exist in the name tables; the last entry is not looked at on the host
               // (st stays empty, entryType says what the listing saw): for a caller that looks at it itself
    MayBeNew,  // the last component may be missing (create, make directory, rename target)
    Parent,    // only the directory part is resolved; the last component is taken as a pattern
};

// Resolves a path; fails with InvalidDrive, PathNotFound (a missing or non-directory component, a path
// longer than 79 bytes), FileNotFound (the last component in Existing mode) or, for a drive that is not
// ready, after reporting "drive not ready" through the critical-error hook. Sets the last error.
DosError resolvePath(std::string_view text, ResolveMode mode, Resolved* out);

// Resolves a path whose last component stands for the host entry named exactly `hostName` in the directory the
// rest names (UTF-8, one component): `hostName` and `host` are that name's, `exists` and `st` tell whether
// the host has it, and `name` is its DOS name, or the path's last DOS name as a stand-in while it is new.
// Names that reach it through an alias or in other letter case play no part.
DosError resolveHostLeaf(std::string_view text, std::string_view hostName, Resolved* out);

// Resolves components directly (for the drives' current directories).
DosError resolveComponents(int drive, const std::vector<std::string>& components, ResolveMode mode,
                           Resolved* out);

// Remembered directories are held open while the shell works, so that a long operation's host calls
// need not walk their paths. An open directory keeps its file system from being unmounted: the shell lets
// go of them all before every wait for input (they are opened again at their next use).
void releaseHeldDirectories();
size_t heldDirectoryCount();  // remembered directories held open now

// The host directory behind a drive's current directory; empty when it cannot be reached.
std::string hostDirectoryOf(int drive);

// A host path on a mapped drive as DOS components; false when no drive holds it or a name has no entry.
bool dosPathOfHost(const std::string& hostPath, DosPath* out);

// Maps a host errno of a failing call on a drive to the DOS error, reporting the hardware-level ones
// (read-only file system, I/O error, a drive gone) through the critical-error hook. Sets the last error.
enum class IoKind { Read, Write, Other };
DosError failFromErrno(int err, int drive, IoKind kind);

std::string joinHost(const std::string& dir, const std::string& name);
void appendHost(std::string& dir, const std::string& name);  // joinHost in place

}  // namespace kob::dos
