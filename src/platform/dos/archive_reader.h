// One pass of libarchive over an archive file held open: the formats a drive may show, the file read
// through the pass's own position (so any number of passes share one descriptor), and members' names
// given as libarchive converts them into UTF-8.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace kob::dos {

// The archive file of a mounted volume, and what it was when mounted: a pass over a file changed since
// would find other members than the index holds.
struct ArchiveFile {
    int fd = -1;
    int64_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
};

// Opens the file for reading; false with errno set.
bool openArchiveFile(const std::string& hostPath, ArchiveFile* out);
void closeArchiveFile(ArchiveFile* file);
bool archiveFileUnchanged(const ArchiveFile& file);

struct ArchivePass {
    struct archive* reader = nullptr;
    const ArchiveFile* file = nullptr;
    int64_t offset = 0;                // where the next read of the file starts
    std::vector<unsigned char> buffer;  // what libarchive reads the file into
    int64_t member = -1;               // the number of the header last read, in archive order
    int64_t dataRead = 0;              // bytes of that member's data read so far
    // The format gives its names' bytes each as one Latin-1 character (LZH: its names are read so, as
    // libarchive would fail on Shift-JIS names otherwise).
    bool namesAsBytes = false;

    ArchivePass() = default;
    ArchivePass(const ArchivePass&) = delete;  // libarchive holds its address
    ArchivePass& operator=(const ArchivePass&) = delete;
    ~ArchivePass();
};

// A pass from the first header; nullptr, with `reason` set, when libarchive reads no archive in the file.
std::unique_ptr<ArchivePass> beginPass(const ArchiveFile& file, std::string* reason);

// How many passes were begun so far in this process (tests and diagnostics).
uint64_t archivePassesBegun();

enum class PassStep {
    Member,      // the next header: its entry is valid until the next step
    Unreadable,  // a header libarchive could not make an entry of; it still counts as a member
    End,
    Failed,  // the archive is damaged here: no further step
};
PassStep nextMember(ArchivePass& pass, struct archive_entry** entry, std::string* reason = nullptr);

// A member's path and the path its hard link names (nullptr for none), as UTF-8 where libarchive knows
// their text (see Utf8Names in the source); valid until the next step.
const char* memberPathname(struct archive_entry* entry);
const char* memberHardlink(struct archive_entry* entry);

// The current member's data: bytes read (0 at its end), or -1 when it cannot be read (damaged,
// encrypted, a method libarchive lacks).
int64_t readMember(ArchivePass& pass, void* out, size_t count);
// Passes over the rest of the current member's data; false when the archive ends within it.
bool skipMember(ArchivePass& pass, std::string* reason = nullptr);

}  // namespace kob::dos
