// Disk images as sector devices: every container gives the sectors of the FAT image it wraps (made and
// filled by mkfs.fat and mcopy), writes land in place (the container read back equals the container of
// the changed image, a D88's shuffled sector order kept), partitions are cut exactly, write protection
// holds, and damaged headers fail with InvalidData and a reason instead of reading past anything.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <functional>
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
    return testsupport::makePc98Disk(ShapeHd, {{HdCylinder, 10 * HdCylinder, testsupport::Pc98DosFat12Active, first},
                                               {11 * HdCylinder, HdCylinder, testsupport::Pc98Bsd, nullptr},
                                               {12 * HdCylinder, 8 * HdCylinder, testsupport::Pc98DosFat12Active, second}});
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
            ASSERT_TRUE(dos::writeSectors(device, w.first, w.count, expected.data() + w.first * device.sectorSize).ok());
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
uint32_t get32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24; }

struct DamageCase {
    const char* label;
    const char* file;
    std::function<Bytes()> build;
};

Bytes withChange(Bytes b, const std::function<void(Bytes&)>& change) {
    change(b);
    return b;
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
    const size_t pc98Entry = 512;           // the first entry of the PC-98 table, on the plain disk
    const size_t hdiEntry = 4096 + 512;     // the same inside the HDI
    const size_t mbrEntry = 0x1BE;
    auto cut = [](const Bytes& b, size_t size) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size)); };
    const uint32_t track1 = get32(d88, 0x24);
    const std::vector<DamageCase> cases = {
        {"FDI truncated", "cut.fdi", [&] { return cut(fdi, fdi.size() - 1); }},
        {"FDI header only", "short.fdi", [&] { return cut(fdi, 4096); }},
        {"FDI shorter than its fields", "tiny.fdi", [&] { return cut(fdi, 20); }},
        {"FDI header size past the end", "head.fdi", [&] { return withChange(fdi, [](Bytes& b) { put32(b, 8, 0x7FFFFFFF); }); }},
        {"FDI header size 0", "head0.fdi", [&] { return withChange(fdi, [](Bytes& b) { put32(b, 8, 0); }); }},
        {"FDI sector size 0", "ss0.fdi", [&] { return withChange(fdi, [](Bytes& b) { put32(b, 16, 0); }); }},
        {"FDI sector size 3,000", "ss3000.fdi", [&] { return withChange(fdi, [](Bytes& b) { put32(b, 16, 3000); }); }},
        {"FDI data size not the geometry's", "data.fdi", [&] { return withChange(fdi, [](Bytes& b) { put32(b, 12, 1024); }); }},
        {"FDI huge counts", "huge.fdi", [&] {
             return withChange(fdi, [](Bytes& b) {
                 put32(b, 20, 0xFFFFFFFF);
                 put32(b, 24, 0xFFFFFFFF);
                 put32(b, 28, 0xFFFFFFFF);
             });
         }},
        {"FDI counts whose product wraps to the data size", "wrap.fdi", [&] {
             // The largest geometry in range; its product taken in 32 bits is the data size given.
             return withChange(fdi, [](Bytes& b) {
                 put32(b, 20, 255);
                 put32(b, 24, 255);
                 put32(b, 28, 65535);
                 put32(b, 12, static_cast<uint32_t>(uint64_t{65535} * 255 * 255 * 1024));
             });
         }},
        {"HDI cylinder count 0", "cyl0.hdi", [&] { return withChange(hdi, [](Bytes& b) { put32(b, 28, 0); }); }},
        {"NHD truncated", "cut.nhd", [&] { return cut(nhd, nhd.size() - 512); }},
        {"NHD header size past the end", "head.nhd", [&] { return withChange(nhd, [](Bytes& b) { put32(b, 0x110, 0x40000000); }); }},
        {"NHD sector size 3,000", "ss.nhd", [&] { return withChange(nhd, [](Bytes& b) { put16(b, 0x11C, 3000); }); }},
        {"NHD huge cylinders", "cyl.nhd", [&] { return withChange(nhd, [](Bytes& b) { put32(b, 0x114, 0xFFFFFFFF); }); }},
        {"NHD shorter than its fields", "tiny.nhd", [&] { return cut(nhd, 0x100); }},
        {"D88 truncated", "cut.d88", [&] { return cut(d88, d88.size() / 2); }},
        {"D88 header only", "head.d88", [&] { return cut(d88, 0x2A8); }},
        {"D88 disk size past the end", "size.d88", [&] { return withChange(d88, [&](Bytes& b) { put32(b, 0x1C, static_cast<uint32_t>(b.size() + 1)); }); }},
        {"D88 track offset past the end", "track.d88", [&] { return withChange(d88, [&](Bytes& b) { put32(b, 0x20 + 4 * 20, static_cast<uint32_t>(b.size() + 16)); }); }},
        {"D88 last sector's data past the end", "last.d88", [&] { return withChange(d88, [&](Bytes& b) { put32(b, 0x20 + 4 * 153, static_cast<uint32_t>(b.size() - 40)); }); }},
        {"D88 track table into the header", "into.d88", [&] { return withChange(d88, [](Bytes& b) { put32(b, 0x20 + 4 * 5, 0x100); }); }},
        {"D88 huge sector count", "count.d88", [&] { return withChange(d88, [](Bytes& b) { put16(b, 0x2B0 + 4, 0xFFFF); }); }},
        {"D88 sector count 0", "count0.d88", [&] { return withChange(d88, [](Bytes& b) { put16(b, 0x2B0 + 4, 0); }); }},
        {"D88 size code 7", "code.d88", [&] { return withChange(d88, [](Bytes& b) { b[0x2B0 + 3] = 7; }); }},
        {"D88 data size 3,000", "data.d88", [&] { return withChange(d88, [](Bytes& b) { put16(b, 0x2B0 + 14, 3000); }); }},
        {"D88 tracks overlap", "overlap.d88", [&] { return withChange(d88, [&](Bytes& b) { put32(b, 0x24, track1 - 16 - 1024); }); }},
        {"D88 two sectors with one ID", "dup.d88", [&] { return withChange(d88, [](Bytes& b) { b[0x2B0 + 2] = b[0x2B0 + 16 + 1024 + 2]; }); }},
        {"D88 a track left out", "gap.d88", [&] { return withChange(d88, [](Bytes& b) { put32(b, 0x20 + 4 * 40, 0); }); }},
        {"D88 disk size below the header", "small.d88", [&] { return withChange(d88, [](Bytes& b) { put32(b, 0x1C, 0x100); }); }},
        {"PC-98 partition past the disk", "end.hdi", [&] { return withChange(hdi, [&](Bytes& b) { put16(b, hdiEntry + 14, 40); }); }},
        {"PC-98 partitions overlap", "overlap.hdi", [&] { return withChange(hdi, [&](Bytes& b) { put16(b, hdiEntry + 32 + 10, 5); }); }},
        {"PC-98 partition on the table", "table.hdi", [&] { return withChange(hdi, [&](Bytes& b) { put16(b, hdiEntry + 10, 0); }); }},
        {"PC-98 head out of range", "head.hdi", [&] { return withChange(hdi, [&](Bytes& b) { b[hdiEntry + 9] = 8; }); }},
        {"PC-98 end before start", "back.hdi", [&] { return withChange(hdi, [&](Bytes& b) { put16(b, hdiEntry + 10, 9); put16(b, hdiEntry + 14, 3); }); }},
        {"PC-98 plain disk, damaged entry", "pad.hdd", [&] { return withChange(pc98, [&](Bytes& b) { b[pc98Entry + 2] = 1; }); }},
        {"MBR partition past the disk", "end.img", [&] { return withChange(mbr, [&](Bytes& b) { put32(b, mbrEntry + 12, 0xFFFFFFFF); }); }},
        {"MBR partitions overlap", "overlap.img", [&] { return withChange(mbr, [&](Bytes& b) { put32(b, mbrEntry + 16 + 8, 100); }); }},
        {"MBR partition of no sectors", "none.img", [&] { return withChange(mbr, [&](Bytes& b) { put32(b, mbrEntry + 12, 0); }); }},
        {"hard disk without a table", "bare.hdi", [&] { return testsupport::wrapAnex86(Bytes(ShapeHd.bytes(), 0), ShapeHd, 0); }},
        {"file of no known size", "odd.img", [&] { return Bytes(1000, 0); }},
        {"empty file", "empty.img", [&] { return Bytes(); }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = m.dir + c.file;
        ASSERT_TRUE(testsupport::writeBytes(path, c.build()));
        dos::SectorDevice device;
        dos::ImageOpened opened;
        EXPECT_EQ(dos::openDiskImage(path, 0, &device, &opened).error(), dos::DosError::InvalidData);
        EXPECT_STRNE(opened.reason, "");
        EXPECT_EQ(device.read, nullptr);
        std::printf("  %-50s %s\n", c.label, opened.reason);
    }
}

TEST(DiskImage, SplitsAPartitionSuffix) {
    struct Row {
        const char* name;
        const char* path;
        unsigned partition;
    };
    const Row rows[] = {
        {"disk.hdi", "disk.hdi", 0},       {"disk.hdi#1", "disk.hdi", 1},     {"disk.hdi#0", "disk.hdi", 0},
        {"/a/b.nhd#15", "/a/b.nhd", 15},   {"disk.hdi#16", "disk.hdi#16", 0}, {"disk.hdi#", "disk.hdi#", 0},
        {"#3", "#3", 0},                   {"my#disk.img", "my#disk.img", 0}, {"dir#2/x.img", "dir#2/x.img", 0},
        {"a#1#2", "a#1", 2},               {"disk#x1", "disk#x1", 0},         {"disk.hdi#999999999999", "disk.hdi#999999999999", 0},
    };
    for (const Row& r : rows) {
        const dos::ImagePath split = dos::splitImagePartition(r.name);
        EXPECT_EQ(split.path, r.path) << r.name;
        EXPECT_EQ(split.partition, r.partition) << r.name;
    }
}
