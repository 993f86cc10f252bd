// Find first / find next on a host drive, over a snapshot of a directory's name table.
#include "platform/dos/hostdrive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/sjis.h"
#include "platform/dos/attr.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/time.h"

namespace kob::dos::hostdrive {

namespace {

enum class EntryKind { Label, Dot, DotDot, Host };

// An entry to be found: a host entry is one of the search's table, the others are the search's own.
struct Candidate {
    EntryKind kind;
    const NameEntry* entry = nullptr;  // the directory's entry, for EntryKind::Host
};

// What the host says about one entry of the directory.
struct Looked {
    bool present = false;  // false: gone since the names were read
    uint8_t attribute = 0;
    uint64_t size = 0;
    time_t mtime = 0;
    HostId host;
};

// Entries are looked at relative to the searched directory, open for the search's lifetime: a path from the
// root for every entry costs a whole lookup per call.
struct Search {
    uint32_t id = 0;  // 0: free
    uint8_t attributes = 0;
    bool kindOnly = false;  // the hidden, system and archive bits are not looked at
    DirectoryRef dir;       // the searched directory, as the path walk holds it or opened for the search
    int dirFd = -1;         // its descriptor, -1 without
    std::string dirPath;
    std::string parentPath;  // the host path ".." names
    std::string label;       // the volume label, when it is a candidate
    // The directory's names, held while candidates remain: they are its entries.
    std::shared_ptr<const NameTable> table;
    std::vector<Candidate> candidates;
    size_t next = 0;
    std::vector<Looked> ahead;  // looked at in advance for candidates [aheadFrom, aheadFrom + ahead.size())
    size_t aheadFrom = 0;
};

// A long directory is looked at a stretch at a time on several threads: the host calls are almost all the
// cost and run side by side. A short one is looked at entry by entry, as each record is asked for.
constexpr size_t AheadMinimum = 1024;
constexpr size_t AheadStretch = 16384;
// One thread a core, so the looks scale with the machine; never fewer than four (a look at an inode not in
// memory waits on the disk, not on a core), and no more than eight, so a listing leaves a large machine's
// other cores to the rest of it.
constexpr unsigned AheadThreadsLeast = 4;
constexpr unsigned AheadThreadsMost = 8;

unsigned aheadThreads() {
    static const unsigned threads =
        std::clamp(std::thread::hardware_concurrency(), AheadThreadsLeast, AheadThreadsMost);
    return threads;
}

void endSearch(Search& s) { s = Search{}; }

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
    endSearch(*oldest);
    oldest->id = g_nextId++;
    if (g_nextId == 0) g_nextId = 1;
    return oldest;
}

// The host name of a directory entry; for the label, "." and ".." the host path they name.
std::string_view hostOf(const Search& s, const Candidate& c) {
    switch (c.kind) {
        case EntryKind::Host: return c.entry->host();
        case EntryKind::DotDot: return s.parentPath;
        case EntryKind::Label:
        case EntryKind::Dot: break;
    }
    return s.dirPath;
}

std::string_view dosOf(const Search& s, const Candidate& c) {
    switch (c.kind) {
        case EntryKind::Host: return c.entry->dos();
        case EntryKind::Label: return s.label;
        case EntryKind::Dot: return ".";
        case EntryKind::DotDot: break;
    }
    return "..";
}

void copyName(FindData* data, std::string_view name) {
    size_t n = name.size() < sizeof data->name - 1 ? name.size() : sizeof data->name - 1;
    std::memcpy(data->name, name.data(), n);
    data->name[n] = '\0';
}

uint8_t directoryBit(const struct stat& st) { return S_ISDIR(st.st_mode) ? static_cast<uint8_t>(AttrDirectory) : 0; }

Looked lookAt(const Search& s, const Candidate& c) {
    Looked l;
    struct stat st;
    int64_t birth = 0;
    const std::string host(hostOf(s, c));
    if (c.kind == EntryKind::Host && s.dirFd >= 0) {
        if (statReached(s.dirFd, host.c_str(), &st, &birth) != 0) return l;
        l.attribute = s.kindOnly ? directoryBit(st) : attributesAt(s.dirFd, s.dirPath, st, host);
    } else {
        const std::string path = c.kind == EntryKind::Host ? joinHost(s.dirPath, host) : host;
        if (statReached(AT_FDCWD, path.c_str(), &st, &birth) != 0) return l;
        l.attribute = c.kind != EntryKind::Host ? static_cast<uint8_t>(AttrDirectory)
                      : s.kindOnly              ? directoryBit(st)
                                                : attributesOf(path, st, host);
    }
    l.present = true;
    l.mtime = st.st_mtime;
    l.host = hostIdOf(st, birth, host);
    if (!S_ISDIR(st.st_mode)) l.size = static_cast<uint64_t>(st.st_size);
    return l;
}

// The next stretch of a long search, looked at on several threads.
void lookAhead(Search* s, size_t from) {
    const size_t count = std::min(AheadStretch, s->candidates.size() - from);
    s->ahead.assign(count, Looked{});
    s->aheadFrom = from;
    const unsigned threads = aheadThreads();
    auto work = [s, from, count, threads](unsigned part) {
        for (size_t i = part; i < count; i += threads) s->ahead[i] = lookAt(*s, s->candidates[from + i]);
    };
    std::vector<std::thread> helpers;
    for (unsigned part = 1; part < threads; ++part) {
        try {
            helpers.emplace_back(work, part);
        } catch (const std::system_error&) {
            work(part);  // no thread to be had: this one does that share too
        }
    }
    work(0);
    for (std::thread& t : helpers) t.join();
}

Looked lookAtNext(Search* s, const Candidate& c, size_t index) {
    if (c.kind == EntryKind::Host && s->candidates.size() - index >= AheadMinimum &&
        (index < s->aheadFrom || index >= s->aheadFrom + s->ahead.size()))
        lookAhead(s, index);
    if (index >= s->aheadFrom && index < s->aheadFrom + s->ahead.size()) return s->ahead[index - s->aheadFrom];
    return lookAt(*s, c);
}

// Fills the record from the next candidate that the attribute set admits.
Status advance(Search* s, FindData* data) {
    constexpr uint8_t Special = AttrHidden | AttrSystem | AttrDirectory;
    while (s->next < s->candidates.size()) {
        const size_t index = s->next++;
        const Candidate& c = s->candidates[index];
        uint8_t attribute = 0;
        uint64_t size = 0;
        HostId host;
        DosStamp stamp{packDate(FirstYear, 1, 1), 0};
        if (c.kind == EntryKind::Label) {
            attribute = AttrVolume;
            struct stat st;
            if (::stat(s->dirPath.c_str(), &st) == 0) stamp = stampFromHost(st.st_mtime);
        } else if (s->kindOnly && c.kind == EntryKind::Host && (c.entry->type == DT_REG || c.entry->type == DT_DIR)) {
            // The listing told what it is; an entry gone since then is the walk's to notice.
            attribute = c.entry->type == DT_DIR ? AttrDirectory : 0;
            stamp = {};
        } else {
            const Looked l = lookAtNext(s, c, index);
            if (!l.present) continue;  // gone
            attribute = l.attribute;
            if (s->kindOnly) stamp = {};
            else stamp = stampFromHost(l.mtime);
            size = l.size;
            if (c.kind == EntryKind::Host && !s->kindOnly) host = l.host;
            if (s->attributes == AttrVolume) continue;
            if ((attribute & Special) & ~s->attributes) continue;
        }
        data->attribute = attribute;
        data->time = stamp.time;
        data->date = stamp.date;
        data->size = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
        data->fullSize = size;
        data->host = host;
        data->listed = c.kind != EntryKind::Host ? ListedKind::Unknown
                       : c.entry->type == DT_REG ? ListedKind::PlainFile
                       : c.entry->type == DT_DIR ? ListedKind::Directory
                                                 : ListedKind::Unknown;
        copyName(data, dosOf(*s, c));
        data->search = s->id;
        // The last one found: the table goes back to the cache alone, where the layer's own changes
        // then update it in place instead of copying it.
        if (s->next == s->candidates.size()) {
            s->table.reset();
            s->candidates = {};
            s->ahead = {};
            s->next = 0;
        }
        return {};
    }
    endSearch(*s);
    data->search = 0;
    return failWith(DosError::NoMoreFiles);
}

}  // namespace

