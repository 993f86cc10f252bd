// A sector device over a plain image file, for the tests of volumes on disk images.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos/sectors.h"

namespace kob::testsupport {

// The image's whole sectors of `sectorSize` bytes; a default device (no read call) when the file cannot
// be opened. Closing the device closes the file.
dos::SectorDevice testImageDevice(const std::string& path, uint32_t sectorSize, bool writeProtected = false);

// Counts of the calls that reached a device made above, for the tests' own checks.
struct ImageDeviceCounts {
    uint64_t sectorsWritten = 0;
    uint64_t flushes = 0;
};
const ImageDeviceCounts& imageDeviceCounts(const dos::SectorDevice& device);

}  // namespace kob::testsupport
