// A FAT12 or FAT16 file system on a sector device, as a drive's volume.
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
