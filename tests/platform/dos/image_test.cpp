// Disk images as sector devices: every container gives the sectors of the FAT image it wraps (made and
// filled by mkfs.fat and mcopy), writes land in place (the container read back equals the container of
// the changed image, a D88's shuffled sector order kept), partitions are cut exactly, write protection
// holds, and damaged headers fail with InvalidData and a reason instead of reading past anything.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/hostio.h"
#include "platform/dos/image.h"
#include "support/child.h"
#include "support/imagewriters.h"

using namespace kob;
using testsupport::Bytes;
using testsupport::DiskShape;
using testsupport::TestPartition;

namespace {

constexpr DiskShape Shape2hd{77, 2, 8, 1024};
constexpr DiskShape Shape640{80, 2, 8, 512};
constexpr DiskShape Shape720{80, 2, 9, 512};
constexpr DiskShape Shape2hc{80, 2, 15, 512};
constexpr DiskShape Shape144{80, 2, 18, 512};
// A PC-98 hard disk of 20 cylinders: a DOS partition on cylinders 1-10, a BSD one on 11, a DOS one on
// 12-19 (table order). And a plain disk written for 8 heads of 32 sectors, which must be found.
constexpr DiskShape ShapeHd{20, 8, 17, 512};
constexpr uint64_t HdCylinder = 8 * 17;
constexpr DiskShape ShapePlainHd{12, 8, 32, 512};
constexpr uint64_t PlainHdCylinder = 8 * 32;
// A PC disk of 4,096 sectors: DOS at 32 (1,024 sectors), Linux at 1,056, DOS at 2,048 (2,048 sectors).
constexpr DiskShape ShapeMbr{16, 16, 16, 512};

constexpr uint8_t Media2hd = 0x20, Media2dd = 0x10;
constexpr uint32_t Anex2hd = 0x90, Anex144 = 0x30;

struct Images {
    std::string dir;
    Bytes fat2hd, fat640, fat720, fat2hc, fat144, hdFirst, hdSecond, plainHdFirst, mbrFirst, mbrSecond;
};

const Images& images() {
    static const Images built = [] {
        Images m;
        m.dir = testsupport::makeTempDirectory("images");
        const std::vector<std::pair<std::string, std::string>> files = {
            {"README.TXT", "a text on a floppy\r\n"}, {"GAME.EXE", std::string(5000, 'x') + "end"}};
        auto fat = [&](const DiskShape& s, uint32_t hidden = 0) {
            return testsupport::makeFatImage(m.dir, s.bytes(), s.sectorSize, s.heads, s.sectorsPerTrack, files, hidden);
        };
        m.fat2hd = fat(Shape2hd);
        m.fat640 = fat(Shape640);
        m.fat720 = fat(Shape720);
        m.fat2hc = fat(Shape2hc);
        m.fat144 = fat(Shape144);
        m.hdFirst = testsupport::makeFatImage(m.dir, 10 * HdCylinder * 512, 512, 8, 17, files, HdCylinder);
        m.hdSecond = testsupport::makeFatImage(m.dir, 8 * HdCylinder * 512, 512, 8, 17, files, 12 * HdCylinder);
        m.plainHdFirst =
            testsupport::makeFatImage(m.dir, 5 * PlainHdCylinder * 512, 512, 8, 32, files, PlainHdCylinder);
        m.mbrFirst = testsupport::makeFatImage(m.dir, 1024 * 512, 512, 16, 16, files, 32);
        m.mbrSecond = testsupport::makeFatImage(m.dir, 2048 * 512, 512, 16, 16, files, 2048);
        return m;
    }();
    return built;
}

Bytes pc98Disk(const Bytes* first, const Bytes* second) {
    using testsupport::Pc98DosFat12Active;
    return testsupport::makePc98Disk(ShapeHd, {{HdCylinder, 10 * HdCylinder, Pc98DosFat12Active, first},
                                               {11 * HdCylinder, HdCylinder, testsupport::Pc98Bsd, nullptr},
                                               {12 * HdCylinder, 8 * HdCylinder, Pc98DosFat12Active, second}});
}

Bytes mbrDisk(const Bytes* first, const Bytes* second) {
    return testsupport::makeMbrDisk(ShapeMbr.sectors(), {{32, 1024, testsupport::MbrFat12, first},
                                                         {1056, 512, testsupport::MbrLinux, nullptr},
                                                         {2048, 2048, testsupport::MbrFat12, second}});
}

// One container: the file it is written as, and how it is made around the device's contents (for a hard
// disk, the contents of the partition the device covers).
struct ContainerCase {
    const char* label;
    const char* file;
    unsigned partition;
    dos::ImageKind kind;
    uint32_t sectorSize;
    uint64_t partitionFirst;
    const Bytes* (*contents)();
    std::function<Bytes(const Bytes&)> build;
};

const Bytes* fat2hd() { return &images().fat2hd; }
const Bytes* fat640() { return &images().fat640; }
const Bytes* fat720() { return &images().fat720; }
const Bytes* fat2hc() { return &images().fat2hc; }
const Bytes* fat144() { return &images().fat144; }
const Bytes* hdFirst() { return &images().hdFirst; }
const Bytes* hdSecond() { return &images().hdSecond; }
const Bytes* plainHdFirst() { return &images().plainHdFirst; }
const Bytes* mbrFirst() { return &images().mbrFirst; }
const Bytes* mbrSecond() { return &images().mbrSecond; }

Bytes same(const Bytes& b) { return b; }

std::vector<ContainerCase> containerCases() {
    using dos::ImageKind;
    return {
        {"plain 2HD", "disk.hdm", 0, ImageKind::Plain, 1024, 0, fat2hd, same},
        {"plain 2DD 640 KB", "disk.img", 0, ImageKind::Plain, 512, 0, fat640, same},
        {"plain 2DD 720 KB", "disk.ima", 0, ImageKind::Plain, 512, 0, fat720, same},
        {"plain 2HC", "disk.img", 0, ImageKind::Plain, 512, 0, fat2hc, same},
        {"plain 1.44 MB", "disk.img", 0, ImageKind::Plain, 512, 0, fat144, same},
        {"plain 2HD named .d88", "plain.d88", 0, ImageKind::Plain, 1024, 0, fat2hd, same},
        {"plain 1.44 MB named .fdi", "plain.fdi", 0, ImageKind::Plain, 512, 0, fat144, same},
        {"FDI 2HD", "disk.fdi", 0, ImageKind::Fdi, 1024, 0, fat2hd,
         [](const Bytes& b) { return testsupport::wrapAnex86(b, Shape2hd, Anex2hd); }},
        {"FDI 1.44 MB named .img", "fdi.img", 0, ImageKind::Fdi, 512, 0, fat144,
         [](const Bytes& b) { return testsupport::wrapAnex86(b, Shape144, Anex144); }},
        {"D88 2HD", "disk.d88", 0, ImageKind::D88, 1024, 0, fat2hd,
         [](const Bytes& b) { return testsupport::wrapD88(b, Shape2hd, 7, false, Media2hd); }},
        {"D88 2DD named .img", "d88.img", 0, ImageKind::D88, 512, 0, fat640,
         [](const Bytes& b) { return testsupport::wrapD88(b, Shape640, 11, false, Media2dd); }},
        {"HDI, PC-98 table, first", "disk.hdi", 0, ImageKind::Hdi, 512, HdCylinder, hdFirst,
         [](const Bytes& b) { return testsupport::wrapAnex86(pc98Disk(&b, hdSecond()), ShapeHd, 0); }},
        {"HDI named .dat, second past a BSD one", "hdi.dat", 1, ImageKind::Hdi, 512, 12 * HdCylinder, hdSecond,
         [](const Bytes& b) { return testsupport::wrapAnex86(pc98Disk(hdFirst(), &b), ShapeHd, 0); }},
        {"NHD, PC-98 table, second", "disk.nhd", 1, ImageKind::Nhd, 512, 12 * HdCylinder, hdSecond,
         [](const Bytes& b) { return testsupport::wrapNhd(pc98Disk(hdFirst(), &b), ShapeHd); }},
        {"plain hard disk, PC-98 table, 8 x 32", "disk.hdd", 0, ImageKind::Plain, 512, PlainHdCylinder, plainHdFirst,
         [](const Bytes& b) {
             return testsupport::makePc98Disk(
                 ShapePlainHd, {{PlainHdCylinder, 5 * PlainHdCylinder, testsupport::Pc98DosFat16Active, &b}});
         }},
        {"plain hard disk, MBR, first", "disk.img", 0, ImageKind::Plain, 512, 32, mbrFirst,
         [](const Bytes& b) { return mbrDisk(&b, mbrSecond()); }},
        {"HDI, MBR, second past a Linux one", "mbr.hdi", 1, ImageKind::Hdi, 512, 2048, mbrSecond,
         [](const Bytes& b) { return testsupport::wrapAnex86(mbrDisk(mbrFirst(), &b), ShapeMbr, 0); }},
    };
}

void fillSectors(Bytes& image, uint32_t sectorSize, uint64_t first, uint32_t count, uint8_t seed) {
    for (uint64_t i = first * sectorSize; i < (first + count) * sectorSize; ++i)
        image[i] = static_cast<uint8_t>(seed + i * 7);
}

}  // namespace

