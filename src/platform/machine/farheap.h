// The far heap: a budgeted allocator for the shell's own records. "Free memory" is the budget left.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kob::heap {

void setBudget(uint64_t bytes);  // default from KOBHEAP, else a budget large enough for real use
void budgetFromEnvironment();    // takes KOBHEAP (bytes) again; the default when unset or not a number
uint64_t budget();
uint64_t freeBytes();
uint64_t usedBytes();         // bytes in blocks not yet released
void* allocate(size_t bytes);    // zero-filled; nullptr when the budget is exhausted
void release(void* block);       // nullptr is ignored

}  // namespace kob::heap
