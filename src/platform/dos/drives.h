// Drives A: to Z: over host directories, the current drive, each drive's own current directory and the
// volume labels. The map comes from KOBDRIVES ("A=/home/me;B=/mnt/usb;C=/"); without it A: is the home
// directory and B: the host root. A drive whose host directory is missing answers like an empty drive.
// An entry naming a file maps a disk image or an archive instead (see volumedrive.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kob::dos {

constexpr int MaxDrives = 26;
constexpr size_t LabelBytes = 11;

// Reads KOBDRIVES and KOBLABELS ("A=HOME;B=SYSTEM") and sets the start drive and directory from the host's
// current directory when it lies on a drive. Runs by itself on first use; calling it again starts over.
void configureDrives();

// Sets the map from text in the KOBDRIVES form, labels in the KOBLABELS form; every drive's directory
// goes back to its root and the current drive becomes the first mapped one. False when the text has no
// valid entry (the map is then empty).
bool setDriveMap(std::string_view map, std::string_view labels = {});

int driveCount();                  // the highest mapped letter plus one; 0 without drives
bool driveMapped(int drive);       // 0 = A
const std::string& driveRoot(int drive);  // the host directory, empty when unmapped
std::string volumeLabel(int drive);       // Shift-JIS, at most 11 bytes

// True when the drive's host directory is there and is a directory. A mapped drive that is not ready
// reports "drive not ready" for the drive through the critical-error hook when asked to check.
bool driveReady(int drive);
bool checkDriveReady(int drive);

int currentDrive();
// Selects a drive as DOS does: an unmapped letter leaves the current drive as it is; a mapped drive
// becomes current even when it is not ready. Returns the drive count.
int setCurrentDrive(int drive);

// A drive's own current directory as DOS components (empty at the root).
const std::vector<std::string>& driveDirectory(int drive);
void setDriveDirectory(int drive, std::vector<std::string> components);

// Free bytes for unprivileged use on a drive, 64-bit; false when the drive cannot be asked.
bool freeBytes64(int drive, uint64_t* bytes);

// True when a change at the path (an entry, or a new one in an existing directory) would meet a
// write-protected disk (whose number goes in *drive): an image or archive that is one, or a host file system mounted read-only. False
// when the place cannot be reached (the resolving may have reported that, as any resolve does).
bool isWriteProtected(std::string_view path, int* drive);

}  // namespace kob::dos