TEST(DiskImage, EachContainerGivesTheImagesSectorsAndTakesWritesInPlace) {
    const Images& m = images();
    for (const ContainerCase& c : containerCases()) {
        SCOPED_TRACE(c.label);
        const Bytes& contents = *c.contents();
        ASSERT_FALSE(contents.empty()) << "mkfs.fat or mcopy failed";
        const std::string path = m.dir + c.file;
        ASSERT_TRUE(testsupport::writeBytes(path, c.build(contents)));

        dos::SectorDevice device;
        dos::ImageOpened opened;
        ASSERT_TRUE(dos::openDiskImage(path, c.partition, &device, &opened).ok()) << opened.reason;
        EXPECT_EQ(opened.kind, c.kind) << dos::imageKindName(opened.kind);
        EXPECT_EQ(opened.partitionFirst, c.partitionFirst);
        EXPECT_STREQ(opened.reason, "");
        ASSERT_EQ(device.sectorSize, c.sectorSize);
        ASSERT_EQ(device.sectorCount * device.sectorSize, contents.size());
        EXPECT_FALSE(device.writeProtected);

        Bytes read(contents.size(), 0);
        ASSERT_TRUE(dos::readSectors(device, 0, static_cast<uint32_t>(device.sectorCount), read.data()).ok());
        EXPECT_TRUE(read == contents) << "the device's sectors differ from the image's";

        // The first sector, a run across a track's end (7 to 9: scattered in a D88), the last sector.
        Bytes expected = contents;
        const uint64_t last = device.sectorCount - 1;
        struct Write {
            uint64_t first;
            uint32_t count;
            uint8_t seed;
        };
        for (const Write& w : {Write{0, 1, 0x11}, Write{7, 3, 0x22}, Write{last, 1, 0x33}}) {
            fillSectors(expected, device.sectorSize, w.first, w.count, w.seed);
            const uint8_t* data = expected.data() + w.first * device.sectorSize;
            ASSERT_TRUE(dos::writeSectors(device, w.first, w.count, data).ok());
        }
        Bytes sector(device.sectorSize);
        EXPECT_EQ(dos::readSectors(device, last, 2, nullptr).error(), dos::DosError::ReadFault);
        EXPECT_EQ(dos::readSectors(device, UINT64_MAX, 1, sector.data()).error(), dos::DosError::ReadFault);
        EXPECT_EQ(dos::writeSectors(device, device.sectorCount, 1, sector.data()).error(), dos::DosError::WriteFault);
        EXPECT_TRUE(dos::flushSectors(device).ok());
        dos::closeSectors(device);
        EXPECT_EQ(device.read, nullptr);

        const Bytes after = testsupport::readBytes(path);
        EXPECT_TRUE(after == c.build(expected)) << "the container is not the container of the written image";
    }
}

