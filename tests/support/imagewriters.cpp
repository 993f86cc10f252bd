// Test disk images made by the outside FAT tools and wrapped in the PC-98 containers.
#include "support/imagewriters.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>

#include "support/child.h"

namespace kob::testsupport {

namespace {

void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

uint32_t sizeCode(uint32_t sectorSize) {
    uint32_t code = 0;
    while ((128u << code) < sectorSize) ++code;
    return code;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

Bytes makeFatImage(const std::string& dir, uint64_t bytes, uint32_t sectorSize, uint32_t heads, uint32_t perTrack,
                   const std::vector<std::pair<std::string, std::string>>& files, uint32_t hidden) {
    static int serial = 0;
    const std::string image = dir + "fat" + std::to_string(++serial) + ".img";
    int status = -1;
    runCommand("mkfs.fat --invariant -S " + std::to_string(sectorSize) + " -g " + std::to_string(heads) + "/" +
                   std::to_string(perTrack) + " -h " + std::to_string(hidden) + " -C " + quoted(image) + " " +
                   std::to_string(bytes / 1024) + " >/dev/null 2>&1",
               status);
    if (status != 0) return {};
    for (const auto& [name, content] : files) {
        const std::string local = dir + "put_" + name;
        std::ofstream(local, std::ios::binary) << content;
        runCommand("MTOOLS_SKIP_CHECK=1 mcopy -o -i " + quoted(image) + " " + quoted(local) + " ::" + name +
                       " >/dev/null 2>&1",
                   status);
        if (status != 0) return {};
    }
    return readBytes(image);
}

Bytes wrapAnex86(const Bytes& disk, const DiskShape& shape, uint32_t driveType) {
    constexpr uint32_t HeaderSize = 4096;
    Bytes out(HeaderSize, 0);
    put32(out, 4, driveType);
    put32(out, 8, HeaderSize);
    put32(out, 12, static_cast<uint32_t>(disk.size()));
    put32(out, 16, shape.sectorSize);
    put32(out, 20, shape.sectorsPerTrack);
    put32(out, 24, shape.heads);
    put32(out, 28, shape.cylinders);
    out.insert(out.end(), disk.begin(), disk.end());
    return out;
}

Bytes wrapNhd(const Bytes& disk, const DiskShape& shape) {
    constexpr uint32_t HeaderSize = 512;
    Bytes out(HeaderSize, 0);
    std::memcpy(out.data(), "T98HDDIMAGE.R0", 15);
    std::memcpy(out.data() + 16, "test disk", 9);
    put32(out, 0x110, HeaderSize);
    put32(out, 0x114, shape.cylinders);
    put16(out, 0x118, shape.heads);
    put16(out, 0x11A, shape.sectorsPerTrack);
    put16(out, 0x11C, shape.sectorSize);
    out.insert(out.end(), disk.begin(), disk.end());
    return out;
}

Bytes wrapD88(const Bytes& disk, const DiskShape& shape, uint32_t seed, bool writeProtect, uint8_t mediaType) {
    constexpr uint32_t HeaderSize = 0x2B0;
    Bytes out(HeaderSize, 0);
    std::memcpy(out.data(), "TESTDISK", 8);
    out[0x1A] = writeProtect ? 0x10 : 0x00;
    out[0x1B] = mediaType;
    std::mt19937 random(seed);
    const uint32_t tracks = shape.cylinders * shape.heads;
    for (uint32_t t = 0; t < tracks; ++t) {
        put32(out, 0x20 + 4 * t, static_cast<uint32_t>(out.size()));
        const uint32_t c = t / shape.heads, h = t % shape.heads;
        std::vector<uint32_t> order(shape.sectorsPerTrack);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), random);
        for (const uint32_t s : order) {
            Bytes header(16, 0);
            header[0] = static_cast<uint8_t>(c);
            header[1] = static_cast<uint8_t>(h);
            header[2] = static_cast<uint8_t>(s + 1);
            header[3] = static_cast<uint8_t>(sizeCode(shape.sectorSize));
            put16(header, 4, shape.sectorsPerTrack);
            put16(header, 14, shape.sectorSize);
            out.insert(out.end(), header.begin(), header.end());
            const uint64_t at = ((uint64_t{c} * shape.heads + h) * shape.sectorsPerTrack + s) * shape.sectorSize;
            out.insert(out.end(), disk.begin() + static_cast<std::ptrdiff_t>(at),
                       disk.begin() + static_cast<std::ptrdiff_t>(at + shape.sectorSize));
        }
    }
    put32(out, 0x1C, static_cast<uint32_t>(out.size()));
    return out;
}

uint64_t d88SectorData(const Bytes& image, uint8_t cylinder, uint8_t head, uint8_t record) {
    for (uint32_t t = 0; t < 164; ++t) {
        uint64_t at = image[0x20 + 4 * t] | image[0x21 + 4 * t] << 8 | image[0x22 + 4 * t] << 16 |
                      uint64_t{image[0x23 + 4 * t]} << 24;
        if (at == 0) continue;
        const uint32_t count = image[at + 4] | image[at + 5] << 8;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t size = image[at + 14] | image[at + 15] << 8;
            if (image[at] == cylinder && image[at + 1] == head && image[at + 2] == record) return at + 16;
            at += 16 + size;
        }
    }
    return 0;
}

Bytes makePc98Disk(const DiskShape& shape, const std::vector<TestPartition>& partitions) {
    Bytes out(shape.bytes(), 0);
    // The IPL sector: a jump, "IPL1" and the signature are all the table's readers look for.
    out[0] = 0xEB;
    std::memcpy(out.data() + 4, "IPL1", 4);
    out[510] = 0x55;
    out[511] = 0xAA;
    const uint32_t perCylinder = shape.heads * shape.sectorsPerTrack;
    for (size_t i = 0; i < partitions.size(); ++i) {
        const TestPartition& p = partitions[i];
        const size_t e = shape.sectorSize + 32 * i;
        out[e] = 0xA0;  // bootable, DOS
        out[e + 1] = p.system;
        put16(out, e + 10, static_cast<uint32_t>(p.first / perCylinder));
        put16(out, e + 14, static_cast<uint32_t>((p.first + p.count) / perCylinder - 1));
        const std::string name = "PART" + std::to_string(i);
        std::memset(out.data() + e + 16, ' ', 16);
        std::memcpy(out.data() + e + 16, name.data(), name.size());
        if (p.contents)
            std::copy(p.contents->begin(), p.contents->end(), out.begin() + static_cast<std::ptrdiff_t>(p.first * 512));
    }
    return out;
}

Bytes makeMbrDisk(uint64_t sectors, const std::vector<TestPartition>& partitions) {
    Bytes out(sectors * 512, 0);
    for (size_t i = 0; i < partitions.size(); ++i) {
        const TestPartition& p = partitions[i];
        const size_t e = 0x1BE + 16 * i;
        out[e] = i == 0 ? 0x80 : 0x00;
        out[e + 4] = p.system;
        put32(out, e + 8, static_cast<uint32_t>(p.first));
        put32(out, e + 12, static_cast<uint32_t>(p.count));
        if (p.contents)
            std::copy(p.contents->begin(), p.contents->end(), out.begin() + static_cast<std::ptrdiff_t>(p.first * 512));
    }
    out[510] = 0x55;
    out[511] = 0xAA;
    return out;
}

bool writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes out(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return out;
}

}  // namespace kob::testsupport
