// Internal helpers of the window system: far-heap records and ring links.
#pragma once
#include <new>

#include "platform/machine/farheap.h"
#include "window/window.h"

namespace kob::win::detail {

template <class T>
T* allocateRecord() {
    void* memory = kob::heap::allocate(sizeof(T));
    return memory ? new (memory) T{} : nullptr;
}

template <class T>
void releaseRecord(T* record) {
    if (!record) return;
    record->~T();
    kob::heap::release(record);
}

// A ring head for the owner's control ring (index 0, pointing to itself).
Control* makeControlHead(Window* owner);
// Removes every control and frees the head.
void releaseControlRing(Control* head);

// The window's frame rectangle on the screen.
Rect screenFrame(const Window* window);
// Whether the screen record is Hidden (another program owns the screen).
bool screenHidden();

}  // namespace kob::win::detail