// The writer really shuffles, and the device keeps its order: the written image's sector 1 of track 0
// is still where it was, with the new bytes.
TEST(DiskImage, D88SectorsInAnyOrderAreFoundByTheirId) {
    const Images& m = images();
    const Bytes image = testsupport::wrapD88(m.fat2hd, Shape2hd, 3, false, Media2hd);
    std::vector<int> records;
    for (uint32_t i = 0; i < Shape2hd.sectorsPerTrack; ++i) records.push_back(image[0x2B0 + 2 + i * (16 + 1024)]);
    EXPECT_FALSE(std::is_sorted(records.begin(), records.end())) << "track 0 is in order; pick another seed";
    const uint64_t place = testsupport::d88SectorData(image, 0, 0, 1);
    ASSERT_NE(place, 0u);
    EXPECT_NE(place, 0x2B0u + 16);

    const std::string path = m.dir + "order.d88";
    ASSERT_TRUE(testsupport::writeBytes(path, image));
    dos::SectorDevice device;
    ASSERT_TRUE(dos::openDiskImage(path, 0, &device).ok());
    const Bytes ones(1024, 0x5A);
    ASSERT_TRUE(dos::writeSectors(device, 0, 1, ones.data()).ok());
    dos::closeSectors(device);
    const Bytes after = testsupport::readBytes(path);
    EXPECT_EQ(testsupport::d88SectorData(after, 0, 0, 1), place);
    EXPECT_TRUE(std::equal(ones.begin(), ones.end(), after.begin() + static_cast<std::ptrdiff_t>(place)));
}

