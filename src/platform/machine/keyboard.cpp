// Keyboard services: a type-ahead ring buffer filled by the front end and read in the BIOS's modes.
#include "platform/machine/keyboard.h"

#include "platform/machine/tasks.h"
#include "platform/machine/host.h"

namespace kob::kbd {

namespace {

struct TypeAhead {
    KeyWord keys[BufferSize];
    int head = 0;  // the oldest waiting key
    int count = 0;
    uint8_t shift = 0;
};

TypeAhead buffer;

KeyWord take() {
    KeyWord key = buffer.keys[buffer.head];
    buffer.head = (buffer.head + 1) % BufferSize;
    --buffer.count;
    return key;
}

}  // namespace

KeyWord readKey(ReadMode mode) {
    if (mode == ReadMode::Peek) {
        // A key the host has for us goes into the buffer first, as the BIOS's would have by now; the host
        // is served from the main-loop task only.
        if (buffer.count == 0 && (!tasks::started() || tasks::current() == 0)) host::poll();
        return buffer.count > 0 ? buffer.keys[buffer.head] : NoKey;
    }
    if (mode != ReadMode::Scan && mode != ReadMode::Word) {
        if (buffer.count > 0) take();
        return NoKey;
    }
    // Nothing waiting: let the front end wait for input (or the next timer) instead of spinning.
    if (buffer.count == 0) host::idle();
    KeyWord key = NoKey;
    if (buffer.count > 0) {
        key = take();
        if (mode == ReadMode::Scan) key = scanOf(key);
    }
    if (tasks::started()) tasks::yield();
    return key;
}

uint8_t shiftState() { return buffer.shift; }

KeyWord takeKey() { return buffer.count > 0 ? take() : NoKey; }

void reset() {
    buffer.head = 0;
    buffer.count = 0;
}

bool hostPush(KeyWord key) {
    if (key < 0 || buffer.count == BufferSize) return false;
    buffer.keys[(buffer.head + buffer.count) % BufferSize] = key & 0xFFFF;
    ++buffer.count;
    return true;
}

void hostSetShift(uint8_t shift) { buffer.shift = shift; }

int pending() { return buffer.count; }

}  // namespace kob::kbd
