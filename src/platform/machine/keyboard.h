// Keyboard services: read key in the peek and wait modes, shift state, keyboard reset, and the host side
// that fills the type-ahead buffer.
#pragma once
#include <cstdint>
#include "platform/machine/keys.h"

namespace kob::kbd {

// The BIOS's numbers for the modes; any number but the three reading ones only takes the waiting key.
enum class ReadMode : int {
    Discard = 0,     // remove a waiting key, return -1, no yield
    Peek = 'D',      // the waiting key word or -1, not removed, no yield
    Scan = 0x27,     // remove a waiting key, return its scan code; yields once
    Word = 0x29,     // remove a waiting key, return the whole key word; yields once
};

KeyWord readKey(ReadMode mode);
uint8_t shiftState();
// Removes and gives the waiting key word (NoKey when none), without waiting or yielding: for a program
// on the terminal, which takes the keys while the shell's tasks stand still.
KeyWord takeKey();
void reset();            // empties the type-ahead buffer

// Host side (front ends and tests).
constexpr int BufferSize = 16;
bool hostPush(KeyWord key);  // false when the type-ahead buffer is full (the key is lost, as on the PC-98)
void hostSetShift(uint8_t shift);
int pending();

}  // namespace kob::kbd
