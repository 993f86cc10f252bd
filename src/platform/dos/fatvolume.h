// A FAT12 or FAT16 file system on a sector device, as a drive's volume.
//
// Every change ends with the device flushed, and is written so that a stop at any sector write leaves
// a volume fsck.fat finds whole but for clusters that hold no file's bytes: a file's new data first, then
// its clusters in both copies of the table, then its entry; a removed entry before its clusters are
// freed. What a stop between two writes of one change can still leave: the second copy of the table
// behind the first; a growing file's chain longer than its entry's size (the entry is written last); long-
// name parts of a name made elsewhere that spans two directory sectors. A file moved to another directory
// gets a copy of its clusters first, a directory a copy of its whole tree (its entries, its files, its
// ".." naming the new parent), so the old and the new entry never share a cluster; the old clusters go
// with the old entry. Without room for the copy (or with a file open deeper in the tree) the entry moves
// in place: a directory is then reachable from both parents until its old entry goes, and its ".." names
// the old parent until it is rewritten, last.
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
