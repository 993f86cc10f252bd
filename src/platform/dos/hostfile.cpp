// Whole reads and writes on host file descriptors.
#include "platform/dos/hostfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/hostio.h"

namespace kob::hostfile {

// Opens plain files only and moves whole blocks through descriptors. openPlain opens without
// blocking, keepIfPlain has isPlain check the type and only then restores blocking mode. readAll
// and writeAll go on from the bytes done so far after a short or interrupted call.
bool isPlain(int fd, struct stat* st) {
    struct stat own {};
    struct stat& s = st ? *st : own;
    if (::fstat(fd, &s) != 0) return false;
    if (!S_ISREG(s.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

bool keepIfPlain(int fd, struct stat* st) {
    if (!isPlain(fd, st)) return false;
    // F_SETFL replaces the status flags as a whole, so the present ones are read first and only
    // O_NONBLOCK is taken out.
    const int status = ::fcntl(fd, F_GETFL);
    return status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
}

int openPlain(const char* path, int flags, struct stat* st) {
    int fd;
    do fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (!keepIfPlain(fd, st)) {
        // close may overwrite errno, which must still tell why the file was refused.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

ssize_t readAll(int fd, void* buffer, size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // End of file: asking for 10 bytes with 6 left returns 6.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool writeAll(int fd, const void* data, size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < count) {
        // Through the host-call table, so that a full disk can be put in front of it.
        const ssize_t n = dos::hostIo().write(fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without this stop, a write that takes nothing would repeat for ever.
        if (n == 0) {
            errno = ENOSPC;  // nothing more goes in
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace kob::hostfile