// The image's own flag and a file the host will not write both make a write-protected device: reads
// work, every write fails with WriteProtected and leaves the file as it was.
TEST(DiskImage, WriteProtectedImagesRefuseWrites) {
    const Images& m = images();
    const std::string flagged = m.dir + "protected.d88";
    ASSERT_TRUE(testsupport::writeBytes(flagged, testsupport::wrapD88(m.fat2hd, Shape2hd, 5, true, Media2hd)));
    const std::string plain = m.dir + "readonly.img";
    ASSERT_TRUE(testsupport::writeBytes(plain, m.fat144));

    // Tests may run as root, whom no mode stops: the host's open refuses writing instead.
    dos::HostIo io = dos::realHostIo();
    io.open = [](int dir, const char* path, int flags, mode_t mode) {
        if ((flags & O_ACCMODE) != O_RDONLY && std::string(path).find("readonly") != std::string::npos) {
            errno = EACCES;
            return -1;
        }
        return dos::realHostIo().open(dir, path, flags, mode);
    };
    dos::setHostIo(io);
    for (const std::string& path : {flagged, plain}) {
        SCOPED_TRACE(path);
        const Bytes before = testsupport::readBytes(path);
        dos::SectorDevice device;
        ASSERT_TRUE(dos::openDiskImage(path, 0, &device).ok());
        EXPECT_TRUE(device.writeProtected);
        Bytes sector(device.sectorSize, 0);
        ASSERT_TRUE(dos::readSectors(device, 0, 1, sector.data()).ok());
        EXPECT_EQ(sector[0], 0xEB);  // the boot sector's jump
        sector[0] = 0;
        EXPECT_EQ(dos::writeSectors(device, 0, 1, sector.data()).error(), dos::DosError::WriteProtected);
        dos::closeSectors(device);
        EXPECT_TRUE(testsupport::readBytes(path) == before);
    }
    dos::resetHostIo();
}

TEST(DiskImage, FlushSyncsTheImageFile) {
    const Images& m = images();
    const std::string path = m.dir + "flush.img";
    ASSERT_TRUE(testsupport::writeBytes(path, m.fat720));
    static int syncs;
    static bool failSync;
    syncs = 0;
    failSync = false;
    dos::HostIo io = dos::realHostIo();
    io.fsync = [](int fd) {
        ++syncs;
        if (failSync) {
            errno = EIO;
            return -1;
        }
        return dos::realHostIo().fsync(fd);
    };
    dos::setHostIo(io);
    dos::SectorDevice device;
    ASSERT_TRUE(dos::openDiskImage(path, 0, &device).ok());
    EXPECT_TRUE(dos::flushSectors(device).ok());
    EXPECT_EQ(syncs, 1);
    failSync = true;
    EXPECT_EQ(dos::flushSectors(device).error(), dos::DosError::WriteFault);
    dos::closeSectors(device);
    dos::resetHostIo();
}

