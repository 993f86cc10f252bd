// The memory window: one text line telling how much of the far heap is still free, renewed by its timer
// only when the amount changed.
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::acc {

constexpr int32_t MemoryX = 472, MemoryY = 80;  // from the desktop's scroll origin
constexpr int32_t MemoryWidth = 160, MemoryHeight = 16;
constexpr uint32_t MemoryInterval = 200;        // hundredths
constexpr char MemoryTitle[] = "memory";
constexpr char MemoryFormat[] = " %ld bytes free  ";

// 0, or -1 when the window cannot be made. With a desktop record (24 bytes) the window comes back as
// recorded; without one it opens at the default place.
int openMemoryWindow(const uint8_t* record);
// The same, giving the window (null on failure).
win::Window* makeMemoryWindow(const uint8_t* record);
win::Reply memoryHandler(win::Window* window, const win::Message& message);

// The free memory as the window shows it (the far heap's free bytes, at most 2^31 - 1).
int32_t freeMemory();
// The value the window showed last.
int32_t shownFreeMemory(const win::Window* window);

}  // namespace kob::acc
