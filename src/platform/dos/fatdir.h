// Directories: 32-byte entries with 8.3 Shift-JIS names, read whole and written back entry by entry.
// Long-name entries are read past; the short entry is what a directory lists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"
#include "platform/dos/fatfs.h"
#include "platform/dos/volume.h"

namespace kob::dos::fat {

constexpr size_t ShortNameBytes = 11;

// Byte offsets of the fields of an entry.
enum EntryField : uint32_t {
    FieldName = 0,
    FieldAttributes = 11,
    FieldCase = 12,  // letter case bits of other systems: a new DOS name has none
    FieldClusterHigh = 20,
    FieldTime = 22,
    FieldDate = 24,
    FieldCluster = 26,
    FieldSize = 28,
};

// First name bytes with a meaning of their own.
enum EntryMark : uint8_t {
    MarkEnd = 0x00,      // this and every later entry unused
    MarkKanjiE5 = 0x05,  // a name whose first byte is 0xE5
    MarkDeleted = 0xE5,
};

constexpr uint8_t AttrLongName = 0x0F;  // read-only, hidden, system and volume together
constexpr uint8_t LongNameLast = 0x40;  // in the sequence byte of the first long-name entry

// A name as the DOS layer gives it ("NAME.EXT") in the 11 bytes of an entry, letters in upper case. False
// for a name DOS does not allow: an empty or long base, a long extension, a forbidden character, a
// wildcard, "." or "..".
bool packName(std::string_view name, uint8_t out[ShortNameBytes]);
// The 11 bytes of an entry as "NAME.EXT", bounded to VolumeNameBytes with its NUL.
void unpackName(const uint8_t name[ShortNameBytes], char out[VolumeNameBytes]);
uint8_t longNameChecksum(const uint8_t name[ShortNameBytes]);

// One directory read whole: its bytes and the device sector of each of its sectors.
struct Directory {
    uint32_t firstCluster = RootCluster;
    std::vector<uint64_t> sectors;
    std::vector<uint8_t> bytes;
    uint32_t slotCount() const { return static_cast<uint32_t>(bytes.size() / DirEntryBytes); }
    uint8_t* slot(uint32_t n) { return &bytes[static_cast<size_t>(n) * DirEntryBytes]; }
    const uint8_t* slot(uint32_t n) const { return &bytes[static_cast<size_t>(n) * DirEntryBytes]; }
};

Status loadDirectory(Fs* fs, uint32_t firstCluster, Directory* out);
// Writes the sectors that hold slots [first, first + count), in order.
Status writeSlots(Fs* fs, const Directory& dir, uint32_t first, uint32_t count);

// Reads only the sector that holds the entry at `place`, lets `change` alter the entry and writes the
// sector back. InvalidData when the directory has no such slot.
Status updateEntry(Fs* fs, EntryPlace place, const std::function<void(uint8_t* entry)>& change);

// What an entry is.
enum class SlotKind { End, Deleted, LongName, Label, Dot, Entry };
SlotKind slotKind(const uint8_t* entry);

// The first slot before the end mark for which `wanted(slot, kind)` holds, or -1.
template <typename Wanted>
int64_t firstSlot(const Directory& dir, Wanted wanted) {
    for (uint32_t s = 0; s < dir.slotCount(); ++s) {
        const SlotKind kind = slotKind(dir.slot(s));
        if (kind == SlotKind::End) break;
        if (wanted(s, kind)) return s;
    }
    return -1;
}

uint32_t entryCluster(const uint8_t* entry);
void setEntryCluster(uint8_t* entry, uint32_t cluster);
void toVolumeEntry(const uint8_t* entry, VolumeEntry* out);
// An entry's number (VolumeEntry::number): its first cluster, which is its data's own; for an entry with no
// cluster (an empty file) the place of its slot, marked by EmptyEntryBit. The root has a number of its own,
// below every cluster.
constexpr uint64_t RootEntryNumber = 1;
constexpr uint64_t EmptyEntryBit = 1ull << 63;
uint64_t entryNumber(const Directory& dir, uint32_t slot);

// The slot of the entry named `name` (11 bytes), or -1.
int64_t findName(const Directory& dir, const uint8_t name[ShortNameBytes]);
// The first slot of the long-name entries that belong to the short entry at `slot` (`slot` itself when
// it has none).
uint32_t longNameStart(const Directory& dir, uint32_t slot);
// A slot free for a new entry, or -1 when the directory is full as it stands.
int64_t freeSlot(const Directory& dir);
// True when the directory holds nothing but "." and "..".
bool isEmptyDirectory(const Directory& dir);

}  // namespace kob::dos::fat