TEST(DiskImage, MissingPartitionsAndFiles) {
    const Images& m = images();
    struct Row {
        const char* file;
        Bytes image;
        unsigned partition;
        dos::DosError error;
    };
    const Row rows[] = {
        {"third.hdi", testsupport::wrapAnex86(pc98Disk(&m.hdFirst, &m.hdSecond), ShapeHd, 0), 2,
         dos::DosError::InvalidDrive},
        {"third.img", mbrDisk(&m.mbrFirst, &m.mbrSecond), 2, dos::DosError::InvalidDrive},
        {"floppy.fdi", testsupport::wrapAnex86(m.fat2hd, Shape2hd, Anex2hd), 1, dos::DosError::InvalidDrive},
        {"nodos.hdi",
         testsupport::wrapAnex86(testsupport::makePc98Disk(ShapeHd, {{HdCylinder, HdCylinder, testsupport::Pc98Bsd}}),
                                 ShapeHd, 0),
         0, dos::DosError::InvalidDrive},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        ASSERT_TRUE(testsupport::writeBytes(m.dir + r.file, r.image));
        dos::SectorDevice device;
        dos::ImageOpened opened;
        EXPECT_EQ(dos::openDiskImage(m.dir + r.file, r.partition, &device, &opened).error(), r.error);
        EXPECT_STRNE(opened.reason, "");
        EXPECT_EQ(device.read, nullptr);
    }
    dos::SectorDevice device;
    EXPECT_EQ(dos::openDiskImage(m.dir + "absent.img", 0, &device).error(), dos::DosError::FileNotFound);
    EXPECT_EQ(dos::openDiskImage(m.dir + "absent/disk.img", 0, &device).error(), dos::DosError::FileNotFound);
    EXPECT_EQ(dos::openDiskImage(m.dir + "third.img/x", 0, &device).error(), dos::DosError::PathNotFound);
    EXPECT_EQ(dos::openDiskImage(m.dir, 0, &device).error(), dos::DosError::AccessDenied);  // a directory
}

namespace {

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint32_t get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// A container and what is done to it.
using Damage = std::function<void(Bytes&)>;
struct DamageCase {
    const char* label;
    const char* file;
    const Bytes* base;  // nullptr: starts empty
    Damage damage;
    const char* reason;  // the check that must catch it
};

Damage cutTo(size_t size) {
    return [size](Bytes& b) { b.resize(size); };
}
Damage cutBy(size_t bytes) {
    return [bytes](Bytes& b) { b.resize(b.size() - bytes); };
}
Damage set8(size_t at, uint8_t v) {
    return [=](Bytes& b) { b[at] = v; };
}
Damage set16(size_t at, uint32_t v) {
    return [=](Bytes& b) { put16(b, at, v); };
}
Damage set32(size_t at, uint32_t v) {
    return [=](Bytes& b) { put32(b, at, v); };
}
Damage both(Damage first, Damage second) {
    return [=](Bytes& b) {
        first(b);
        second(b);
    };
}

}  // namespace

