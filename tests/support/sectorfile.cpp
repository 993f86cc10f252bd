// Plain image files as sector devices: sector n at byte n * sectorSize.
#include "support/sectorfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

namespace kob::testsupport {

namespace {

struct ImageFile {
    int fd = -1;
    uint32_t sectorSize = 0;
    uint64_t sectorCount = 0;
    ImageDeviceCounts counts;
};

ImageFile* imageOf(void* context) { return static_cast<ImageFile*>(context); }

bool inRange(const ImageFile* f, uint64_t first, uint32_t count) {
    return first <= f->sectorCount && count <= f->sectorCount - first;
}

dos::Status readImage(void* context, uint64_t first, uint32_t count, void* out) {
    ImageFile* f = imageOf(context);
    size_t bytes = static_cast<size_t>(count) * f->sectorSize;
    if (!inRange(f, first, count) ||
        pread(f->fd, out, bytes, static_cast<off_t>(first * f->sectorSize)) != static_cast<ssize_t>(bytes))
        return dos::failWith(dos::DosError::ReadFault);
    return {};
}

dos::Status writeImage(void* context, uint64_t first, uint32_t count, const void* data) {
    ImageFile* f = imageOf(context);
    size_t bytes = static_cast<size_t>(count) * f->sectorSize;
    if (!inRange(f, first, count) ||
        pwrite(f->fd, data, bytes, static_cast<off_t>(first * f->sectorSize)) != static_cast<ssize_t>(bytes))
        return dos::failWith(dos::DosError::WriteFault);
    f->counts.sectorsWritten += count;
    return {};
}

dos::Status flushImage(void* context) {
    ImageFile* f = imageOf(context);
    ++f->counts.flushes;
    return fdatasync(f->fd) == 0 ? dos::Status{} : dos::failWith(dos::DosError::WriteFault);
}

void closeImage(void* context) {
    ImageFile* f = imageOf(context);
    close(f->fd);
    delete f;
}

}  // namespace

dos::SectorDevice testImageDevice(const std::string& path, uint32_t sectorSize, bool writeProtected) {
    int fd = open(path.c_str(), writeProtected ? O_RDONLY : O_RDWR);
    if (fd < 0) return {};
    struct stat st {};
    fstat(fd, &st);
    auto* f = new ImageFile{fd, sectorSize, static_cast<uint64_t>(st.st_size) / sectorSize, {}};
    dos::SectorDevice d;
    d.sectorSize = sectorSize;
    d.sectorCount = f->sectorCount;
    d.writeProtected = writeProtected;
    d.context = f;
    d.read = readImage;
    d.write = writeImage;
    d.flush = flushImage;
    d.close = closeImage;
    return d;
}

const ImageDeviceCounts& imageDeviceCounts(const dos::SectorDevice& device) {
    return imageOf(device.context)->counts;
}

}  // namespace kob::testsupport
