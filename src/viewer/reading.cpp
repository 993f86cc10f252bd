// Directory reading and the file list.
#include "viewer/reading.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/sjis.h"
#include "files/doslayer.h"
#include "platform/dos/path.h"
#include "viewer/marked.h"
#include "viewer/sort.h"
#include "window/input.h"
#include "window/window.h"

namespace kob::viewer {

namespace {

constexpr size_t RootPatternLength = 6;  // "A:\*.*"
constexpr size_t PatternBytes = 128;

// The listings later readings may share, newest first, and the generation of the readings: a reading of a
// later generation never shares one of an earlier (the files in it may have changed).
Listing* g_listings = nullptr;
uint64_t g_generation = 1;

void appendBounded(char* out, size_t capacity, const char* text) {
    const size_t used = std::strlen(out);
    if (used + 1 >= capacity) return;
    sjis::copyBounded(out + used, capacity - used, text);
}

bool equalsIgnoringCase(const char* a, size_t n, const char* pattern) {
    if (std::strlen(pattern) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = pattern[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

uint32_t blockEntries(uint32_t b) { return b < GrowingBlocks ? FirstBlockEntries << b : LargestBlockEntries; }
uint32_t blockStart(uint32_t b) {
    return b < GrowingBlocks ? FirstBlockEntries * ((1u << b) - 1)
                             : GrowingBlockEntries + (b - GrowingBlocks) * LargestBlockEntries;
}

void releaseRecords(Listing& l) {
    for (uint32_t b = 0; b < l.blockCount; ++b) heap::release(l.blocks[b]);
    heap::release(l.blocks);
    l.blocks = nullptr;
    l.blockCount = l.blockCapacity = 0;
    l.count = 0;
}

Listing* newListing() {
    Listing* l = win::allocateRecord<Listing>();
    if (l) l->holders = 1;
    return l;
}

void letGo(Listing* l) {
    if (!l || --l->holders > 0) return;
    for (Listing** at = &g_listings; *at; at = &(*at)->next)
        if (*at == l) {
            *at = l->next;
            break;
        }
    releaseRecords(*l);
    win::releaseRecord(l);
}

// A fresh record at the listing's end, from its last block or a new one; null when the heap has no room.
FileEntry* allocateEntry(Listing& l) {
    const uint32_t b = l.blockCount;
    if (l.count == (b ? blockStart(b - 1) + blockEntries(b - 1) : 0)) {
        if (b == l.blockCapacity) {
            const uint32_t capacity = l.blockCapacity ? 2 * l.blockCapacity : 16;
            auto** grown = static_cast<FileEntry**>(heap::allocate(sizeof(FileEntry*) * capacity));
            if (!grown) return nullptr;
            if (l.blocks) std::memcpy(grown, l.blocks, sizeof(FileEntry*) * l.blockCount);
            heap::release(l.blocks);
            l.blocks = grown;
            l.blockCapacity = capacity;
        }
        void* memory = heap::allocate(sizeof(FileEntry) * blockEntries(b));
        if (!memory) return nullptr;
        l.blocks[l.blockCount++] = static_cast<FileEntry*>(memory);
    }
    return new (listingRecord(l, l.count++)) FileEntry{};
}

// A record of what was found; null when the heap has no room.
FileEntry* makeRecord(ViewerState& s, uint8_t attributes, uint16_t time, uint16_t date, uint32_t size,
                      uint64_t fullSize, const char* name, const dos::HostId& host = {}) {
    FileEntry* e = allocateEntry(*s.listing);
    if (!e) return nullptr;
    e->attributes = attributes;
    e->time = time;
    e->date = date;
    e->size = size;
    e->fullSize = fullSize;
    sjis::copyBounded(e->name, NameBytes, name);
    e->icon = iconFor(e->name, attributes);
    e->host = host;
    return e;
}

FileEntry* makeRecord(ViewerState& s, const dos::FindData& f) {
    return makeRecord(s, f.attribute, f.time, f.date, f.size, f.fullSize, f.name, f.host);
}

int64_t nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// What a reading of the state's directory and masks must match to share a listing: false when the
// directory cannot be looked at (the reading is then the viewer's own). The directory's identity and times
// are those the DOS name tables go by: while they stay, a search finds the names it found before, so the
// listing is what a reading would give, but for files changed in place (readAfresh).
bool listingKey(const ViewerState& s, const char* dir, Listing& key) {
    // "A:\WORK\" as "A:\WORK"; the root keeps its separator.
    char path[PatternBytes];
    sjis::copyBounded(path, sizeof path, dir);
    const size_t n = std::strlen(path);
    if (n > 3 && path[n - 1] == '\\') path[n - 1] = '\0';
    dos::Resolved r;
    if (dos::resolvePath(path, dos::ResolveMode::Existing, &r) != dos::DosError::None || !r.exists) return false;
    key.device = r.st.st_dev;
    key.inode = r.st.st_ino;
    key.modified = nanoseconds(r.st.st_mtim);
    key.changed = nanoseconds(r.st.st_ctim);
    key.generation = g_generation;
    std::memcpy(key.path, s.path, PathBytes);
    std::memcpy(key.masks, s.masks, sizeof key.masks);
    key.maskCount = s.maskCount;
    return true;
}

bool sameKey(const Listing& a, const Listing& b) {
    if (a.device != b.device || a.inode != b.inode || a.modified != b.modified || a.changed != b.changed ||
        a.generation != b.generation || a.maskCount != b.maskCount || std::strcmp(a.path, b.path) != 0)
        return false;
    for (int m = 0; m < a.maskCount && m < MaxMasks; ++m)
        if (std::strcmp(a.masks[m], b.masks[m]) != 0) return false;
    return true;
}

// A listing of this generation for the state's path and masks, before the directory is looked at.
bool mayShare(const ViewerState& s) {
    for (const Listing* l = g_listings; l; l = l->next) {
        if (l->generation != g_generation || l->maskCount != s.maskCount || std::strcmp(l->path, s.path) != 0) continue;
        bool same = true;
        for (int m = 0; m < s.maskCount && same; ++m) same = std::strcmp(l->masks[m], s.masks[m]) == 0;
        if (same) return true;
    }
    return false;
}

Listing* findListing(const Listing& key) {
    for (Listing* l = g_listings; l; l = l->next)
        if (sameKey(*l, key)) return l;
    return nullptr;
}

void shareListing(Listing& l, const Listing& key) {
    l.device = key.device;
    l.inode = key.inode;
    l.modified = key.modified;
    l.changed = key.changed;
    l.generation = key.generation;
    std::memcpy(l.path, key.path, PathBytes);
    std::memcpy(l.masks, key.masks, sizeof l.masks);
    l.maskCount = key.maskCount;
    l.next = g_listings;
    g_listings = &l;
}

// The viewer's numbering of its listing: the directories first, then the rest, each in the order read
// (the order a reading put them in), and no marks. False when the heap has no room.
bool numberEntries(ViewerState& s) {
    const Listing& l = *s.listing;
    const uint32_t n = l.count;
    if (n == 0) return true;
    void* memory = heap::allocate((sizeof(uint32_t) + sizeof(uint8_t)) * size_t(n));
    if (!memory) return false;
    s.order = static_cast<uint32_t*>(memory);
    s.marks = reinterpret_cast<uint8_t*>(s.order + n);
    uint32_t k = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t r = 0; r < n; ++r)
            if (((listingRecord(l, r)->attributes & AttrDirectory) != 0) == (pass == 0)) s.order[k++] = r;
    s.entryCount = n;
    return true;
}

}  // namespace

void readAfresh() { ++g_generation; }

uint32_t listingCount() {
    uint32_t n = 0;
    for (const Listing* l = g_listings; l; l = l->next) ++n;
    return n;
}

win::Icon iconFor(const char* name, uint8_t attributes) {
    struct Row {
        const char* pattern;
        win::Icon icon;
    };
    static constexpr Row Table[] = {
        {".bat", win::Icon::Batch}, {".exe", win::Icon::Program}, {".com", win::Icon::Program}};
    const size_t length = std::strlen(name);
    const char* dot = std::strchr(name, '.');
    const size_t base = dot ? static_cast<size_t>(dot - name) : length;
    for (const Row& r : Table) {
        const size_t p = std::strlen(r.pattern);
        if (equalsIgnoringCase(name, length < 12 ? length : 12, r.pattern)) return r.icon;
        if (p <= 8 && equalsIgnoringCase(name, base < 8 ? base : 8, r.pattern)) return r.icon;
        if (dot) {
            const size_t ext = std::strlen(dot);
            if (equalsIgnoringCase(dot, ext < 4 ? ext : 4, r.pattern)) return r.icon;
        }
    }
    return (attributes & AttrDirectory) ? win::Icon::Directory : win::Icon::File;
}

void releaseEntries(ViewerState& s) {
    letGo(s.listing);
    s.listing = nullptr;
    heap::release(s.order);
    s.order = nullptr;
    s.marks = nullptr;
    s.entryCount = 0;
    s.cursor = 0;
    s.hover = 0;
    // The list's controls are the cells and the drag item; the ring is empty now, and a drag ended here
    // carries nothing of it any more.
    if (s.dragItem && win::drag().item == s.dragItem) win::drag().item = nullptr;
    s.cellCount = 0;
    s.pageFirst = s.pageLast = 0;
    s.dragItem = nullptr;
    s.markedItems = false;
    if (s.fileList) win::removeAllControls(s.fileList);
}

void releaseList(ViewerState& s) {
    releaseEntries(s);
    heap::release(s.cells);
    s.cells = nullptr;
    s.cellCapacity = 0;
}

int readPattern(ViewerState& s, const char* pattern, uint8_t attributes) {
    Listing& l = *s.listing;
    const uint32_t before = l.count;
    dos::FindData f{};
    // With the mask "*.*" the files' search is the directory search itself: its files are kept from the
    // first pass instead of searching the directory a second time (each search looks at every entry);
    // the numbering puts them after the directories.
    if (l.count == 0) {
        char all[PatternBytes];
        sjis::copyBounded(all, sizeof all, pattern);
        char* cut = std::strrchr(all, '\\');
        if (cut) cut[1] = '\0';
        else all[0] = '\0';
        appendBounded(all, sizeof all, "*.*");
        files::Status found = files::findFirst(all, attributes, &f);
        if (found.error() == files::DosError::FileNotFound || found.error() == files::DosError::NoMoreFiles) return 0;
        const bool root = std::strlen(all) <= RootPatternLength;
        const bool synthetic = !root && (found.failed() || f.name[0] != '.');
        const bool filesKept = !synthetic && attributes != AttrDirectory && std::strcmp(pattern, all) == 0;
        bool first = true;
        // False when the heap has no room for the record.
        auto keep = [&] {
            // As the files' own search would: a first name beginning with "." is passed over.
            const bool kept = filesKept && !(f.attribute & AttrDirectory) && !(first && f.name[0] == '.');
            first = false;
            return !kept || makeRecord(s, f) != nullptr;
        };
        if (synthetic) {
            if (found.ok()) files::findClose(&f);
            if (!makeRecord(s, AttrDirectory | AttrArchive, 0, 0, 0, 0, "..")) return -1;
            found = files::findFirst(all, AttrDirectory, &f);
        } else {
            // The leading "." entries ("." and ".." where the root lists them) are no entries here.
            for (int dots = root ? 2 : 1; dots > 0 && found.ok() && f.name[0] == '.'; --dots) {
                if (!keep()) {
                    files::findClose(&f);
                    return -1;
                }
                found = files::findNext(&f);
            }
        }
        for (; found.ok(); found = files::findNext(&f)) {
            if (!keep()) {
                files::findClose(&f);
                return -1;
            }
            if (!(f.attribute & AttrDirectory)) continue;
            if (!makeRecord(s, f)) {
                files::findClose(&f);
                return -1;
            }
        }
        if (attributes == AttrDirectory || filesKept) return static_cast<int>(l.count - before);
    }
    files::Status found = files::findFirst(pattern, attributes, &f);
    if (found.ok() && f.name[0] == '.') found = files::findNext(&f);
    for (; found.ok(); found = files::findNext(&f)) {
        if (f.attribute & AttrDirectory) continue;
        if (!makeRecord(s, f)) {
            files::findClose(&f);
            return -1;
        }
    }
    return static_cast<int>(l.count - before);
}

int readDirectory(ViewerState& s) {
    if (!s.fileList) return -1;
    releaseEntries(s);
    s.markedCount = 0;
    s.markedBytes = 0;
    layoutCells(s);
    char dir[PatternBytes];
    sjis::copyBounded(dir, sizeof dir, s.path);
    files::addSeparator(dir, PathBytes);
    files::dosForm(dir);
    s.fileList->maxWidth = s.fileList->width;
    s.fileList->maxHeight = s.fileList->height;
    if (s.masks[0][0] == '\0' || s.maskCount == 0) {
        sjis::copyBounded(s.masks[0], MaskBytes, "*.*");
        s.masks[1][0] = '\0';
        s.maskCount = 1;
    }
    if (s.maskCount > MaxMasks) s.maskCount = MaxMasks;
    auto fail = [&] {
        releaseEntries(s);
        buildTitle(s);
        return -1;
    };
    // The directory is looked at only when another listing may be shared (a directory that cannot be
    // looked at then shows itself in the reading alone), and after a reading of its own, for later ones.
    Listing key;
    if (Listing* same = mayShare(s) && listingKey(s, dir, key) ? findListing(key) : nullptr) {
        ++same->holders;
        s.listing = same;
    } else {
        s.listing = newListing();
        if (!s.listing) return fail();
        for (int m = 0; m < s.maskCount; ++m) {
            char pattern[PatternBytes];
            sjis::copyBounded(pattern, sizeof pattern, dir);
            appendBounded(pattern, sizeof pattern, s.masks[m]);
            if (readPattern(s, pattern, AttrAll) < 0) return fail();
        }
        if (listingKey(s, dir, key)) shareListing(*s.listing, key);
    }
    if (!numberEntries(s)) return fail();
    setContentExtent(s);
    s.fileList->scrollX = 0;
    s.fileList->scrollY = 0;
    s.cursor = s.entryCount ? 1 : 0;
    sortList(s);
    buildTitle(s);
    bindPage(s);
    return static_cast<int>(s.entryCount);
}

void buildTitle(ViewerState& s) {
    char text[TitleBytes];
    sjis::copyBounded(text, sizeof text, s.path);
    files::addSeparator(text, sizeof text);
    for (int m = 0; m < s.maskCount && m < MaxMasks; ++m) {
        appendBounded(text, sizeof text, s.masks[m]);
        appendBounded(text, sizeof text, " ");
    }
    files::displayForm(text);
    if (std::strlen(text) < TitleCountLimit) {
        char count[40];
        std::snprintf(count, sizeof count, "%lu dir/file(s) exist.", static_cast<unsigned long>(s.entryCount));
        appendBounded(text, sizeof text, count);
    }
    std::memcpy(s.title, text, sizeof text);
}

void fullPath(const ViewerState& s, const FileEntry& e, char out[PathBytes]) {
    sjis::copyBounded(out, PathBytes, s.path);
    files::addSeparator(out, PathBytes);
    appendBounded(out, PathBytes, e.name);
}

void removeViewerPaths(ViewerState& s) {
    if (markedCount() == 0 || !s.fileList) return;
    for (uint32_t k = 1; k <= s.entryCount && markedCount() > 0; ++k) {
        const FileEntry* e = entryAt(s, k);
        if (!e) continue;
        char path[PathBytes];
        fullPath(s, *e, path);
        removeMarked(s.fileList->id, path);
    }
}

}  // namespace kob::viewer
