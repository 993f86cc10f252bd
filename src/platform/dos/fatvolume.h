// A FAT12 or FAT16 file system on a sector device, as a drive's volume.
//
// Every change ends with the device flushed, and is written so that a stop at any sector write leaves
// a volume fsck.fat finds whole but for clusters that hold no file's bytes: a file's new data first, then
// its clusters in both copies of the table, then its entry; a removed entry before its clusters are
// freed. What a stop between two writes of one change can still leave: the second copy of the table
// behind the first; a growing file's chain longer than its entry's size (the entry is written last); long-
// name parts of a name made elsewhere that spans two directory sectors. A directory moved to another
// directory is reachable from both until its old entry goes (a file moved so gets a copy of its clusters
// first, unless the volume has no room for one).
#pragma once
#include "platform/dos/error.h"
#include "platform/dos/sectors.h"
#include "platform/dos/volume.h"

namespace kob::dos::fat {

// Reads the boot sector and the table and answers the volume, which owns `device` from then on (its
// unmount closes it). InvalidData for a device that holds no FAT12 or FAT16 volume or one whose layout
// does not fit the device; ReadFault when it cannot be read. The device is closed on a failure too.
Status mountFat(SectorDevice device, Volume* out);

const VolumeOps& fatVolumeOps();

}  // namespace kob::dos::fat
