// Directory reading and the file list.
#include "viewer/reading.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/sjis.h"
#include "files/doslayer.h"
#include "viewer/marked.h"
#include "viewer/sort.h"
#include "window/window.h"

namespace kob::viewer {

struct EntryBlock {
    EntryBlock* older = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    FileEntry* records() { return reinterpret_cast<FileEntry*>(this + 1); }
};

namespace {

constexpr size_t RootPatternLength = 6;  // "A:\*.*"
constexpr size_t PatternBytes = 128;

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

constexpr uint32_t FirstArrayEntries = 64;

bool growEntries(ViewerState& s) {
    if (s.entryCount < s.entryCapacity) return true;
    const uint32_t capacity = s.entryCapacity ? s.entryCapacity * 2 : FirstArrayEntries;
    auto** grown = static_cast<win::Control**>(heap::allocate(sizeof(win::Control*) * capacity));
    if (!grown) return false;
    if (s.entries) std::memcpy(grown, s.entries, sizeof(win::Control*) * s.entryCount);
    heap::release(s.entries);
    s.entries = grown;
    s.entryCapacity = capacity;
    return true;
}

// The array of a list's items cut to the list once it is read, as it doubled while it grew; kept as it is
// when the heap has no room for the copy.
void fitEntries(ViewerState& s) {
    if (s.entryCapacity <= FirstArrayEntries || s.entryCapacity - s.entryCount <= s.entryCount / 8) return;
    const uint32_t capacity = s.entryCount > FirstArrayEntries ? s.entryCount : FirstArrayEntries;
    auto** fitted = static_cast<win::Control**>(heap::allocate(sizeof(win::Control*) * capacity));
    if (!fitted) return;
    std::memcpy(fitted, s.entries, sizeof(win::Control*) * s.entryCount);
    heap::release(s.entries);
    s.entries = fitted;
    s.entryCapacity = capacity;
}

// Blocks grow from a few records to this many, so a short list takes little more than its records.
constexpr uint32_t FirstBlockEntries = 16;
constexpr uint32_t LargestBlockEntries = 4096;
static_assert(sizeof(EntryBlock) % alignof(FileEntry) == 0);

// A fresh record from the newest block, or from a new one; null when the heap has no room.
FileEntry* allocateEntry(ViewerState& s) {
    EntryBlock* block = s.entryBlocks;
    if (!block || block->used == block->capacity) {
        uint32_t capacity = block ? block->capacity * 2 : FirstBlockEntries;
        if (capacity > LargestBlockEntries) capacity = LargestBlockEntries;
        void* memory = heap::allocate(sizeof(EntryBlock) + sizeof(FileEntry) * capacity);
        if (!memory) return nullptr;
        block = new (memory) EntryBlock{s.entryBlocks, capacity, 0};
        s.entryBlocks = block;
    }
    return new (block->records() + block->used++) FileEntry{};
}

void releaseEntryBlocks(ViewerState& s) {
    while (EntryBlock* block = s.entryBlocks) {
        s.entryBlocks = block->older;
        heap::release(block);
    }
}

// Gives back the record allocateEntry handed out last.
void returnEntry(ViewerState& s) { --s.entryBlocks->used; }

// A record of what was found; null when the heap has no room.
FileEntry* makeRecord(ViewerState& s, uint8_t attributes, uint16_t time, uint16_t date, uint32_t size,
                      uint64_t fullSize, const char* name, const dos::HostId& host = {}) {
    FileEntry* e = allocateEntry(s);
    if (!e) return nullptr;
    e->attributes = attributes;
    e->time = time;
    e->date = date;
    e->size = size;
    e->fullSize = fullSize;
    sjis::copyBounded(e->name, NameBytes, name);
    e->icon = iconFor(e->name, attributes);
    e->marked = 0;
    e->host = host;
    return e;
}

FileEntry* makeRecord(ViewerState& s, const dos::FindData& f) {
    return makeRecord(s, f.attribute, f.time, f.date, f.size, f.fullSize, f.name, f.host);
}

// The item of a record at the next cell; false when it cannot be had.
bool attachEntry(ViewerState& s, CellPos& next, FileEntry* e) {
    if (!growEntries(s)) return false;
    win::Control* item = win::createControl(s.fileList, next.x, next.y, s.boxWidth, s.boxHeight);
    if (!item) return false;
    item->data = e;
    item->key = ItemAttached;
    s.entries[s.entryCount++] = item;
    next = nextCell(s, next);
    return true;
}

// One entry at the next cell; false when the item or its record cannot be had (nothing is left behind).
bool makeEntry(ViewerState& s, CellPos& next, FileEntry* e) {
    if (!e) return false;
    if (attachEntry(s, next, e)) return true;
    returnEntry(s);
    return false;
}

}  // namespace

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
    for (uint32_t k = 0; k < s.entryCount; ++k) {
        win::Control* item = s.entries[k];
        item->data = nullptr;
        win::removeControl(item);
    }
    releaseEntryBlocks(s);
    s.entryCount = 0;
    s.cursor = nullptr;
    s.hover = nullptr;
    // Controls of the list that are not entries do not exist; the ring is empty now.
    if (s.fileList) win::removeAllControls(s.fileList);
}