Status findFirst(std::string_view pattern, uint8_t attributes, FindData* data, SearchDetail detail) {
    *data = FindData{};
    Resolved r;
    if (resolvePath(pattern, ResolveMode::Parent, &r) != DosError::None) {
        if (lastError() == DosError::FileNotFound) setLastError(DosError::PathNotFound);
        return lastFailure();
    }
    // A path naming a directory without a pattern ("A:\" or "A:\WORK\") searches for nothing there.
    std::string mask = r.name.empty() ? std::string() : r.name;
    if (mask.empty()) return failWith(DosError::NoMoreFiles);
    // The walk's look at the directory tells whether its cached names still hold.
    auto table = namesOf(r.hostParent, r.parentKnown ? &r.parentSt : nullptr);
    if (!table) {
        failFromErrno(errno, r.drive, IoKind::Read);
        if (lastError() == DosError::FileNotFound) setLastError(DosError::PathNotFound);
        return lastFailure();
    }
    bool root = r.components.size() <= 1;
    Search* s = newSearch();
    s->attributes = attributes;
    s->dirPath = r.hostParent;
    // Without hidden or system asked for, the bits decide what is found and must be read.
    s->kindOnly = detail == SearchDetail::Kind && (attributes & (AttrHidden | AttrSystem)) == (AttrHidden | AttrSystem);
    if (root && (attributes & AttrVolume)) {
        std::string label = volumeLabel(r.drive);
        // A label is an 11-byte field: the pattern sees its first 8 bytes as base, the rest as extension.
        std::string fields = label;
        size_t base = sjis::fitBytes(label, BaseBytes);
        if (label.size() > base) fields = label.substr(0, base) + "." + label.substr(base);
        if (!label.empty() && matchesPattern(mask, fields)) {
            s->label = std::move(label);
            s->candidates.push_back({EntryKind::Label});
        }
    }
    if (attributes != AttrVolume) {
        if (!root) {
            std::string parent = r.hostParent.substr(0, r.hostParent.find_last_of('/'));
            if (parent.empty()) parent.push_back('/');  // the root; GCC 12 at -O3 warns of an assignment here
            s->parentPath = std::move(parent);
            if (matchesPattern(mask, ".")) s->candidates.push_back({EntryKind::Dot});
            if (matchesPattern(mask, "..")) s->candidates.push_back({EntryKind::DotDot});
        }
        if (!hasWildcards(mask)) {
            // One name, one entry at most: looked up, so its cost does not grow with the directory.
            if (const NameEntry* e = table->find(nameMatchedBy(mask))) s->candidates.push_back({EntryKind::Host, e});
        } else {
            const bool everyName = matchesEveryName(mask);
            s->candidates.reserve(s->candidates.size() + table->entries.size());
            for (const auto& [host, e] : table->entries)
                if (everyName || matchesPattern(mask, e.dos())) s->candidates.push_back({EntryKind::Host, &e});
        }
        s->table = std::move(table);
        // Without the directory open (it went meanwhile, or no descriptor is left) the full paths still serve.
        if (!s->candidates.empty()) {
            s->dir = r.parentDir;
            if (!s->dir) {
                const int fd = ::open(r.hostParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (fd >= 0) s->dir = std::make_shared<const HostDirectory>(fd);
            }
            s->dirFd = s->dir ? s->dir->fd : -1;
        }
    }
    if (advance(s, data).failed()) return failWith(DosError::FileNotFound);
    return {};
}

Status findNext(FindData* data) {
    Search* s = searchOf(data->search);
    if (!s) return failWith(DosError::NoMoreFiles);
    return advance(s, data);
}

void findClose(FindData* data) {
    if (Search* s = searchOf(data->search)) endSearch(*s);
    data->search = 0;
}

}  // namespace kob::dos::hostdrive
