// Drives whose files are on a volume rather than in a host directory: a disk image holding a FAT file
// system, or an archive read as a write-protected disk. The DOS calls reach such a drive, a handle of this
// range or a search of this kind through volumeDriveOps (driveops.h); the answers follow the host drives'
// rules.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/files.h"
#include "platform/dos/volume.h"

namespace kob::dos {

// Volume files have handles of their own range, after the host files' range, so one is never taken for
// the other.
constexpr int FirstVolumeHandle = FirstHandle + MaxHandles;
constexpr int MaxVolumeHandles = 64;
inline bool isVolumeHandle(int handle) {
    return handle >= FirstVolumeHandle && handle < FirstVolumeHandle + MaxVolumeHandles;
}
// A search on a volume drive carries this bit in its number.
constexpr uint32_t VolumeSearchBit = 0x80000000u;
inline bool isVolumeSearch(uint32_t search) { return (search & VolumeSearchBit) != 0; }

// For the drive map: when `hostPath` (or its name before a "#N" partition suffix) is a regular file, the
// drive becomes a volume drive and true is answered. The file is mounted as a disk image when it opens as
// one, else as an archive; when neither works, or another drive holds the same partition of the same file,
// the drive stays not ready and one line on standard error says why. `label` receives the volume's label.
bool mapDriveFile(int drive, std::string_view hostPath, std::string* label);
// Flushes and lets go of every mounted volume (a new map, the end of the run).
void unmountDriveVolumes();
// Lets go of every volume and mounts its file again, for when a program run meanwhile may have changed
// it: what the volumes held in memory of their disks is read afresh. Open volume files are closed; the
// labels stay as the map gave them.
void remountDriveVolumes();

bool anyVolumeDrive();
int volumeHandleCount();  // volume files open now
bool isVolumeDrive(int drive);   // mapped to a file, mounted or not
Volume* driveVolume(int drive);  // the mounted volume; null when not a volume drive or not ready
// True when the path's drive (the current one without a letter) is a volume drive.
bool onVolumeDrive(std::string_view path);

}  // namespace kob::dos
