// The viewer's records: one entry of a list (FileEntry), the per-window state (ViewerState) and the codes
// of its sort keys, view styles and flags. The file list window's entry items are its controls; each one
// points to its FileEntry, and the state keeps them in list order for numbered access.
#pragma once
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

// An entry item's key (Control::key): a fresh item has ItemFresh, ItemAttached once its FileEntry is set.
constexpr int16_t ItemFresh = -1;
constexpr int16_t ItemAttached = 0;

// The widest fields first, so that the record has no holes (64 bytes): a list holds one per entry.
struct FileEntry {
    dos::HostId host;       // the host file the name reached when listed: what a command may act on
    uint64_t fullSize = 0;  // size stops at 0xFFFFFFFF as DOS shows it; this is the whole, for the total
    uint32_t size = 0;
    uint16_t time = 0;  // DOS packed time
    uint16_t date = 0;  // DOS packed date
    char name[NameBytes] = {};
    uint8_t attributes = 0;
    win::Icon icon = win::Icon::File;
    uint8_t marked = 0;  // EntryMark bits
};

// A block of FileEntry records on the far heap: a list's records come from a few of these, not one
// heap block each, and go with them when the list is read again.
struct EntryBlock;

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
    win::Control* cursor = nullptr;
    win::Control* hover = nullptr;  // the directory entry highlighted as a drop target, none at rest
    uint16_t maskCount = 1;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t boxWidth = 0, boxHeight = 0;
    int32_t perLine = 1;
    int32_t lines = 1;
    uint16_t flags = 0;  // ViewerFlag bits

    win::Window* viewer = nullptr;  // the window this state belongs to
    // The entry items in list order: entries[k - 1] is entry number k. Rebuilt by every reading; the
    // window system's 16-bit control index cannot number a list of 100,000 entries.
    win::Control** entries = nullptr;
    uint32_t entryCount = 0;
    uint32_t entryCapacity = 0;
    EntryBlock* entryBlocks = nullptr;  // the newest block of the entries' records, the older ones behind it
};

inline FileEntry* entryOf(const win::Control* item) {
    return item && item->key == ItemAttached ? static_cast<FileEntry*>(item->data) : nullptr;
}

// The entry with number k (1-based), or null.
inline win::Control* entryAt(const ViewerState& s, uint32_t k) {
    return k >= 1 && k <= s.entryCount ? s.entries[k - 1] : nullptr;
}

}  // namespace kob::viewer
