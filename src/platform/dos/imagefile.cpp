// A disk image file as a sector device.
#include "platform/dos/imagefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/hostfile.h"
#include "platform/dos/hostio.h"

namespace kob::dos {

namespace {

bool readAt(int fd, uint64_t offset, void* out, size_t count) {
    auto* bytes = static_cast<uint8_t*>(out);
    while (count > 0) {
        const ssize_t n = ::pread(fd, bytes, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or the file ended early
        bytes += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAt(int fd, uint64_t offset, const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

struct ImageDevice {
    int fd = -1;
    ImageLayout layout;
};

bool inRange(const ImageDevice& d, uint64_t first, uint32_t count) {
    return first <= d.layout.sectorCount && count <= d.layout.sectorCount - first;
}

uint64_t placeOf(const ImageDevice& d, uint64_t sector) {
    return d.layout.sectorOffsets.empty() ? d.layout.dataOffset + sector * d.layout.sectorSize
                                          : d.layout.sectorOffsets[sector];
}

// A run of sectors one after the other in the file goes in one call; scattered ones one by one.
template <typename Transfer>
bool eachRun(const ImageDevice& d, uint64_t first, uint32_t count, Transfer transfer) {
    const uint32_t size = d.layout.sectorSize;
    if (d.layout.sectorOffsets.empty())
        return transfer(placeOf(d, first), static_cast<size_t>(count) * size, size_t{0});
    for (uint32_t i = 0; i < count; ++i)
        if (!transfer(placeOf(d, first + i), size_t{size}, static_cast<size_t>(i) * size)) return false;
    return true;
}

Status deviceRead(void* context, uint64_t first, uint32_t count, void* out) {
    const auto& d = *static_cast<const ImageDevice*>(context);
    if (!inRange(d, first, count)) return failWith(DosError::ReadFault);
    auto* bytes = static_cast<uint8_t*>(out);
    const bool done = eachRun(d, first, count, [&](uint64_t place, size_t length, size_t at) {
        return readAt(d.fd, place, bytes + at, length);
    });
    return done ? Status{} : failWith(DosError::ReadFault);
}

Status deviceWrite(void* context, uint64_t first, uint32_t count, const void* data) {
    const auto& d = *static_cast<const ImageDevice*>(context);
    if (!inRange(d, first, count)) return failWith(DosError::WriteFault);
    const auto* bytes = static_cast<const uint8_t*>(data);
    const bool done = eachRun(d, first, count, [&](uint64_t place, size_t length, size_t at) {
        return writeAt(d.fd, place, bytes + at, length);
    });
    return done ? Status{} : failWith(DosError::WriteFault);
}

Status deviceFlush(void* context) {
    const auto& d = *static_cast<const ImageDevice*>(context);
    return hostIo().fsync(d.fd) == 0 ? Status{} : failWith(DosError::WriteFault);
}

void deviceClose(void* context) {
    auto* d = static_cast<ImageDevice*>(context);
    hostIo().close(d->fd);
    delete d;
}

}  // namespace

bool ImageFile::read(uint64_t offset, void* out, size_t count) const {
    if (offset > size || count > size - offset) return false;
    return readAt(fd, offset, out, count);
}

int openImageFile(const char* path, ImageFile* file) {
    *file = ImageFile{};
    const int base = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd;
    do fd = hostIo().open(AT_FDCWD, path, O_RDWR | base, 0);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        file->readOnly = true;
        do fd = hostIo().open(AT_FDCWD, path, O_RDONLY | base, 0);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (!hostfile::keepIfPlain(fd, &st)) {
        const int err = errno;
        hostIo().close(fd);
        errno = err;
        return -1;
    }
    file->fd = fd;
    file->size = static_cast<uint64_t>(st.st_size);
    return fd;
}

ImageFault checkLayout(const ImageLayout& layout, uint64_t fileSize) {
    if (!isDeviceSectorSize(layout.sectorSize)) return "the sector size is not 256, 512 or 1,024 bytes";
    if (layout.sectorCount == 0) return "the disk has no sectors";
    const uint64_t size = layout.sectorSize;
    if (!layout.sectorOffsets.empty()) {
        if (layout.sectorOffsets.size() != layout.sectorCount) return "the sector table does not cover the disk";
        for (const uint64_t place : layout.sectorOffsets)
            if (place > fileSize || size > fileSize - place) return "a sector lies past the end of the file";
        return nullptr;
    }
    if (layout.dataOffset > fileSize) return "the data starts past the end of the file";
    if (layout.sectorCount > (fileSize - layout.dataOffset) / size) return "the data runs past the end of the file";
    return nullptr;
}

SectorDevice makeImageDevice(const ImageFile& file, ImageLayout layout) {
    SectorDevice device;
    device.sectorSize = layout.sectorSize;
    device.sectorCount = layout.sectorCount;
    device.writeProtected = file.readOnly || layout.writeProtected;
    auto* d = new ImageDevice{file.fd, std::move(layout)};
    device.context = d;
    device.read = &deviceRead;
    device.write = &deviceWrite;
    device.flush = &deviceFlush;
    device.close = &deviceClose;
    return device;
}

}  // namespace kob::dos