void releaseList(ViewerState& s) {
    releaseEntries(s);
    heap::release(s.entries);
    s.entries = nullptr;
    s.entryCapacity = 0;
}

int readPattern(ViewerState& s, const char* pattern, uint8_t attributes, CellPos& next) {
    const uint32_t before = s.entryCount;
    dos::FindData f{};
    // With the mask "*.*" the files' search is the directory search itself: its files are kept from the
    // first pass instead of searching the directory a second time (each search looks at every entry),
    // as their records, which get their items after the directories'.
    std::vector<FileEntry*> files;
    bool filesKept = false;
    if (s.entryCount == 0) {
        next = firstCell();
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
        filesKept = !synthetic && attributes != AttrDirectory && std::strcmp(pattern, all) == 0;
        bool first = true;
        // False when the heap has no room for the record.
        auto keep = [&] {
            // As the files' own search would: a first name beginning with "." is passed over.
            const bool kept = filesKept && !(f.attribute & AttrDirectory) && !(first && f.name[0] == '.');
            first = false;
            if (!kept) return true;
            FileEntry* e = makeRecord(s, f);
            if (e) files.push_back(e);
            return e != nullptr;
        };
        if (synthetic) {
            if (found.ok()) files::findClose(&f);
            if (!makeEntry(s, next, makeRecord(s, AttrDirectory | AttrArchive, 0, 0, 0, 0, ".."))) return -1;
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
            if (!makeEntry(s, next, makeRecord(s, f))) {
                files::findClose(&f);
                return -1;
            }
        }
        if (attributes == AttrDirectory) return static_cast<int>(s.entryCount - before);
    }
    if (filesKept) {
        for (FileEntry* e : files)
            if (!attachEntry(s, next, e)) return -1;
        return static_cast<int>(s.entryCount - before);
    }
    files::Status found = files::findFirst(pattern, attributes, &f);
    if (found.ok() && f.name[0] == '.') found = files::findNext(&f);
    for (; found.ok(); found = files::findNext(&f)) {
        if (f.attribute & AttrDirectory) continue;
        if (!makeEntry(s, next, makeRecord(s, f))) {
            files::findClose(&f);
            return -1;
        }
    }
    return static_cast<int>(s.entryCount - before);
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
    CellPos next = firstCell();
    int total = 0;
    for (int m = 0; m < s.maskCount; ++m) {
        char pattern[PatternBytes];
        sjis::copyBounded(pattern, sizeof pattern, dir);
        appendBounded(pattern, sizeof pattern, s.masks[m]);
        const int n = readPattern(s, pattern, AttrAll, next);
        if (n < 0) {
            releaseEntries(s);
            buildTitle(s);
            return -1;
        }
        total += n;
    }
    fitEntries(s);
    setContentExtent(s);
    s.fileList->scrollX = 0;
    s.fileList->scrollY = 0;
    s.cursor = entryAt(s, 1);
    sortList(s);
    buildTitle(s);
    return total;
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
    for (uint32_t k = 0; k < s.entryCount && markedCount() > 0; ++k) {
        const FileEntry* e = entryOf(s.entries[k]);
        if (!e) continue;
        char path[PathBytes];
        fullPath(s, *e, path);
        removeMarked(s.fileList->id, path);
    }
}

}  // namespace kob::viewer
