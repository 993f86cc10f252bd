// Task kernel: the nominal carve rule over one stack area, and the real switching on Boost.Context fibers.
#include "platform/machine/tasks.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <cstdlib>
#include <new>
#include <utility>

#include "platform/machine/host.h"

#if defined(__SANITIZE_ADDRESS__)
#define KOB_TASKS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOB_TASKS_ASAN 1
#endif
#endif
#if defined(KOB_TASKS_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace kob::tasks {

namespace ctx = boost::context;

namespace {

// Context numbers besides the slot indexes: the code that called start, and a task that has just ended.
constexpr int Outside = -1;
constexpr int Finished = -2;

struct StackBounds {
    const void* bottom = nullptr;
    size_t size = 0;
};

struct Slot {
    bool occupied = false;
    Entry entry = nullptr;
    uint16_t stackBase = 0;
    ctx::fiber context;  // the suspended context; empty while the task runs
    StackBounds bounds;
};

struct Kernel {
    Slot slots[SlotCount];
    int index = 0;          // slots filled before the start, the running task after
    uint32_t limit = 0;     // carve pointer before the start, the running task's base after
    bool launched = false;  // start has taken slot 0; no more creation
    bool running = false;   // control is inside a task
    bool unwinding = false;
    int executing = Outside;       // the context on the processor
    int switchingFrom = Outside;   // the context that just gave up the processor
    ctx::fiber outside;            // the caller of start while tasks run
    StackBounds outsideBounds;
};

// Never destroyed: at exit the tasks stay suspended instead of being unwound from a static destructor.
Kernel& kernel() {
    static Kernel* k = new Kernel;
    return *k;
}

// Stack allocation that tells the sanitizer where the stack lies, lets the leak checker see what a
// suspended task holds (the process may end while one is suspended), and leaves no stale poison behind.
struct TaskStack {
    ctx::protected_fixedsize_stack inner{RealStackBytes};
    StackBounds* bounds;

    ctx::stack_context allocate() {
        ctx::stack_context s = inner.allocate();
        bounds->bottom = static_cast<char*>(s.sp) - s.size;
        bounds->size = s.size;
#if defined(KOB_TASKS_ASAN)
        const size_t guard = ctx::stack_traits::page_size();
        __lsan_register_root_region(static_cast<const char*>(bounds->bottom) + guard, s.size - guard);
#endif
        return s;
    }
    void deallocate(ctx::stack_context& s) noexcept {
#if defined(KOB_TASKS_ASAN)
        char* bottom = static_cast<char*>(s.sp) - s.size;
        const size_t guard = ctx::stack_traits::page_size();
        __lsan_unregister_root_region(bottom + guard, s.size - guard);
        __asan_unpoison_memory_region(bottom, s.size);
#endif
        inner.deallocate(s);
    }
};

// Thrown on a suspended task's stack to unwind it for resetForTests.
struct Unwind {};

[[maybe_unused]] StackBounds& boundsOf(int context) {
    Kernel& k = kernel();
    return context == Outside ? k.outsideBounds : k.slots[context].bounds;
}

ctx::fiber& fiberOf(int context) {
    Kernel& k = kernel();
    return context == Outside ? k.outside : k.slots[context].context;
}

void beginSwitch(void** fakeStack, int to) {
#if defined(KOB_TASKS_ASAN)
    const StackBounds& b = boundsOf(to);
    __sanitizer_start_switch_fiber(fakeStack, b.bottom, b.size);
#else
    (void)fakeStack;
    (void)to;
#endif
}

// On arrival: note the bounds of the stack we came from (the caller of start has no others on record).
void endSwitch(void* fakeStack) {
#if defined(KOB_TASKS_ASAN)
    Kernel& k = kernel();
    StackBounds from;
    __sanitizer_finish_switch_fiber(fakeStack, &from.bottom, &from.size);
    if (k.switchingFrom == Outside && (from.bottom != k.outsideBounds.bottom || from.size != k.outsideBounds.size)) {
        // The leak checker scans only the stack in use; the caller of start holds data too.
        if (k.outsideBounds.bottom) __lsan_unregister_root_region(k.outsideBounds.bottom, k.outsideBounds.size);
        k.outsideBounds = from;
        if (from.bottom) __lsan_register_root_region(from.bottom, from.size);
    }
#else
    (void)fakeStack;
#endif
}

// Keep the context of whoever switched to us in its own place.
void adopt(ctx::fiber&& from) {
    Kernel& k = kernel();
    if (k.switchingFrom == Finished) return;  // that context is gone; `from` is empty
    fiberOf(k.switchingFrom) = std::move(from);
}

void transfer(int to) {
    Kernel& k = kernel();
    ctx::fiber target = std::move(fiberOf(to));
    k.switchingFrom = k.executing;
    k.executing = to;
    void* fakeStack = nullptr;
    beginSwitch(&fakeStack, to);
    ctx::fiber back = std::move(target).resume();
    endSwitch(fakeStack);
    adopt(std::move(back));
    if (k.unwinding && k.executing != Outside) throw Unwind{};
}

int nextOccupied(int from) {
    Kernel& k = kernel();
    for (int step = 1; step <= SlotCount; ++step) {
        int i = (from + step) % SlotCount;
        if (k.slots[i].occupied) return i;
    }
    return Outside;
}

ctx::fiber taskBody(int self, ctx::fiber&& from) {
    Kernel& k = kernel();
    endSwitch(nullptr);
    adopt(std::move(from));
    if (!k.unwinding) {
        try {
            k.slots[self].entry();
        } catch (const Unwind&) {
        }
    }
    // The entry has returned (the shell's never do) or the task was unwound: the slot empties and the
    // processor goes to the next task, or back to the caller of start when none is left.
    k.slots[self].occupied = false;
    int next = k.unwinding ? Outside : nextOccupied(self);
    if (next == Outside) {
        k.running = false;
    } else {
        k.index = next;
        k.limit = k.slots[next].stackBase;
    }
    k.switchingFrom = Finished;
    k.executing = next;
    beginSwitch(nullptr, next);
    return std::move(fiberOf(next));
}

// Enters the kernel from outside and comes back when a task stops it or every task has ended.
void run() {
    Kernel& k = kernel();
    if (k.running || k.executing != Outside) return;
    if (!k.launched) {
        k.launched = true;
        k.index = 0;
    }
    if (!k.slots[k.index].occupied) {
        int next = nextOccupied(k.index);
        if (next == Outside) return;
        k.index = next;
    }
    k.limit = k.slots[k.index].stackBase;
    k.running = true;
    transfer(k.index);
}

}  // namespace

