// Telling a disk image's container and opening it as a sector device.
#include "platform/dos/image.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos/hostio.h"
#include "platform/dos/imaged88.h"
#include "platform/dos/imagefile.h"
#include "platform/dos/imagepartition.h"

namespace kob::dos {

namespace {

// The highest partition number a name's suffix may give (PC-98 tables hold 16 entries).
constexpr unsigned MaxPartitionNumber = 15;

// The lower-case extension of the name's last component, without its dot ("" when none).
std::string extensionOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    std::string ext;
    if (dot == std::string_view::npos) return ext;
    for (const char c : name.substr(dot + 1)) ext += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return ext;
}

bool isD88Extension(const std::string& ext) { return ext == "d88" || ext == "d98" || ext == "88d"; }

// No drive is behind an image being opened, so nothing goes to the critical-error hook.
Status failOpen(int err) {
    switch (err) {
    case ENOENT: return failWith(DosError::FileNotFound);
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return failWith(DosError::PathNotFound);
    case EMFILE: case ENFILE: return failWith(DosError::TooManyOpenFiles);
    default: return failWith(DosError::AccessDenied);
    }
}

// Reads the container's structures into `disk`; kind tells which it was.
ImageFault readContainer(const ImageFile& file, const std::string& ext, ImageDisk* disk, ImageKind* kind) {
    uint8_t head[ImageProbeBytes] = {};
    const size_t length = file.size < sizeof head ? static_cast<size_t>(file.size) : sizeof head;
    if (!file.read(0, head, length)) return "the image cannot be read";
    if (hasNhdSignature(head, length)) {
        *kind = ImageKind::Nhd;
        return readNhd(file, disk);
    }
    if (looksLikeD88(head, length, file.size, isD88Extension(ext))) {
        *kind = ImageKind::D88;
        return readD88(file, disk);
    }
    const bool anexExtension = ext == "fdi" || ext == "hdi";
    const bool anexContent = looksLikeAnex86(head, length, file.size);
    *kind = ImageKind::Plain;
    if (!anexContent && readPlainFloppy(file, head, length, disk)) return nullptr;
    // A header too damaged to be recognised is still reported as the header the name promises.
    if (anexContent || anexExtension) {
        ImageFault fault = readAnex86(file, head, length, disk);
        // One header for both: the extension says which where it is one of them.
        if (anexExtension) disk->hardDisk = ext == "hdi";
        *kind = disk->hardDisk ? ImageKind::Hdi : ImageKind::Fdi;
        return fault;
    }
    return readPlainHardDisk(file, disk);
}

}  // namespace

ImagePath splitImagePartition(std::string_view name) {
    ImagePath result{name, 0};
    const size_t hash = name.find_last_of('#');
    if (hash == std::string_view::npos || hash + 1 == name.size() || hash == 0) return result;
    unsigned number = 0;
    for (const char c : name.substr(hash + 1)) {
        if (c < '0' || c > '9') return result;
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number > MaxPartitionNumber) return result;
    }
    result.path = name.substr(0, hash);
    result.partition = number;
    return result;
}

const char* imageKindName(ImageKind kind) {
    switch (kind) {
    case ImageKind::Plain: return "plain";
    case ImageKind::Fdi: return "FDI";
    case ImageKind::Hdi: return "HDI";
    case ImageKind::Nhd: return "NHD";
    case ImageKind::D88: return "D88";
    }
    return "plain";
}

Status openDiskImage(std::string_view path, unsigned partition, SectorDevice* device, ImageOpened* opened) {
    ImageOpened own;
    ImageOpened& out = opened ? *opened : own;
    out = ImageOpened{};
    *device = SectorDevice{};
    const std::string name(path);
    ImageFile file;
    if (openImageFile(name.c_str(), &file) < 0) {
        out.reason = "the image cannot be opened";
        return failOpen(errno);
    }
    ImageDisk disk;
    ImageFault fault = readContainer(file, extensionOf(path), &disk, &out.kind);
    Status status = fault ? failWith(DosError::InvalidData) : Status{};
    if (status.ok()) fault = checkLayout(disk.layout, file.size);
    if (status.ok() && fault) status = failWith(DosError::InvalidData);
    if (status.ok() && disk.hardDisk) {
        PartitionPlace place;
        status = findDosPartition(file, &disk, partition, &place, &fault);
        if (status.ok()) {
            disk.layout.dataOffset += place.first * disk.layout.sectorSize;
            disk.layout.sectorCount = place.count;
            out.partitionFirst = place.first;
        }
    } else if (status.ok() && partition != 0) {
        fault = "a floppy disk has no partitions";
        status = failWith(DosError::InvalidDrive);
    }
    out.hardDisk = disk.hardDisk;
    out.geometry = disk.geometry;
    if (status.failed()) {
        out.reason = fault ? fault : "the image cannot be read";
        hostIo().close(file.fd);
        return status;
    }
    *device = makeImageDevice(file, std::move(disk.layout));
    return Status{};
}

}  // namespace kob::dos
