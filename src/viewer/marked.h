// The program-wide list of marked paths that commands receive: up to 20 full paths in the order they were
// marked, each with the id of the file list window that added it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kob::viewer {

constexpr int MarkedSlots = 20;
constexpr size_t MarkedPathBytes = 80;  // at most 79 characters

struct MarkedSlot {
    char path[MarkedPathBytes];
    uint16_t owner;
};

// Appends the path (cut to 79 characters) unless the list is full or holds the path under any owner.
void addMarked(uint16_t owner, const char* path);
// Removes the first slot with this owner and path, closing the gap.
void removeMarked(uint16_t owner, const char* path);
void clearMarked();
int markedCount();
const MarkedSlot* markedSlot(int k);  // 1..markedCount(), else null

}  // namespace kob::viewer
