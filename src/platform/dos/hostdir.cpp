// Host directories held open for relative calls.
#include "platform/dos/hostdir.h"

#include <fcntl.h>
#include <unistd.h>

namespace kob::dos {

HostDirectory::~HostDirectory() {
    if (fd >= 0) ::close(fd);
}

DirectoryRef openHostDirectory(const std::string& path, struct stat* st) {
    // O_PATH: only a place to start from; needs no read permission and opens nothing on the device.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto dir = std::make_shared<const HostDirectory>(fd);
    if (::fstat(fd, st) != 0) return nullptr;
    return dir;
}

}  // namespace kob::dos
