// The list of marked paths.
#include "viewer/marked.h"

#include <cstring>

#include "base/sjis.h"

namespace kob::viewer {

namespace {

// Keeps one ordered list of paths shared by the whole program, with the first g_count slots in
// use. Adding and removing both cut the path through bounded before comparing, so an overlong path
// still matches its stored form. Clearing only resets the count.
MarkedSlot g_slots[MarkedSlots];
int g_count = 0;

// The path as the list stores it: cut to 79 bytes without splitting a double-byte character.
void bounded(const char* path, char out[MarkedPathBytes]) {
    const size_t n = sjis::fitBytes(path, MarkedPathBytes - 1);
    std::memcpy(out, path, n);
    out[n] = '\0';
}

}  // namespace

void addMarked(uint16_t owner, const char* path) {
    if (!path || g_count >= MarkedSlots) return;
    char cut[MarkedPathBytes];
    bounded(path, cut);
    for (int i = 0; i < g_count; ++i)
        if (std::strcmp(g_slots[i].path, cut) == 0) return;
    std::memcpy(g_slots[g_count].path, cut, sizeof cut);
    g_slots[g_count].owner = owner;
    ++g_count;
}

// The owner must match too, so one window cannot remove another's mark. Later slots move down one
// place, which keeps the marking order and the 1-based numbering without gaps.
void removeMarked(uint16_t owner, const char* path) {
    if (!path) return;
    char cut[MarkedPathBytes];
    bounded(path, cut);
    for (int i = 0; i < g_count; ++i) {
        if (g_slots[i].owner != owner || std::strcmp(g_slots[i].path, cut) != 0) continue;
        for (int j = i + 1; j < g_count; ++j) g_slots[j - 1] = g_slots[j];
        --g_count;
        return;
    }
}

void clearMarked() { g_count = 0; }
int markedCount() { return g_count; }
const MarkedSlot* markedSlot(int k) { return k >= 1 && k <= g_count ? &g_slots[k - 1] : nullptr; }

}  // namespace kob::viewer
