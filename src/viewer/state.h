// The viewer's records: one entry of a list (FileEntry), the per-window state (ViewerState) and the codes
// of its sort keys, view styles and flags. Entries are known by their numbers in list order; the file list
// window has items (controls) only for the cells of its page, each bound to the number of its entry.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/dos/search.h"
#include "window/pictures.h"
#include "window/window.h"

namespace kob::viewer {

enum class SortKey : uint16_t { None = 0, Name = 1, Extension = 2, Newest = 3, Oldest = 4, Largest = 5, Smallest = 6 };
enum class ViewStyle : uint16_t { HorizSimple = 0, VertSimple = 1, Standard = 2 };

// DOS attribute bits of an entry.
enum Attribute : uint8_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrLabel = 0x08,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
    AttrAll = 0x3F,
};

enum ViewerFlag : uint16_t { ViewerBusy = 0x01 };  // a directory change with a possible prompt is running
enum EntryMark : uint8_t { EntryMarked = 0x01 };

constexpr size_t TitleBytes = 200;
constexpr size_t PathBytes = 80;
constexpr int MaxMasks = 10;
constexpr size_t MaskBytes = 13;
constexpr size_t NameBytes = 13;
constexpr size_t TitleCountLimit = 170;  // the entry count is shown only in a shorter title

// A cell item's key (Control::key): ItemAttached while it stands for an entry, whose number it holds in
// word1 (low half) and word2 (high half); ItemFresh for a spare one.
constexpr int16_t ItemFresh = -1;
constexpr int16_t ItemAttached = 0;

// One entry of a directory as read (64 bytes, the widest fields first so that it has no holes). The
// records are shared by every viewer that shows the same directory with the same masks (a Listing); the
// marks are each viewer's own.
struct FileEntry {
    dos::HostId host;       // the host file the name reached when listed: what a command may act on
    uint64_t fullSize = 0;  // size stops at 0xFFFFFFFF as DOS shows it; this is the whole, for the total
    uint32_t size = 0;
    uint16_t time = 0;  // DOS packed time
    uint16_t date = 0;  // DOS packed date
    char name[NameBytes] = {};
    uint8_t attributes = 0;
    win::Icon icon = win::Icon::File;
};
static_assert(sizeof(FileEntry) == 64);

// The records of one reading of a directory, on the far heap, in the order the reading found them (its
// directories first). Every viewer that reads the same directory with the same masks while the directory
// is unchanged holds the same listing; it goes with the last holder (reading.cpp).
struct Listing {
    Listing* next = nullptr;  // the next listing that readings may share
    uint32_t holders = 0;
    uint32_t count = 0;
    // Blocks of FirstBlockEntries, twice as many, ... up to LargestBlockEntries records, then blocks of
    // that many: a short list takes little more than its records, a long one no copying as it grows.
    FileEntry** blocks = nullptr;
    uint32_t blockCount = 0, blockCapacity = 0;
    // What a later reading must match to share it: the host directory and its modification and change
    // times (as the DOS name tables tell a changed directory), the generation, the path and the masks.
    uint64_t device = 0, inode = 0;
    int64_t modified = 0, changed = 0;
    uint64_t generation = 0;
    char path[PathBytes] = {};
    char masks[MaxMasks][MaskBytes] = {};
    uint16_t maskCount = 0;
};

constexpr uint32_t FirstBlockEntries = 16;
constexpr uint32_t LargestBlockEntries = 4096;
// The records in the growing blocks, before those of LargestBlockEntries each.
constexpr uint32_t GrowingBlockEntries = 2 * LargestBlockEntries - FirstBlockEntries;
constexpr uint32_t GrowingBlocks = 9;
static_assert(FirstBlockEntries << (GrowingBlocks - 1) == LargestBlockEntries);

struct ViewerState {
    static constexpr win::WindowType Type = win::WindowType::Viewer;

    char title[TitleBytes] = {};
    char path[PathBytes] = {};
    char masks[MaxMasks][MaskBytes] = {};
    SortKey sortKey = SortKey::Name;
    uint16_t maskChoice = 2;
    ViewStyle viewStyle = ViewStyle::HorizSimple;
    uint32_t markedCount = 0;
    uint64_t markedBytes = 0;
    win::Window* menuBar = nullptr;
    win::Window* fileList = nullptr;
    win::Window* beforeButton = nullptr;
    win::Window* nextButton = nullptr;
    win::Window* bPageButton = nullptr;
    win::Window* nPageButton = nullptr;
    win::Window* cornerBox = nullptr;
    win::Window* statusLine = nullptr;
    uint32_t cursor = 0;  // the cursor's entry number, 0 for none
    uint32_t hover = 0;   // the directory entry highlighted as a drop target, 0 at rest
    uint16_t maskCount = 1;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t boxWidth = 0, boxHeight = 0;
    int32_t perLine = 1;
    int32_t lines = 1;
    uint16_t flags = 0;  // ViewerFlag bits

    win::Window* viewer = nullptr;  // the window this state belongs to
    // Entry number k is record order[k - 1] of the listing; marks[r] holds the EntryMark bits of record r.
    // Numbers are 32-bit: the window system's 16-bit control index cannot number 100,000 entries.
    Listing* listing = nullptr;
    uint32_t* order = nullptr;
    uint8_t* marks = nullptr;
    uint32_t entryCount = 0;
    // The list window's items: one per cell that can show on the page, bound to the entry there and
    // bound anew when the list scrolls or is laid out or read again; cells[0] holds the lowest number.
    win::Control** cells = nullptr;
    uint32_t cellCount = 0;
    uint32_t cellCapacity = 0;
    uint32_t pageFirst = 0, pageLast = 0;  // the numbers the cells stand for; 0 when they must be bound anew
    win::Control* dragItem = nullptr;  // the item a drag of an entry carries, away from every cell
    // The marked directories have items too while the desktop's drop walks the items (bindPage).
    bool markedItems = false;
};

// Record r of the listing.
inline FileEntry* listingRecord(const Listing& listing, uint32_t r) {
    if (r < GrowingBlockEntries) {
        const uint32_t b = static_cast<uint32_t>(std::bit_width(r / FirstBlockEntries + 1)) - 1;
        return listing.blocks[b] + (r - FirstBlockEntries * ((1u << b) - 1));
    }
    const uint32_t t = r - GrowingBlockEntries;
    return listing.blocks[GrowingBlocks + t / LargestBlockEntries] + t % LargestBlockEntries;
}

// The record of entry number k (1-based), or null.
inline FileEntry* entryAt(const ViewerState& s, uint32_t k) {
    return k >= 1 && k <= s.entryCount && s.listing ? listingRecord(*s.listing, s.order[k - 1]) : nullptr;
}
inline bool entryMarked(const ViewerState& s, uint32_t k) {
    return k >= 1 && k <= s.entryCount && (s.marks[s.order[k - 1]] & EntryMarked) != 0;
}

// The entry number an item of the list stands for; 0 for any other control.
inline uint32_t itemNumber(const win::Control* item) {
    if (!item || item->key != ItemAttached) return 0;
    return static_cast<uint32_t>(item->word1) | (static_cast<uint32_t>(item->word2) << 16);
}
inline void bindItem(win::Control* item, uint32_t k) {
    item->key = k ? ItemAttached : ItemFresh;
    item->word1 = static_cast<uint16_t>(k & 0xFFFF);
    item->word2 = static_cast<uint16_t>(k >> 16);
}

}  // namespace kob::viewer
