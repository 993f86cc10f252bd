// Find first / find next over a snapshot of a directory's name table.
#include "platform/dos/search.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "platform/dos/attr.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/time.h"

namespace kob::dos {

namespace {

enum class EntryKind { Label, Dot, DotDot, Host };

struct Candidate {
    EntryKind kind;
    std::string host;      // host path (for "." and ".." the directory they name)
    std::string hostName;
    std::string dos;
};

struct Search {
    uint32_t id = 0;  // 0: free
    uint8_t attributes = 0;
    std::vector<Candidate> candidates;
    size_t next = 0;
};

// Searches abandoned half way are recycled oldest first; their records then simply find no more. Enough
// slots for a walk as deep as an 80-byte path allows (38 levels) with a search open on every level.
constexpr int SearchSlots = 64;
Search g_searches[SearchSlots];
uint32_t g_nextId = 1;

Search* searchOf(uint32_t id) {
    if (id == 0) return nullptr;
    for (Search& s : g_searches)
        if (s.id == id) return &s;
    return nullptr;
}

Search* newSearch() {
    Search* oldest = &g_searches[0];
    for (Search& s : g_searches) {
        if (s.id == 0) {
            oldest = &s;
            break;
        }
        if (s.id < oldest->id) oldest = &s;
    }
    *oldest = Search{};
    oldest->id = g_nextId++;
    if (g_nextId == 0) g_nextId = 1;
    return oldest;
}

void copyName(FindData* data, const std::string& name) {
    size_t n = name.size() < sizeof data->name - 1 ? name.size() : sizeof data->name - 1;
    std::memcpy(data->name, name.data(), n);
    data->name[n] = '\0';
}

// Fills the record from the next candidate that the attribute set admits.
int advance(Search* s, FindData* data) {
    constexpr uint8_t Special = AttrHidden | AttrSystem | AttrDirectory;
    while (s->next < s->candidates.size()) {
        const Candidate& c = s->candidates[s->next++];
        uint8_t attribute = 0;
        uint32_t size = 0;
        DosStamp stamp{packDate(FirstYear, 1, 1), 0};
        if (c.kind == EntryKind::Label) {
            attribute = AttrVolume;
            struct stat st;
            if (::stat(c.host.c_str(), &st) == 0) stamp = stampFromHost(st.st_mtime);
        } else {
            struct stat st;
            if (::stat(c.host.c_str(), &st) != 0 && ::lstat(c.host.c_str(), &st) != 0) continue;  // gone
            attribute = c.kind == EntryKind::Host ? attributesOf(c.host, st, c.hostName) : static_cast<uint8_t>(AttrDirectory);
            stamp = stampFromHost(st.st_mtime);
            if (!S_ISDIR(st.st_mode))
                size = static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull ? 0xFFFFFFFFu
                                                                          : static_cast<uint32_t>(st.st_size);
            if (s->attributes == AttrVolume) continue;
            if ((attribute & Special) & ~s->attributes) continue;
        }
        data->attribute = attribute;
        data->time = stamp.time;
        data->date = stamp.date;
        data->size = size;
        copyName(data, c.dos);
        data->search = s->id;
        return 0;
    }
    s->id = 0;
    s->candidates.clear();
    data->search = 0;
    setLastError(DosError::NoMoreFiles);
    return -1;
}

}  // namespace

int findFirst(std::string_view pattern, uint8_t attributes, FindData* data) {
    std::memset(data, 0, sizeof *data);
    Resolved r;
    if (resolvePath(pattern, ResolveMode::Parent, &r) != DosError::None) {
        if (lastError() == DosError::FileNotFound) setLastError(DosError::PathNotFound);
        return -1;
    }
    // A path naming a directory without a pattern ("A:\" or "A:\WORK\") searches for nothing there.
    std::string mask = r.name.empty() ? std::string() : r.name;
    if (mask.empty()) {
        setLastError(DosError::NoMoreFiles);
        return -1;
    }
    auto table = namesOf(r.hostParent);
    if (!table) {
        failFromErrno(errno, r.drive, IoKind::Read);
        if (lastError() == DosError::FileNotFound) setLastError(DosError::PathNotFound);
        return -1;
    }
    bool root = r.components.size() <= 1;
    Search* s = newSearch();
    s->attributes = attributes;
    if (root && (attributes & AttrVolume)) {
        std::string label = volumeLabel(r.drive);
        // A label is an 11-byte field: the pattern sees its first 8 bytes as base, the rest as extension.
        std::string fields = label;
        size_t base = sjis::fitBytes(label, BaseBytes);
        if (label.size() > base) fields = label.substr(0, base) + "." + label.substr(base);
        if (!label.empty() && matchesPattern(mask, fields))
            s->candidates.push_back({EntryKind::Label, r.hostParent, {}, label});
    }
    if (attributes != AttrVolume) {
        if (!root) {
            std::string parent = r.hostParent.substr(0, r.hostParent.find_last_of('/'));
            if (parent.empty()) parent = "/";
            if (matchesPattern(mask, ".")) s->candidates.push_back({EntryKind::Dot, r.hostParent, {}, "."});
            if (matchesPattern(mask, "..")) s->candidates.push_back({EntryKind::DotDot, parent, {}, ".."});
        }
        for (const NameEntry& e : table->entries)
            if (matchesPattern(mask, e.dos))
                s->candidates.push_back({EntryKind::Host, joinHost(r.hostParent, e.host), e.host, e.dos});
    }
    if (advance(s, data) != 0) {
        setLastError(DosError::FileNotFound);
        return -1;
    }
    return 0;
}

int findNext(FindData* data) {
    Search* s = searchOf(data->search);
    if (!s) {
        setLastError(DosError::NoMoreFiles);
        return -1;
    }
    return advance(s, data);
}

void findClose(FindData* data) {
    if (Search* s = searchOf(data->search)) {
        s->id = 0;
        s->candidates.clear();
    }
    data->search = 0;
}

}  // namespace kob::dos