int create(Entry entry, uint16_t size) {
    Kernel& k = kernel();
    if (k.launched || entry == nullptr || k.index >= SlotCount) return 0;
    uint32_t end = k.limit + size;
    if (end >= CreatorStackPosition) return 0;
    Slot& slot = k.slots[k.index];
    try {
        slot.context = ctx::fiber(std::allocator_arg, TaskStack{{RealStackBytes}, &slot.bounds},
                                  [self = k.index](ctx::fiber&& from) { return taskBody(self, std::move(from)); });
    } catch (const std::bad_alloc&) {
        return 0;
    }
    slot.occupied = true;
    slot.entry = entry;
    slot.stackBase = static_cast<uint16_t>(k.limit);
    ++k.index;
    k.limit = end;
    return 1;
}

void start() {
    run();
    // Only reached when every task's entry has returned.
    std::exit(0);
}

void yield() {
    Kernel& k = kernel();
    if (k.unwinding) return;
    if (!k.running) {
        host::poll();
        return;
    }
    int from = k.index;
    // The front end is served from the main-loop task only.
    if (from == 0) host::poll();
    int next = nextOccupied(from);
    if (next == from || next == Outside) return;
    k.index = next;
    k.limit = k.slots[next].stackBase;
    transfer(next);
}

int current() { return kernel().index; }

bool started() { return kernel().running; }

void runForTests() { run(); }

void runUntilStopped() { run(); }
void stop() { stopForTests(); }
void unwindAll() { resetForTests(); }

void stopForTests() {
    Kernel& k = kernel();
    if (!k.running) return;
    k.running = false;
    transfer(Outside);
}

void resetForTests() {
    Kernel& k = kernel();
    if (k.running || k.executing != Outside) return;
    k.unwinding = true;
    for (int i = 0; i < SlotCount; ++i) {
        if (k.slots[i].occupied && k.slots[i].context) transfer(i);
    }
    k.unwinding = false;
    for (Slot& slot : k.slots) slot = Slot{};
    k.index = 0;
    k.limit = 0;
    k.launched = false;
    k.switchingFrom = Outside;
}

uint16_t stackBase(int slot) {
    if (slot < 0 || slot >= SlotCount) return 0;
    return kernel().slots[slot].stackBase;
}

uint16_t stackLimit() { return static_cast<uint16_t>(kernel().limit); }

}  // namespace kob::tasks
