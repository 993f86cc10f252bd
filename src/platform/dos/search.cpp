// Find first / find next: each search goes to the operations of its drive's kind, picked by the
// pattern's drive and then by the search's number.
#include "platform/dos/search.h"

#include "platform/dos/driveops.h"

namespace kob::dos {

HostId hostIdOf(const struct stat& st, int64_t birth, std::string_view hostName) {
    return HostId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), birth, hostNameHash(hostName)};
}

uint32_t hostNameHash(std::string_view hostName) {
    // FNV-1a: the same name always gives the same number; a different name almost never does.
    uint32_t h = 2166136261u;
    for (unsigned char c : hostName) h = (h ^ c) * 16777619u;
    return h;
}

Status findFirst(std::string_view pattern, uint8_t attributes, FindData* data, SearchDetail detail) {
    return driveOpsOf(pattern).findFirst(pattern, attributes, data, detail);
}

Status findNext(FindData* data) { return driveOpsOfSearch(data->search).findNext(data); }

void findClose(FindData* data) { driveOpsOfSearch(data->search).findClose(data); }

}  // namespace kob::dos
