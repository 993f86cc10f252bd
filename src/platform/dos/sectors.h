// A disk's sectors as a volume reads and writes them: a plain sector image, the data area of an FDI, HDI
// or NHD image, a D88 image's sectors in track order, or one partition of a hard disk image. The device
// numbers its sectors from 0; whatever container holds them maps that number to where the bytes are.
#pragma once
#include <cstdint>

#include "platform/dos/error.h"

namespace kob::dos {

struct SectorDevice {
    uint32_t sectorSize = 512;  // 256, 512 or 1,024 bytes
    uint64_t sectorCount = 0;
    bool writeProtected = false;  // a write fails with WriteProtected, nothing is written
    void* context = nullptr;      // the container's own record, handed to each operation

    // `count` whole sectors from sector `first`. A range past the end, or an I/O error of the host, fails
    // with ReadFault or WriteFault.
    Status (*read)(void* context, uint64_t first, uint32_t count, void* out) = nullptr;
    Status (*write)(void* context, uint64_t first, uint32_t count, const void* data) = nullptr;
    // Everything written so far on the disk (the image file flushed).
    Status (*flush)(void* context) = nullptr;
    // Lets the container go (closes the image file); the device is unusable afterwards.
    void (*close)(void* context) = nullptr;
};

inline Status readSectors(const SectorDevice& d, uint64_t first, uint32_t count, void* out) {
    return d.read ? d.read(d.context, first, count, out) : failWith(DosError::ReadFault);
}
inline Status writeSectors(const SectorDevice& d, uint64_t first, uint32_t count, const void* data) {
    if (d.writeProtected) return failWith(DosError::WriteProtected);
    return d.write ? d.write(d.context, first, count, data) : failWith(DosError::WriteFault);
}
inline Status flushSectors(const SectorDevice& d) {
    return d.flush ? d.flush(d.context) : Status{};
}
inline void closeSectors(SectorDevice& d) {
    if (d.close) d.close(d.context);
    d = SectorDevice{};
}

}  // namespace kob::dos
