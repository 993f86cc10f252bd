// Directory search (find first / find next): entries of one directory matching a DOS wildcard pattern
// and an attribute set, with their attribute, time, date, size and DOS name.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "platform/dos/error.h"

namespace kob::dos {

// Which host file a listed entry is: what its name reached when it was listed (device and inode, through a
// link; a link to nothing its own) and a hash of its host name. All zero when not known.
struct HostId {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t birth = 0;  // nanoseconds; 0 where the host keeps no birth time
    uint32_t nameHash = 0;
    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const HostId&) const = default;
};
uint32_t hostNameHash(std::string_view hostName);
// The identity of the host entry a stat (with its birth time) describes, under the host name `hostName`.
HostId hostIdOf(const struct stat& st, int64_t birth, std::string_view hostName);

// What the directory listing called an entry, where it said: a plain file is never a link or a directory
// then (it may have been replaced by one since).
enum class ListedKind : uint8_t { Unknown, PlainFile, Directory };

struct FindData {
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;   // clamped to 0xFFFFFFFF for larger host files
    uint64_t fullSize;  // the host file's whole size, for totals
    char name[13];   // Shift-JIS, NUL-terminated
    uint32_t search; // the search this record belongs to
    HostId host;     // with SearchDetail::Full; zero for the label, "." and ".."
    ListedKind listed = ListedKind::Unknown;  // Unknown for the label, "." and ".."
};

// What a search tells of each entry. A walk that only needs to tell directories from files, and asks
// for every attribute, skips the looks at each entry (one or two host calls per entry).
enum class SearchDetail {
    Full,
    // With hidden and system asked for: the attribute holds only the directory bit, and the date and
    // time are left 0. An entry the directory listing called a plain file or a directory is taken as
    // that, without a look of its own, so it may be gone already and its size is left 0; any other (a
    // link, say) is looked at for what it reaches, with its size.
    Kind,
};

// Normal, read-only and archive entries are always found; hidden, system and directory entries only when
// their bit is asked for; the volume label (listed first in a drive's root) only with 0x08, and alone
// when 0x08 is all that is asked. A directory other than the root lists "." and ".." first. The rest
// follow in byte order of their host names. Fails with FileNotFound, PathNotFound or NoMoreFiles.
Status findFirst(std::string_view pattern, uint8_t attributes, FindData* data,
                 SearchDetail detail = SearchDetail::Full);
Status findNext(FindData* data);
// Ends a search early; a search that ran to its end needs no call.
void findClose(FindData* data);

}  // namespace kob::dos
