// Whole reads and writes on host file descriptors: short transfers and EINTR are retried.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace kob::hostfile {

// Opens a plain file without blocking and checks its type on the open descriptor, so a named pipe or a
// device put in a file's place can never stop the caller (an open of a pipe waits for a writer). The
// descriptor, back in blocking mode, with `st` filled when given; -1 with errno set (EINVAL for anything
// but a plain file). flags: O_RDONLY, O_WRONLY or O_RDWR; O_CLOEXEC is added.
int openPlain(const char* path, int flags, struct stat* st = nullptr);
// The same check on a descriptor opened with O_NONBLOCK: true and back in blocking mode for a plain file.
bool keepIfPlain(int fd, struct stat* st = nullptr);
// Only the check, the descriptor's flags left as they are: for a descriptor that is only read from, as
// reads of a plain file never wait, with O_NONBLOCK or without it. False with EINVAL for anything else.
bool isPlain(int fd, struct stat* st = nullptr);

// Bytes read (fewer only at the end of the file), or -1 on an error.
ssize_t readAll(int fd, void* buffer, size_t count);
// True when every byte was written; false with errno set (ENOSPC when the host took no more). Writes
// through the host-call table (hostio.h).
bool writeAll(int fd, const void* data, size_t count);

}  // namespace kob::hostfile
