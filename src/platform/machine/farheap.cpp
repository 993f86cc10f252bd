// The far heap: zero-filled blocks counted against a budget, so "free memory" means something on a host
// with gigabytes. Each block carries a small header with its size so release can give the bytes back.
#include "platform/machine/farheap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kob::heap {

namespace {

// The largest budget whose free-byte count still fits the memory window's eight digits, and ample room
// for a directory list of 100,000 entries.
constexpr uint64_t DefaultBudget = 99'999'999;

// The header keeps the payload aligned for any record type. Live blocks are linked into one list: the
// heap owns them until the process ends (the shell leaves application state to the process's end, as
// on DOS), so they stay reachable and a leak checker reports only blocks that really were lost.
struct alignas(std::max_align_t) BlockHeader {
    uint64_t size;   // payload bytes, as counted against the budget
    uint64_t magic;  // catches a release of something that did not come from here
    BlockHeader* prev;
    BlockHeader* next;
};
constexpr uint64_t BlockMagic = 0x4B4F4248454150ull;  // "KOBHEAP"

struct HeapState {
    std::mutex lock;
    bool configured = false;
    uint64_t budget = DefaultBudget;
    uint64_t used = 0;
    BlockHeader* live = nullptr;
};

HeapState& state() {
    static HeapState s;
    return s;
}

// Reads KOBHEAP once, on first use, unless a budget was set explicitly before.
void configure(HeapState& s) {
    if (s.configured) return;
    s.configured = true;
    const char* text = std::getenv("KOBHEAP");
    if (!text || !*text) return;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (end && *end == '\0' && text[0] != '-') s.budget = value;
}

}  // namespace

void budgetFromEnvironment() {
    HeapState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.configured = false;
    s.budget = DefaultBudget;
    configure(s);
}

void setBudget(uint64_t bytes) {
    HeapState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.configured = true;
    s.budget = bytes;
}

uint64_t budget() {
    HeapState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    configure(s);
    return s.budget;
}

uint64_t freeBytes() {
    HeapState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    configure(s);
    return s.used >= s.budget ? 0 : s.budget - s.used;
}

uint64_t usedBytes() {
    HeapState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.used;
}

void* allocate(size_t bytes) {
    HeapState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        configure(s);
        uint64_t left = s.used >= s.budget ? 0 : s.budget - s.used;
        if (bytes > left) return nullptr;
        s.used += bytes;
    }
    void* raw = bytes > SIZE_MAX - sizeof(BlockHeader) ? nullptr : std::calloc(1, sizeof(BlockHeader) + bytes);
    if (!raw) {
        std::lock_guard<std::mutex> guard(s.lock);
        s.used -= bytes;
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = bytes;
    header->magic = BlockMagic;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        header->next = s.live;
        if (s.live) s.live->prev = header;
        s.live = header;
    }
    return header + 1;
}

void release(void* block) {
    if (!block) return;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    if (header->magic != BlockMagic) return;  // not ours: leaking beats corrupting the count
    header->magic = 0;
    HeapState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.used = header->size > s.used ? 0 : s.used - header->size;
        if (header->prev) header->prev->next = header->next;
        else s.live = header->next;
        if (header->next) header->next->prev = header->prev;
    }
    std::free(header);
}

}  // namespace kob::heap
