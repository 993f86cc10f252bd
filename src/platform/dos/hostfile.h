// Whole reads and writes on host file descriptors: short transfers and EINTR are retried.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace kob::hostfile {

// Bytes read (fewer only at the end of the file), or -1 on an error.
ssize_t readAll(int fd, void* buffer, size_t count);
// True when every byte was written.
bool writeAll(int fd, const void* data, size_t count);

}  // namespace kob::hostfile
