// The partition tables of hard disk images: the PC-98 table in the disk's second sector (16 entries of
// 32 bytes: the boot and system ids, the IPL's, the start's and the end's sector, head and cylinder, a
// name), or a PC master boot record (0x55AA, 4 entries of 16 bytes at 0x1BE). A volume is one DOS (FAT)
// partition; they are counted in table order from 0.
#pragma once
#include <cstdint>

#include "platform/dos/error.h"
#include "platform/dos/imageheader.h"

namespace kob::dos {

enum class PartitionScheme : uint8_t { Pc98, Mbr };

// In the disk's sectors.
struct PartitionPlace {
    uint64_t first = 0;
    uint64_t count = 0;
    PartitionScheme scheme = PartitionScheme::Pc98;
};

// The `index`-th DOS partition of `disk`. InvalidData with `reason` when the table is damaged (an entry
// past the disk's end, entries that overlap each other or the table) or there is none; InvalidDrive when
// the disk has fewer DOS partitions. A plain image gives no geometry: the PC-98 table's is then found from
// the boot sector of its first DOS partition and stored in disk->geometry.
Status findDosPartition(const ImageFile& file, ImageDisk* disk, unsigned index, PartitionPlace* out,
                        ImageFault* reason);

}  // namespace kob::dos
