// The six comparisons, the sort of the two ranges, and the mask line.
#include "viewer/sort.h"

#include <algorithm>
#include <cstring>

#include "base/sjis.h"
#include "window/window.h"

namespace kob::viewer {

namespace {

int byName(const FileEntry& a, const FileEntry& b) { return std::strcmp(a.name, b.name); }

int byExtension(const FileEntry& a, const FileEntry& b) {
    const bool aDot = a.name[0] == '.', bDot = b.name[0] == '.';
    if (aDot != bDot) return aDot ? -1 : 1;
    if (aDot) return byName(a, b);
    const char* ea = std::strchr(a.name, '.');
    const char* eb = std::strchr(b.name, '.');
    if (!ea != !eb) return ea ? 1 : -1;
    if (!ea) return byName(a, b);
    const int c = std::strcmp(ea + 1, eb + 1);
    return c != 0 ? c : byName(a, b);
}

int byTime(const FileEntry& a, const FileEntry& b, bool newestFirst) {
    int c = 0;
    if (a.date != b.date) c = a.date < b.date ? -1 : 1;
    else if (a.time != b.time) c = a.time < b.time ? -1 : 1;
    if (c != 0) return newestFirst ? -c : c;
    return byName(a, b);
}

int bySize(const FileEntry& a, const FileEntry& b, bool largestFirst) {
    const int32_t sa = static_cast<int32_t>(a.size), sb = static_cast<int32_t>(b.size);
    if (sa == sb) return 0;
    const int c = sa < sb ? -1 : 1;
    return largestFirst ? -c : c;
}

}  // namespace

int compareEntries(SortKey key, const FileEntry& a, const FileEntry& b) {
    switch (key) {
    case SortKey::Name: return byName(a, b);
    case SortKey::Extension: return byExtension(a, b);
    case SortKey::Newest: return byTime(a, b, true);
    case SortKey::Oldest: return byTime(a, b, false);
    case SortKey::Largest: return bySize(a, b, true);
    case SortKey::Smallest: return bySize(a, b, false);
    case SortKey::None: break;
    }
    return 0;
}

int sortList(ViewerState& s) {
    const uint32_t n = s.entryCount;
    if (n == 0) return 0;
    const SortKey key = s.sortKey;
    if (key < SortKey::Name || key > SortKey::Smallest) return 0;
    // The numbering sorted in place: no second array of the whole list, even for a while.
    const Listing& l = *s.listing;
    uint32_t d = 0;
    for (uint32_t k = 0; k < n; ++k)
        if (listingRecord(l, s.order[k])->attributes & AttrDirectory) d = k + 1;
    auto less = [key, &l](uint32_t a, uint32_t b) {
        return compareEntries(key, *listingRecord(l, a), *listingRecord(l, b)) < 0;
    };
    std::sort(s.order, s.order + d, less);
    std::sort(s.order + d, s.order + n, less);
    return 0;
}

void splitMaskLine(ViewerState& s, const char* line) {
    int count = 0;
    const char* p = line ? line : "";
    while (*p && count < MaxMasks) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        const size_t n = sjis::fitBytes(std::string_view(start, static_cast<size_t>(p - start)), MaskBytes - 1);
        std::memcpy(s.masks[count], start, n);
        s.masks[count][n] = '\0';
        ++count;
    }
    for (int i = count; i < MaxMasks; ++i) s.masks[i][0] = '\0';
    s.maskCount = static_cast<uint16_t>(count);
}

}  // namespace kob::viewer