// Every header field that points outside the file, overlaps, overflows or is out of range fails the
// open with InvalidData and a reason; nothing is read or written past the file (ASan and UBSan watch).
TEST(DiskImage, DamagedHeadersFailCleanly) {
    const Images& m = images();
    const Bytes fdi = testsupport::wrapAnex86(m.fat2hd, Shape2hd, Anex2hd);
    const Bytes hdi = testsupport::wrapAnex86(pc98Disk(&m.hdFirst, &m.hdSecond), ShapeHd, 0);
    const Bytes nhd = testsupport::wrapNhd(pc98Disk(&m.hdFirst, &m.hdSecond), ShapeHd);
    const Bytes d88 = testsupport::wrapD88(m.fat2hd, Shape2hd, 9, false, Media2hd);
    const Bytes pc98 = pc98Disk(&m.hdFirst, &m.hdSecond);
    const Bytes mbr = mbrDisk(&m.mbrFirst, &m.mbrSecond);
    const Bytes bare = testsupport::wrapAnex86(Bytes(ShapeHd.bytes(), 0), ShapeHd, 0);
    const Bytes odd(1000, 0);
    // Anex86 fields; NHD fields; D88 header fields and its first sector's header.
    constexpr size_t AnexHeader = 8, AnexData = 12, AnexSectorSize = 16, AnexSectors = 20, AnexHeads = 24,
                     AnexCylinders = 28;
    constexpr size_t NhdHeader = 0x110, NhdCylinders = 0x114, NhdSectorSize = 0x11C;
    constexpr size_t D88Size = 0x1C, D88Tracks = 0x20, D88Sector = 0x2B0, D88SectorBytes = 16 + 1024;
    // The first entry of the PC-98 table on the plain disk and in the HDI; the MBR's first entry.
    constexpr size_t Pc98Entry = 512, HdiEntry = 4096 + 512, MbrEntry = 0x1BE;
    const uint32_t d88End = static_cast<uint32_t>(d88.size());
    const uint32_t track1 = get32(d88, D88Tracks + 4);
    // The largest geometry in range: its product in 32 bits is given as the data size.
    const uint32_t wrapped = static_cast<uint32_t>(uint64_t{65535} * 255 * 255 * 1024);
    const std::vector<DamageCase> cases = {
        {"FDI truncated", "cut.fdi", &fdi, cutBy(1),
         "the data runs past the end of the file"},
        {"FDI header only", "short.fdi", &fdi, cutTo(4096),
         "the data runs past the end of the file"},
        {"FDI shorter than its fields", "tiny.fdi", &fdi, cutTo(20),
         "the file is shorter than an FDI or HDI header"},
        {"FDI header size past the end", "head.fdi", &fdi, set32(AnexHeader, 0x7FFFFFFF),
         "the header size points past the end of the file"},
        {"FDI header size 0", "head0.fdi", &fdi, set32(AnexHeader, 0),
         "the header size is smaller than the header"},
        {"FDI sector size 0", "ss0.fdi", &fdi, set32(AnexSectorSize, 0),
         "the sector size is not 256, 512 or 1,024 bytes"},
        {"FDI sector size 3,000", "ss3000.fdi", &fdi, set32(AnexSectorSize, 3000),
         "the sector size is not 256, 512 or 1,024 bytes"},
        {"FDI data size not the geometry's", "data.fdi", &fdi, set32(AnexData, 1024),
         "the data size does not match the geometry"},
        {"FDI huge counts", "huge.fdi", &fdi,
         both(set32(AnexSectors, 0xFFFFFFFF), both(set32(AnexHeads, 0xFFFFFFFF), set32(AnexCylinders, 0xFFFFFFFF))),
         "the geometry is out of range"},
        {"FDI counts whose product wraps to the data size", "wrap.fdi", &fdi,
         both(both(set32(AnexSectors, 255), set32(AnexHeads, 255)),
              both(set32(AnexCylinders, 65535), set32(AnexData, wrapped))),
         "the data size does not match the geometry"},
        {"HDI cylinder count 0", "cyl0.hdi", &hdi, set32(AnexCylinders, 0),
         "the geometry has a count of zero"},
        {"NHD truncated", "cut.nhd", &nhd, cutBy(512),
         "the data runs past the end of the file"},
        {"NHD header size past the end", "head.nhd", &nhd, set32(NhdHeader, 0x40000000),
         "the header size points past the end of the file"},
        {"NHD sector size 3,000", "ss.nhd", &nhd, set16(NhdSectorSize, 3000),
         "the sector size is not 256, 512 or 1,024 bytes"},
        {"NHD huge cylinders", "cyl.nhd", &nhd, set32(NhdCylinders, 0xFFFFFFFF),
         "the geometry is out of range"},
        {"NHD shorter than its fields", "tiny.nhd", &nhd, cutTo(0x100),
         "the file is shorter than an NHD header"},
        {"D88 truncated", "cut.d88", &d88, cutTo(d88.size() / 2),
         "the disk size points past the end of the file"},
        {"D88 header only", "head.d88", &d88, cutTo(0x2A8),
         "the disk size points past the end of the file"},
        {"D88 disk size past the end", "size.d88", &d88, set32(D88Size, d88End + 1),
         "the disk size points past the end of the file"},
        {"D88 disk size below the header", "small.d88", &d88, set32(D88Size, 0x100),
         "the disk size is smaller than the header"},
        {"D88 track offset past the end", "track.d88", &d88, set32(D88Tracks + 4 * 20, d88End + 16),
         "a track offset points past the end of the disk"},
        {"D88 last track's sectors past the end", "last.d88", &d88, set32(D88Tracks + 4 * 153, d88End - 40),
         "a track's sector count is out of range"},
        {"D88 track table into the header", "into.d88", &d88, set32(D88Tracks + 4 * 5, 0x100),
         "a track offset points into the header"},
        {"D88 huge sector count", "count.d88", &d88, set16(D88Sector + 4, 0xFFFF),
         "a track's sector count is out of range"},
        {"D88 sector count 0", "count0.d88", &d88, set16(D88Sector + 4, 0),
         "a track's sector count is out of range"},
        {"D88 size code 7", "code.d88", &d88, set8(D88Sector + 3, 7),
         "a sector's size code is out of range"},
        {"D88 data size 3,000", "data.d88", &d88, set16(D88Sector + 14, 3000),
         "a sector's data size does not match its size code"},
        {"D88 tracks overlap", "overlap.d88", &d88, set32(D88Tracks + 4, track1 - D88SectorBytes),
         "two tracks overlap"},
        {"D88 two sectors with one ID", "dup.d88", &d88, set8(D88Sector + 2, d88[D88Sector + D88SectorBytes + 2]),
         "two sectors have the same ID"},
        {"D88 a track left out", "gap.d88", &d88, set32(D88Tracks + 4 * 40, 0),
         "the disk's sectors do not make whole tracks"},
        {"PC-98 partition past the disk", "end.hdi", &hdi, set16(HdiEntry + 14, 40),
         "a partition runs past the end of the disk"},
        {"PC-98 partitions overlap", "overlap.hdi", &hdi, set16(HdiEntry + 32 + 10, 5),
         "two partitions overlap"},
        {"PC-98 partition on the table", "table.hdi", &hdi, set16(HdiEntry + 10, 0),
         "a partition overlaps the partition table"},
        {"PC-98 head out of range", "head.hdi", &hdi, set8(HdiEntry + 9, 8),
         "a PC-98 partition entry's head is out of range"},
        {"PC-98 end before start", "back.hdi", &hdi, both(set16(HdiEntry + 10, 9), set16(HdiEntry + 14, 3)),
         "a PC-98 partition ends before it starts"},
        {"PC-98 plain disk, damaged entry", "pad.hdd", &pc98, set8(Pc98Entry + 2, 1),
         "a PC-98 partition entry is damaged"},
        {"MBR partition past the disk", "end.img", &mbr, set32(MbrEntry + 12, 0xFFFFFFFF),
         "a partition runs past the end of the disk"},
        {"MBR partitions overlap", "overlap.img", &mbr, set32(MbrEntry + 16 + 8, 100),
         "two partitions overlap"},
        {"MBR partition of no sectors", "none.img", &mbr, set32(MbrEntry + 12, 0),
         "a partition entry has no sectors"},
        {"hard disk without a table", "bare.hdi", &bare, nullptr,
         "the hard disk has no partition table"},
        {"file of no known size", "odd.img", &odd, nullptr,
         "the file is no disk image of a known kind"},
        {"empty file", "empty.img", nullptr, nullptr,
         "the file is no disk image of a known kind"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = m.dir + c.file;
        Bytes image = c.base ? *c.base : Bytes();
        if (c.damage) c.damage(image);
        ASSERT_TRUE(testsupport::writeBytes(path, image));
        dos::SectorDevice device;
        dos::ImageOpened opened;
        EXPECT_EQ(dos::openDiskImage(path, 0, &device, &opened).error(), dos::DosError::InvalidData);
        EXPECT_STREQ(opened.reason, c.reason);
        EXPECT_EQ(device.read, nullptr);
    }
}

// Random damage to the bytes the readers look at, trial after trial: an open either fails with
// InvalidData or InvalidDrive and a reason, or gives a device whose every sector reads; the file is
// never changed by an open. Any read past a buffer or the file stops the test under ASan and UBSan.
TEST(DiskImage, RandomDamageNeverGoesPastTheImage) {
    const Images& m = images();
    struct Range {
        size_t first, end;
    };
    struct Trial {
        const char* file;
        Bytes image;
        std::vector<Range> ranges;
    };
    const Trial trials[] = {
        {"random.fdi", testsupport::wrapAnex86(m.fat2hd, Shape2hd, Anex2hd), {{0, 32}}},
        {"random.hdi", testsupport::wrapAnex86(pc98Disk(&m.hdFirst, &m.hdSecond), ShapeHd, 0),
         {{0, 32}, {4096 + 512, 4096 + 1024}}},
        {"random.nhd", testsupport::wrapNhd(pc98Disk(&m.hdFirst, &m.hdSecond), ShapeHd), {{0x100, 0x120}, {1024, 1536}}},
        {"random.d88", testsupport::wrapD88(m.fat2hd, Shape2hd, 13, false, Media2hd),
         {{0x1A, 0x2B0}, {0x2B0, 0x2C0}, {0x2B0 + 1040, 0x2B0 + 1056}}},
        {"random.img", mbrDisk(&m.mbrFirst, &m.mbrSecond), {{0x1BE, 0x200}}},
        {"random.hdd", pc98Disk(&m.hdFirst, &m.hdSecond), {{512, 1024}}},
    };
    std::mt19937 random(20240601);
    constexpr int TrialsEach = 150;
    for (const Trial& t : trials) {
        SCOPED_TRACE(t.file);
        const std::string path = m.dir + t.file;
        ASSERT_TRUE(testsupport::writeBytes(path, t.image));
        int opened = 0;
        for (int trial = 0; trial < TrialsEach; ++trial) {
            Bytes damaged = t.image;
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < changes; ++i) {
                const Range& r = t.ranges[random() % t.ranges.size()];
                const size_t at = r.first + random() % (r.end - r.first);
                const uint32_t pick = random() % 4;
                damaged[at] = pick == 0 ? 0x00 : pick == 1 ? 0xFF : static_cast<uint8_t>(random());
            }
            ASSERT_TRUE(testsupport::writeBytes(path, damaged));
            dos::SectorDevice device;
            dos::ImageOpened result;
            const dos::Status status = dos::openDiskImage(path, random() % 2, &device, &result);
            if (status.ok()) {
                ++opened;
                ASSERT_LE(device.sectorCount * device.sectorSize, damaged.size());
                Bytes all(device.sectorCount * device.sectorSize);
                EXPECT_TRUE(dos::readSectors(device, 0, static_cast<uint32_t>(device.sectorCount), all.data()).ok());
                dos::closeSectors(device);
            } else {
                EXPECT_TRUE(status.error() == dos::DosError::InvalidData ||
                            status.error() == dos::DosError::InvalidDrive)
                    << static_cast<int>(status.error());
                EXPECT_STRNE(result.reason, "");
                EXPECT_EQ(device.read, nullptr);
            }
            ASSERT_TRUE(testsupport::readBytes(path) == damaged) << "an open changed the file";
        }
        EXPECT_GT(opened, 0) << "no trial opened: the damage is too blunt to reach past the first check";
    }
}

TEST(DiskImage, SplitsAPartitionSuffix) {
    struct Row {
        const char* name;
        const char* path;
        unsigned partition;
    };
    const Row rows[] = {
        {"disk.hdi", "disk.hdi", 0},
        {"disk.hdi#1", "disk.hdi", 1},
        {"disk.hdi#0", "disk.hdi", 0},
        {"/a/b.nhd#15", "/a/b.nhd", 15},
        {"disk.hdi#16", "disk.hdi#16", 0},  // past the 16 entries of a PC-98 table: part of the name
        {"disk.hdi#999999999999", "disk.hdi#999999999999", 0},
        {"disk.hdi#", "disk.hdi#", 0},
        {"#3", "#3", 0},
        {"my#disk.img", "my#disk.img", 0},
        {"dir#2/x.img", "dir#2/x.img", 0},
        {"a#1#2", "a#1", 2},
        {"disk#x1", "disk#x1", 0},
    };
    for (const Row& r : rows) {
        const dos::ImagePath split = dos::splitImagePartition(r.name);
        EXPECT_EQ(split.path, r.path) << r.name;
        EXPECT_EQ(split.partition, r.partition) << r.name;
    }
}
