// DOS directory services: make, remove and enter a directory, and a drive's current directory. Each
// answers a Status (the DOS error of a failure).
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/dos/error.h"

namespace kob::dos {

Status makeDirectory(std::string_view path);    // one level; fails when the name exists
// Makes the directory of exactly the host name `hostName` in the directory `parent` (DOS form), or finds it
// there already (a directory of that host name): its DOS name into `dosName`. Fails with AccessDenied when
// the name is a file.
Status makeHostDirectory(std::string_view parent, std::string_view hostName, std::string* dosName);
Status removeDirectory(std::string_view path);  // only an empty directory, never a current one
// Makes the path the current directory of its drive (the current drive stays as it is).
Status enterDirectory(std::string_view path);

// A drive's current directory without drive and leading "\" ("" at the root), as DOS gives it, in a
// buffer of at least 64 bytes. drive: 0 = the current drive, 1 = A. Fails when the drive is unmapped
// (InvalidDrive), not ready (reported as "drive not ready") or the directory is gone from the host.
Status getCurrentDirectory(int drive, char* buffer, size_t size);

}  // namespace kob::dos
