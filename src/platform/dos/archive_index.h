// The index of an archive drive: the tree of its members' directories and files, built in one pass
// over the headers (no member's data is read), with the DOS name, attributes, date and time of each and
// the number of the member that holds a file's data.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/archive_reader.h"
#include "platform/dos/attr.h"
#include "platform/dos/error.h"
#include "platform/dos/volume.h"

namespace kob::dos {

constexpr int64_t NoMember = -1;

struct ArchiveNode {
    VolumeEntry entry;                // name, attributes, date, time, size (cut to 32 bits)
    int64_t member = NoMember;        // the header whose data is the file's, in archive order
    std::vector<uint32_t> children;  // a directory's entries, in archive order
    std::vector<uint32_t> byName;    // the same, in byte order of their names (all upper case)
    bool isDirectory() const { return (entry.attributes & AttrDirectory) != 0; }
};

struct ArchiveIndex {
    std::vector<ArchiveNode> nodes;  // the root first
    size_t leftOut = 0;              // members not shown: unsafe paths, links, devices, unreadable headers
};

constexpr uint32_t RootNode = 0;

// Reads every header of the pass (from its start) into the index; false, with `reason`, when the
// archive is damaged.
bool buildIndex(ArchivePass& pass, ArchiveIndex* index, std::string* reason);

// The node a path inside the volume names (see volume.h): FileNotFound when its last name is missing,
// PathNotFound when a directory on the way is. Sets no last error.
Status findNode(const ArchiveIndex& index, std::string_view path, uint32_t* node);

}  // namespace kob::dos
