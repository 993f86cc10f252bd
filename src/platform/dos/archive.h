// Archives as write-protected drives: an LZH, ZIP, tar, 7z, cab (anything libarchive reads) mounted as
// a volume whose directories are the archive's, read from the archive's index alone; a file's data is
// read from its member only when the file is read. Every change fails with WriteProtected.
#pragma once
#include <string>

#include "platform/dos/error.h"
#include "platform/dos/volume.h"

namespace kob::dos {

// At most this many files of one archive open at once.
constexpr int MaxArchiveHandles = 16;
// The unit the volume's size is counted in.
constexpr uint32_t ArchiveClusterBytes = 512;

// Mounts the archive at `hostPath`: FileNotFound or AccessDenied when the file cannot be opened,
// InvalidData when it holds no archive libarchive reads or the archive is damaged, NotReady when
// libarchive itself cannot be opened. `reason`, when given, receives a line for the user saying why (the
// file and libarchive's or the loader's word).
Status mountArchive(const std::string& hostPath, Volume* volume, std::string* reason = nullptr);

// Members the index left out (unsafe paths, links, devices, unreadable headers) of a mounted archive.
size_t archiveMembersLeftOut(const Volume& volume);

}  // namespace kob::dos
