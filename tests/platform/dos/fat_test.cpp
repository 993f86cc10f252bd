// The FAT12/FAT16 volume on images made by mkfs.fat and filled by mtools, checked back by fsck.fat and
// mcopy: geometries, names, labels, attributes and dates, long names, directories, files of the sizes
// around a cluster, a full volume, damaged structures and write protection.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/attr.h"
#include "platform/dos/fatfs.h"
#include "platform/dos/time.h"
#include "platform/dos/volume.h"
#include "platform/dos/fat_helpers.h"

namespace kob::fattest {
namespace {

using dos::DosError;
using dos::OpenMode;
using dos::VolumeEntry;
using dos::VolumeInfo;

std::vector<std::string> namesIn(const Mounted& v, std::string_view dir) {
    std::vector<VolumeEntry> entries;
    EXPECT_TRUE(v->list(v.self(), dir, &entries).ok());
    std::vector<std::string> names;
    for (const VolumeEntry& e : entries) names.push_back(e.name);
    return names;
}

void writeHost(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class FatVolume : public ::testing::Test {
protected:
    std::string dir = testsupport::makeTempDirectory("fat");
    std::string floppy() { return makeImage(dir, "a.img", "-S 1024 -s 1 -f 2 -r 192 -h 0 -g 2/8 -M 0xFE", 1232); }
    void mcopyIn(const std::string& image, const std::string& hostName, const std::string& bytes,
                 const std::string& to = "::") {
        writeHost(dir + hostName, bytes);
        int status = 0;
        std::string out = shell("mcopy -i " + shq(image) + " " + shq(dir + hostName) + " " + shq(to), &status);
        ASSERT_EQ(status, 0) << out;
    }
};

// ---- geometries ----

struct GeometryCase {
    const char* name;
    const char* options;
    unsigned kib;
    uint32_t sectorSize;
    uint32_t clusterBytes;
};

const GeometryCase Geometries[] = {
    {"pc98-2hd", "-S 1024 -s 1 -f 2 -r 192 -h 0 -g 2/8 -M 0xFE", 1232, 1024, 1024},
    {"2dd-720k", "-g 2/9 -M 0xF9", 720, 512, 1024},
    {"2dd-640k", "-g 2/8 -s 2 -r 112 -M 0xFB", 640, 512, 1024},
    {"2hd-1200k", "-g 2/15 -s 1 -r 224 -M 0xF9", 1200, 512, 512},
    {"one-fat", "-f 1 -g 2/9", 720, 512, 1024},
    {"1440k", "-g 2/18", 1440, 512, 512},
    {"fat16-20m", "-F 16 -s 4", 20480, 512, 2048},
    {"fat16-1k-sectors", "-F 16 -S 1024 -s 1", 8192, 1024, 1024},
};

TEST_F(FatVolume, EachGeometryMountsAndTakesFilesThatFsckAndMcopyAccept) {
    for (const GeometryCase& g : Geometries) {
        SCOPED_TRACE(g.name);
        std::string image = makeImage(dir, std::string(g.name) + ".img", g.options, g.kib);
        std::string big = patterned(g.clusterBytes * 5 + 17, 7);
        // fsck.fat's count of data clusters: "... 0/1221 clusters".
        std::string report = shell("fsck.fat -n " + shq(image));
        size_t slash = report.rfind('/');
        uint64_t clusters = std::stoull(report.substr(slash + 1));
        {
            Mounted v(image, g.sectorSize);
            ASSERT_TRUE(v.volume);
            VolumeInfo info;
            ASSERT_TRUE(v->info(v.self(), &info).ok());
            EXPECT_EQ(info.clusterBytes, g.clusterBytes);
            EXPECT_EQ(info.totalBytes, clusters * g.clusterBytes);
            // A FAT12 cluster whose entry spans two table sectors is never given out, nor counted free.
            uint64_t spanning = 0;
            if (clusters < 4085)
                for (uint64_t c = 2; c < clusters + 2; ++c) spanning += (c + c / 2) % g.sectorSize == g.sectorSize - 1;
            uint64_t free = info.freeBytes;
            EXPECT_EQ(free, info.totalBytes - spanning * g.clusterBytes);
            EXPECT_FALSE(info.writeProtected);
            ASSERT_TRUE(v->makeDirectory(v.self(), "\\GAMES").ok());
            ASSERT_TRUE(putFile(v, "\\GAMES\\BIG.DAT", big, 1000).ok());
            ASSERT_TRUE(putFile(v, "README.TXT", "hello").ok());
            ASSERT_TRUE(v->info(v.self(), &info).ok());
            EXPECT_EQ(info.freeBytes, free - 8ull * g.clusterBytes);  // 6 + 1 + the directory
        }
        EXPECT_EQ(fsckFindings(image), "");
        EXPECT_EQ(mcopyOut(image, "/GAMES/BIG.DAT"), big);
        EXPECT_EQ(mcopyOut(image, "/README.TXT"), "hello");
    }
}

// A sector size mkfs.fat does not make: a 256-byte-sector FAT12 volume laid out by hand.
TEST_F(FatVolume, MountsAVolumeOf256ByteSectors) {
    std::string image = dir + "s256.img";
    const uint32_t sectors = 2000, fatSectors = 6;
    std::vector<uint8_t> bytes(static_cast<size_t>(sectors) * 256, 0);
    uint8_t* b = bytes.data();
    b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
    std::memcpy(b + 3, "KOBTEST ", 8);
    b[11] = 0x00, b[12] = 0x01;  // 256 bytes a sector
    b[13] = 2;                   // sectors a cluster
    b[14] = 1;                   // reserved
    b[16] = 2;                   // FATs
    b[17] = 64;                  // root entries
    b[19] = sectors & 0xFF, b[20] = sectors >> 8;
    b[21] = 0xFE;
    b[22] = fatSectors;
    for (uint32_t copy = 0; copy < 2; ++copy) {
        uint8_t* fat = b + 256 * (1 + copy * fatSectors);
        fat[0] = 0xFE, fat[1] = 0xFF, fat[2] = 0xFF;
    }
    writeHost(image, std::string(bytes.begin(), bytes.end()));
    std::string text = patterned(1500, 3);
    {
        Mounted v(image, 256);
        ASSERT_TRUE(v.volume);
        VolumeInfo info;
        ASSERT_TRUE(v->info(v.self(), &info).ok());
        EXPECT_EQ(info.clusterBytes, 512u);
        EXPECT_EQ(info.totalBytes, (sectors - 1 - 2 * fatSectors - 8) / 2 * 512ull);
        ASSERT_TRUE(putFile(v, "A.TXT", text, 100).ok());
        EXPECT_EQ(getFile(v, "A.TXT"), text);
    }
    Mounted again(image, 256);
    EXPECT_EQ(getFile(again, "\\A.TXT"), text);
}

// ---- names, label, attributes, dates ----

TEST_F(FatVolume, NamesAreDosNamesInUpperCaseAndBadOnesAreRefused) {
    std::string image = floppy();
    {
        Mounted v(image, 1024);
        ASSERT_TRUE(putFile(v, "lower.txt", "a").ok());
        ASSERT_TRUE(putFile(v, "\\NOEXT", "b").ok());
        ASSERT_TRUE(putFile(v, "\x83\x8A\x83\x93\x83\x53.\x95\xB6", "c").ok());  // katakana, kanji extension
        ASSERT_TRUE(putFile(v, "\xE5\x41.TXT", "d").ok());  // first byte 0xE5, kept as 0x05 on the disk
        ASSERT_TRUE(putFile(v, "\x95\x5C.TXT", "e").ok());  // a second byte of 0x5C is no separator
        EXPECT_EQ(namesIn(v, ""), (std::vector<std::string>{"LOWER.TXT", "NOEXT", "\x83\x8A\x83\x93\x83\x53.\x95\xB6",
                                                            "\xE5\x41.TXT", "\x95\x5C.TXT"}));
        EXPECT_EQ(getFile(v, "\xE5\x41.TXT"), "d");
        EXPECT_EQ(getFile(v, "\\\x95\x5C.TXT"), "e");
        // fsck.fat knows no double-byte names and would call that 0x5C a bad character.
        ASSERT_TRUE(v->remove(v.self(), "\x95\x5C.TXT").ok());
        const char* bad[] = {"", "NINECHARS.TXT", "A.LONG", "A*.TXT", "A?.TXT", "A B", "A.B.C", ".", "..",
                             "A+B", "A;B", "A.", "A\\", "\\\\A"};
        for (const char* name : bad) {
            SCOPED_TRACE(name);
            dos::Result<int> h = v->create(v.self(), name, 0);
            EXPECT_TRUE(h.failed());
            EXPECT_EQ(h.error(), DosError::PathNotFound);
        }
        EXPECT_EQ(namesIn(v, "").size(), 4u);
    }
    std::string raw = testsupport::readFile(image);
    EXPECT_NE(raw.find(std::string("\x05\x41      TXT", 11)), std::string::npos);
    EXPECT_EQ(fsckFindings(image), "");
    EXPECT_EQ(mcopyOut(image, "/LOWER.TXT"), "a");
}

TEST_F(FatVolume, TheLabelIsTheVolumesAndNoEntryOfTheRoot) {
    std::string labelled = makeImage(dir, "l.img", "-n KOBDISK", 720);
    std::string plain = makeImage(dir, "p.img", "", 720);
    Mounted a(labelled, 512), b(plain, 512);
    VolumeInfo info;
    ASSERT_TRUE(a->info(a.self(), &info).ok());
    EXPECT_STREQ(info.label, "KOBDISK");
    EXPECT_TRUE(namesIn(a, "").empty());
    ASSERT_TRUE(b->info(b.self(), &info).ok());
    EXPECT_STREQ(info.label, "");
}

TEST_F(FatVolume, AttributesAndDatesAsMtoolsSetThemAndReadOnlyRefusesChanges) {
    std::string image = floppy();
    mcopyIn(image, "ro.txt", "keep me");
    mcopyIn(image, "hid.txt", "h");
    int status = 0;
    shell("mattrib -i " + shq(image) + " +r ::RO.TXT && mattrib -i " + shq(image) + " +h +s ::HID.TXT", &status);
    ASSERT_EQ(status, 0);
    struct stat st {};
    ASSERT_EQ(stat((dir + "ro.txt").c_str(), &st), 0);
    dos::DosStamp host = dos::stampFromHost(st.st_mtime);
    {
        Mounted v(image, 1024);
        VolumeEntry e;
        ASSERT_TRUE(v->look(v.self(), "RO.TXT", &e).ok());
        EXPECT_EQ(e.attributes, dos::AttrReadOnly | dos::AttrArchive);
        EXPECT_EQ(e.date, host.date);
        EXPECT_EQ(e.time, host.time);
        EXPECT_EQ(e.size, 7u);
        ASSERT_TRUE(v->look(v.self(), "\\HID.TXT", &e).ok());
        EXPECT_EQ(e.attributes, dos::AttrHidden | dos::AttrSystem | dos::AttrArchive);

        EXPECT_EQ(v->open(v.self(), "RO.TXT", OpenMode::ReadWrite).error(), DosError::AccessDenied);
        EXPECT_EQ(v->open(v.self(), "RO.TXT", OpenMode::Write).error(), DosError::AccessDenied);
        EXPECT_EQ(v->create(v.self(), "RO.TXT", 0).error(), DosError::AccessDenied);
        EXPECT_EQ(v->remove(v.self(), "RO.TXT").error(), DosError::AccessDenied);
        EXPECT_EQ(getFile(v, "RO.TXT"), "keep me");

        ASSERT_TRUE(v->setAttributes(v.self(), "RO.TXT", dos::AttrArchive).ok());
        ASSERT_TRUE(v->setAttributes(v.self(), "HID.TXT", dos::AttrReadOnly | dos::AttrDirectory).ok());
        ASSERT_TRUE(v->look(v.self(), "HID.TXT", &e).ok());
        EXPECT_EQ(e.attributes, dos::AttrReadOnly);  // the directory bit is not the caller's to set
        ASSERT_TRUE(v->remove(v.self(), "RO.TXT").ok());

        // A handle's date and time stay through the writes after them.
        dos::Result<int> h = v->create(v.self(), "STAMP.TXT", 0);
        ASSERT_TRUE(h.ok());
        uint16_t date = dos::packDate(2001, 2, 3), time = dos::packTime(4, 5, 6);
        ASSERT_TRUE(v->setHandleDateTime(v.self(), h.value(), date, time).ok());
        ASSERT_TRUE(v->write(v.self(), h.value(), "xyz", 3).ok());
        uint16_t gotDate = 0, gotTime = 0;
        ASSERT_TRUE(v->handleDateTime(v.self(), h.value(), &gotDate, &gotTime).ok());
        EXPECT_EQ(gotDate, date);
        EXPECT_EQ(gotTime, time);
        ASSERT_TRUE(v->close(v.self(), h.value()).ok());
        ASSERT_TRUE(v->look(v.self(), "STAMP.TXT", &e).ok());
        EXPECT_EQ(e.date, date);
        EXPECT_EQ(e.time, time);
    }
    EXPECT_EQ(fsckFindings(image), "");
    std::string out = shell("mdir -i " + shq(image) + " ::STAMP.TXT");
    EXPECT_NE(out.find("2001-02-03"), std::string::npos) << out;
    EXPECT_NE(out.find("4:05"), std::string::npos) << out;
    out = shell("mattrib -i " + shq(image) + " ::HID.TXT");
    EXPECT_NE(out.find("R"), std::string::npos) << out;
    bool found = true;
    mcopyOut(image, "/RO.TXT", &found);
    EXPECT_FALSE(found);
}

// ---- long names ----

TEST_F(FatVolume, LongNamesReadAsTheirShortNamesAndGoWithTheirEntries) {
    std::string image = floppy();
    mcopyIn(image, "Long File Name.txt", "one");
    mcopyIn(image, "a much longer name that takes several entries.data", "two");
    mcopyIn(image, "Third long one.txt", "three");
    int status = 0;
    shell("mmd -i " + shq(image) + " '::Sub Directory'", &status);
    ASSERT_EQ(status, 0);
    mcopyIn(image, "inside long name.txt", "four", "::Sub Directory");
    {
        Mounted v(image, 1024);
        std::vector<std::string> names = namesIn(v, "");
        EXPECT_EQ(names, (std::vector<std::string>{"LONGFI~1.TXT", "AMUCHL~1.DAT", "THIRDL~1.TXT", "SUBDIR~1"}));
        EXPECT_EQ(getFile(v, "AMUCHL~1.DAT"), "two");
        EXPECT_EQ(getFile(v, "SUBDIR~1\\INSIDE~1.TXT"), "four");
        ASSERT_TRUE(v->rename(v.self(), "LONGFI~1.TXT", "SHORT.TXT").ok());
        ASSERT_TRUE(v->remove(v.self(), "AMUCHL~1.DAT").ok());
        ASSERT_TRUE(v->rename(v.self(), "SUBDIR~1\\INSIDE~1.TXT", "MOVED.TXT").ok());
        ASSERT_TRUE(v->rename(v.self(), "SUBDIR~1", "PLAIN").ok());
        // The moved file takes the first slot the long name left.
        EXPECT_EQ(namesIn(v, ""), (std::vector<std::string>{"MOVED.TXT", "SHORT.TXT", "THIRDL~1.TXT", "PLAIN"}));
    }
    EXPECT_EQ(fsckFindings(image), "");
    std::string listing = shell("mdir -/ -b -i " + shq(image) + " ::");
    EXPECT_EQ(listing.find("Long File Name"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("inside long"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Third long one.txt"), std::string::npos) << listing;
    EXPECT_EQ(mcopyOut(image, "/SHORT.TXT"), "one");
    EXPECT_EQ(mcopyOut(image, "/MOVED.TXT"), "four");
}

// ---- directories ----

TEST_F(FatVolume, DirectoriesAreMadeMovedAndRemovedWhenEmpty) {
    std::string image = floppy();
    {
        Mounted v(image, 1024);
        ASSERT_TRUE(v->makeDirectory(v.self(), "A").ok());
        ASSERT_TRUE(v->makeDirectory(v.self(), "A\\B").ok());
        ASSERT_TRUE(v->makeDirectory(v.self(), "C").ok());
        ASSERT_TRUE(putFile(v, "A\\B\\F.TXT", "deep").ok());
        EXPECT_EQ(v->makeDirectory(v.self(), "A").error(), DosError::AccessDenied);
        EXPECT_EQ(v->makeDirectory(v.self(), "X\\Y").error(), DosError::PathNotFound);
        EXPECT_EQ(v->removeDirectory(v.self(), "A\\B").error(), DosError::AccessDenied);  // not empty
        EXPECT_EQ(v->removeDirectory(v.self(), "A\\B\\F.TXT").error(), DosError::AccessDenied);
        EXPECT_EQ(v->remove(v.self(), "A\\B").error(), DosError::AccessDenied);
        EXPECT_EQ(v->open(v.self(), "A", OpenMode::Read).error(), DosError::AccessDenied);
        EXPECT_EQ(v->rename(v.self(), "A", "A\\B\\INSIDE").error(), DosError::AccessDenied);
        EXPECT_EQ(v->rename(v.self(), "A", "C").error(), DosError::FileExists);
        EXPECT_EQ(v->rename(v.self(), "NONE", "D").error(), DosError::FileNotFound);
        EXPECT_EQ(v->rename(v.self(), "NONE\\X", "D").error(), DosError::PathNotFound);
        std::vector<VolumeEntry> none;
        EXPECT_EQ(v->list(v.self(), "A\\B\\F.TXT", &none).error(), DosError::PathNotFound);
        VolumeEntry root;
        ASSERT_TRUE(v->look(v.self(), "\\", &root).ok());
        EXPECT_STREQ(root.name, "");
        EXPECT_EQ(root.attributes, dos::AttrDirectory);

        // B moves under C, so its ".." must name C; then the file leaves it and it goes.
        ASSERT_TRUE(v->rename(v.self(), "A\\B", "C\\B2").ok());
        EXPECT_EQ(getFile(v, "C\\B2\\F.TXT"), "deep");
        EXPECT_TRUE(namesIn(v, "A").empty());
        ASSERT_TRUE(v->rename(v.self(), "C\\B2\\F.TXT", "\\F.TXT").ok());
        ASSERT_TRUE(v->removeDirectory(v.self(), "C\\B2").ok());
        ASSERT_TRUE(v->removeDirectory(v.self(), "A").ok());
        EXPECT_EQ(namesIn(v, ""), (std::vector<std::string>{"C", "F.TXT"}));
        ASSERT_TRUE(v->makeDirectory(v.self(), "C\\D").ok());
        ASSERT_TRUE(v->rename(v.self(), "C\\D", "D").ok());  // to the root: ".." is 0
    }
    EXPECT_EQ(fsckFindings(image), "");
    EXPECT_EQ(mcopyOut(image, "/F.TXT"), "deep");
    std::string listing = shell("mdir -/ -b -i " + shq(image) + " ::");
    EXPECT_EQ(listing, "::/D/\n::/C/\n::/F.TXT\n");  // D in the slot A left
}

// A directory moved to another parent takes its whole tree along: every file reads back at the new place,
// long names included, the old clusters are free again (the free space is what it was), and fsck.fat and
// mcopy agree. A file open deeper in the tree keeps working through the move, which then leaves the
// tree where it is on the disk.
TEST_F(FatVolume, ADirectoryMovesToAnotherParentWithItsWholeTree) {
    std::string image = floppy();
    mcopyIn(image, "Long Name.txt", patterned(2500, 5));
    int status = 0;
    std::string out = shell("mmd -i " + shq(image) + " ::A ::A/D ::A/D/E ::B && mmove -i " + shq(image) +
                                " '::Long Name.txt' ::A/D/E/",
                            &status);
    ASSERT_EQ(status, 0) << out;
    const std::string inner = patterned(5000, 6);
    {
        Mounted v(image, 1024);
        ASSERT_TRUE(putFile(v, "A\\D\\TOP.BIN", inner).ok());
        VolumeInfo before;
        ASSERT_TRUE(v->info(v.self(), &before).ok());
        ASSERT_TRUE(v->rename(v.self(), "A\\D", "B\\D").ok());
        VolumeInfo after;
        ASSERT_TRUE(v->info(v.self(), &after).ok());
        EXPECT_EQ(after.freeBytes, before.freeBytes);
        EXPECT_EQ(getFile(v, "B\\D\\TOP.BIN"), inner);
        EXPECT_TRUE(namesIn(v, "A").empty());

        dos::Result<int> h = v->open(v.self(), "B\\D\\E\\LONGNA~1.TXT", OpenMode::ReadWrite);
        ASSERT_TRUE(h.ok());
        ASSERT_TRUE(v->rename(v.self(), "B\\D", "A\\D").ok());
        ASSERT_EQ(v->write(v.self(), h.value(), "NEW", 3).value(), 3);
        ASSERT_TRUE(v->close(v.self(), h.value()).ok());
        EXPECT_EQ(v->rename(v.self(), "A\\D\\E", "B\\E").ok(), true);
        EXPECT_EQ(v->rename(v.self(), "B\\E", "A\\D\\E").ok(), true);
    }
    EXPECT_EQ(fsckFindings(image), "");
    EXPECT_EQ(mcopyOut(image, "/A/D/TOP.BIN"), inner);
    EXPECT_EQ(mcopyOut(image, "/A/D/E/Long Name.txt"), "NEW" + patterned(2500, 5).substr(3));
    EXPECT_EQ(shell("mdir -/ -b -i " + shq(image) + " ::"),
              "::/A/\n::/B/\n::/A/D/\n::/A/D/E/\n::/A/D/TOP.BIN\n::/A/D/E/Long Name.txt\n");
}

TEST_F(FatVolume, ADirectoryGrowsByClustersAndTheRootIsFull) {
    std::string image = floppy();
    {
        Mounted v(image, 1024);
        ASSERT_TRUE(v->makeDirectory(v.self(), "MANY").ok());
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(putFile(v, "MANY\\F" + std::to_string(i) + ".TXT", std::to_string(i)).ok()) << i;
        EXPECT_EQ(namesIn(v, "MANY").size(), 100u);
        EXPECT_EQ(getFile(v, "MANY\\F77.TXT"), "77");
        for (int i = 1; i < 192; ++i) ASSERT_TRUE(putFile(v, "R" + std::to_string(i), "").ok()) << i;
        EXPECT_EQ(v->create(v.self(), "ONEMORE", 0).error(), DosError::AccessDenied);
        EXPECT_EQ(v->makeDirectory(v.self(), "ONEMORE").error(), DosError::AccessDenied);
        ASSERT_TRUE(v->remove(v.self(), "R5").ok());
        ASSERT_TRUE(putFile(v, "ONEMORE", "x").ok());  // the deleted entry's slot
    }
    EXPECT_EQ(fsckFindings(image), "");
    EXPECT_EQ(mcopyOut(image, "/MANY/F99.TXT"), "99");
    EXPECT_EQ(mcopyOut(image, "/ONEMORE"), "x");
}

// ---- files ----

TEST_F(FatVolume, FilesOfEverySizeAroundAClusterReadBackByteForByte) {
    std::string image = floppy();
    const size_t cluster = 1024;
    const size_t sizes[] = {0, 1, cluster - 1, cluster, cluster + 1, 37 * cluster + 5};
    const size_t pieces[] = {0, 1, 333, cluster};
    std::vector<std::pair<std::string, std::string>> files;
    {
        Mounted v(image, 1024);
        int n = 0;
        for (size_t size : sizes)
            for (size_t piece : pieces) {
                if (piece == 1 && size > 3 * cluster) continue;
                std::string name = "F" + std::to_string(n++) + ".BIN";
                std::string bytes = patterned(size, static_cast<unsigned>(n));
                ASSERT_TRUE(putFile(v, name, bytes, piece).ok()) << name;
                EXPECT_EQ(getFile(v, name), bytes) << name;
                files.emplace_back(name, bytes);
            }
    }
    EXPECT_EQ(fsckFindings(image), "");
    for (const auto& [name, bytes] : files) EXPECT_EQ(mcopyOut(image, "/" + name), bytes) << name;
}

TEST_F(FatVolume, SeekOverwriteGrowAndCutKeepTheChainAndSizeInStep) {
    std::string image = floppy();
    mcopyIn(image, "old.bin", patterned(5000, 1));
    std::string expect = patterned(5000, 1);
    {
        Mounted v(image, 1024);
        dos::Result<int> h = v->open(v.self(), "OLD.BIN", OpenMode::ReadWrite);
        ASSERT_TRUE(h.ok());
        int fd = h.value();
        // Overwrite in the middle, across a cluster boundary.
        ASSERT_EQ(v->seek(v.self(), fd, 1020, dos::SeekFrom::Start).value(), 1020);
        ASSERT_EQ(v->write(v.self(), fd, "ABCDEFGH", 8).value(), 8);
        expect.replace(1020, 8, "ABCDEFGH");
        // Past the end: the gap reads as zeros.
        ASSERT_EQ(v->seek(v.self(), fd, 3000, dos::SeekFrom::End).value(), 8000);
        ASSERT_EQ(v->write(v.self(), fd, "tail", 4).value(), 4);
        expect += std::string(3000, '\0') + "tail";
        EXPECT_EQ(v->seek(v.self(), fd, 0, dos::SeekFrom::Current).value(), 8004);
        EXPECT_EQ(getFile(v, "OLD.BIN"), expect);
        // A write of nothing cuts at the position.
        ASSERT_EQ(v->seek(v.self(), fd, -6000, dos::SeekFrom::Current).value(), 2004);
        ASSERT_TRUE(v->write(v.self(), fd, "", 0).ok());
        expect.resize(2004);
        char byte = 0;
        EXPECT_EQ(v->read(v.self(), fd, &byte, 1).value(), 0);
        EXPECT_EQ(v->seek(v.self(), fd, -1, dos::SeekFrom::Start).error(), DosError::InvalidFunction);
        ASSERT_TRUE(v->close(v.self(), fd).ok());
        EXPECT_EQ(v->close(v.self(), fd).error(), DosError::InvalidHandle);
        EXPECT_EQ(v->read(v.self(), 99, &byte, 1).error(), DosError::InvalidHandle);
        // Read-only handles do not write; create cuts an existing file to nothing.
        dos::Result<int> r = v->open(v.self(), "OLD.BIN", OpenMode::Read);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(v->write(v.self(), r.value(), "x", 1).error(), DosError::AccessDenied);
        EXPECT_EQ(v->remove(v.self(), "OLD.BIN").error(), DosError::AccessDenied);  // open
        ASSERT_TRUE(v->close(v.self(), r.value()).ok());
        ASSERT_TRUE(putFile(v, "CUT.BIN", patterned(9000, 2)).ok());
        ASSERT_TRUE(putFile(v, "CUT.BIN", "short").ok());
    }
    EXPECT_EQ(fsckFindings(image), "");
    EXPECT_EQ(mcopyOut(image, "/OLD.BIN"), expect);
    EXPECT_EQ(mcopyOut(image, "/CUT.BIN"), "short");
}

TEST_F(FatVolume, AFullVolumeTakesWhatFitsAndStaysWhole) {
    std::string image = makeImage(dir, "small.img", "-s 1", 64);
    std::string first = patterned(20000, 5);
    size_t fitted = 0;
    {
        Mounted v(image, 512);
        ASSERT_TRUE(putFile(v, "FIRST.BIN", first).ok());
        VolumeInfo info;
        ASSERT_TRUE(v->info(v.self(), &info).ok());
        std::string huge = patterned(200000, 6);
        dos::Result<int> h = v->create(v.self(), "HUGE.BIN", 0);
        ASSERT_TRUE(h.ok());
        dos::Result<int64_t> w = v->write(v.self(), h.value(), huge.data(), huge.size());
        ASSERT_TRUE(w.ok());
        fitted = static_cast<size_t>(w.value());
        EXPECT_EQ(fitted, info.freeBytes);
        EXPECT_EQ(v->write(v.self(), h.value(), "more", 4).value(), 0);
        ASSERT_TRUE(v->close(v.self(), h.value()).ok());
        ASSERT_TRUE(v->info(v.self(), &info).ok());
        EXPECT_EQ(info.freeBytes, 0u);
        EXPECT_TRUE(v->makeDirectory(v.self(), "NOROOM").failed());
        EXPECT_EQ(getFile(v, "HUGE.BIN"), huge.substr(0, fitted));
    }
    EXPECT_EQ(fsckFindings(image), "");
    EXPECT_EQ(mcopyOut(image, "/FIRST.BIN"), first);
    EXPECT_EQ(mcopyOut(image, "/HUGE.BIN"), patterned(200000, 6).substr(0, fitted));
}

// ---- damage ----

// One byte of the boot sector, and what mounting then answers.
struct BootDamage {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
};

TEST_F(FatVolume, ADamagedParameterBlockIsRefusedAsInvalidData) {
    std::string image = floppy();
    std::string good = testsupport::readFile(image);
    const BootDamage cases[] = {
        {"bytes per sector 333", 11, {0x4D, 0x01}},
        {"bytes per sector 512 on 1,024-byte sectors", 11, {0x00, 0x02}},
        {"3 sectors per cluster", 13, {3}},
        {"no sectors per cluster", 13, {0}},
        {"128 KB clusters", 13, {128}},
        {"no reserved sectors", 14, {0, 0}},
        {"no FAT", 16, {0}},
        {"three FATs", 16, {3}},
        {"no root entries", 17, {0, 0}},
        {"more sectors than the device", 19, {0xFF, 0x7F}},
        {"no sectors at all", 19, {0, 0}},
        {"media 0x12", 21, {0x12}},
        {"no FAT sectors", 22, {0, 0}},
        {"a FAT too small for the clusters", 22, {1, 0}},
        {"a FAT past the end", 22, {0xFF, 0x0F}},
        {"everything zero", 11, std::vector<uint8_t>(25, 0)},
    };
    for (const BootDamage& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        for (size_t i = 0; i < c.bytes.size(); ++i) bad[c.offset + i] = static_cast<char>(c.bytes[i]);
        writeHost(image, bad);
        dos::Volume volume;
        dos::Status mounted = dos::fat::mountFat(testsupport::testImageDevice(image, 1024), &volume);
        EXPECT_EQ(mounted.error(), DosError::InvalidData);
        EXPECT_FALSE(volume);
        EXPECT_TRUE(testsupport::readFile(image) == bad) << "the image was written";
    }
    writeHost(image, good.substr(0, 1024 * 100));  // the image cut short
    dos::Volume volume;
    EXPECT_EQ(dos::fat::mountFat(testsupport::testImageDevice(image, 1024), &volume).error(), DosError::InvalidData);
}

// Writes FAT12 entry `cluster` = `value` in both copies of the 2HD image (FATs at sectors 1 and 3).
void setFat12(std::string* image, uint32_t cluster, uint32_t value) {
    for (size_t base : {1024u, 3072u}) {
        size_t at = base + cluster + cluster / 2;
        uint32_t pair = static_cast<uint8_t>((*image)[at]) | static_cast<uint8_t>((*image)[at + 1]) << 8;
        pair = cluster & 1 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
        (*image)[at] = static_cast<char>(pair & 0xFF);
        (*image)[at + 1] = static_cast<char>(pair >> 8);
    }
}

struct ChainDamage {
    const char* what;
    uint32_t cluster;
    uint32_t value;
};

TEST_F(FatVolume, BrokenChainsAnswerInvalidDataAndNothingIsWritten) {
    std::string image = floppy();
    {
        Mounted v(image, 1024);
        ASSERT_TRUE(putFile(v, "FILE.BIN", patterned(3000, 9)).ok());  // clusters 2, 3, 4
        ASSERT_TRUE(v->makeDirectory(v.self(), "DIR").ok());            // cluster 5
    }
    std::string good = testsupport::readFile(image);
    const ChainDamage cases[] = {
        {"a loop back to the start", 4, 2},
        {"a loop on itself", 3, 3},
        {"past the last cluster", 3, 1300},
        {"a reserved value", 3, 0xFF0},
        {"into cluster 1", 2, 1},
        {"into a free cluster", 3, 0},
        {"ending too soon for the size", 3, 0xFFF},
    };
    for (const ChainDamage& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        setFat12(&bad, c.cluster, c.value);
        writeHost(image, bad);
        Mounted v(image, 1024);
        ASSERT_TRUE(v.volume);
        dos::Status read;
        getFile(v, "FILE.BIN", &read);
        EXPECT_EQ(read.error(), DosError::InvalidData);
        EXPECT_EQ(v->remove(v.self(), "FILE.BIN").error(), DosError::InvalidData);
        EXPECT_EQ(v->open(v.self(), "FILE.BIN", OpenMode::ReadWrite).error(), DosError::InvalidData);
        EXPECT_EQ(v->create(v.self(), "FILE.BIN", 0).error(), DosError::InvalidData);
        EXPECT_TRUE(testsupport::readFile(image) == bad) << "the image was written";
    }
    // A directory whose chain is broken lists and takes nothing.
    std::string bad = good;
    setFat12(&bad, 5, 5);
    writeHost(image, bad);
    Mounted v(image, 1024);
    std::vector<VolumeEntry> entries;
    EXPECT_EQ(v->list(v.self(), "DIR", &entries).error(), DosError::InvalidData);
    EXPECT_EQ(putFile(v, "DIR\\NEW.TXT", "x").error(), DosError::InvalidData);
    EXPECT_EQ(v->removeDirectory(v.self(), "DIR").error(), DosError::InvalidData);
    EXPECT_TRUE(testsupport::readFile(image) == bad) << "the image was written";
}

// ---- write protection ----

TEST_F(FatVolume, AWriteProtectedDeviceRefusesEveryChangeAndWritesNothing) {
    std::string image = floppy();
    mcopyIn(image, "file.txt", "content");
    int status = 0;
    shell("mmd -i " + shq(image) + " ::DIR", &status);
    std::string before = testsupport::readFile(image);
    {
        Mounted v(image, 1024, true);
        ASSERT_TRUE(v.volume);
        VolumeInfo info;
        ASSERT_TRUE(v->info(v.self(), &info).ok());
        EXPECT_TRUE(info.writeProtected);
        EXPECT_EQ(getFile(v, "FILE.TXT"), "content");
        const DosError protectedError = DosError::WriteProtected;
        EXPECT_EQ(v->create(v.self(), "NEW.TXT", 0).error(), protectedError);
        EXPECT_EQ(v->create(v.self(), "FILE.TXT", 0).error(), protectedError);
        EXPECT_EQ(v->rename(v.self(), "FILE.TXT", "OTHER.TXT").error(), protectedError);
        EXPECT_EQ(v->remove(v.self(), "FILE.TXT").error(), protectedError);
        EXPECT_EQ(v->makeDirectory(v.self(), "NEWDIR").error(), protectedError);
        EXPECT_EQ(v->removeDirectory(v.self(), "DIR").error(), protectedError);
        EXPECT_EQ(v->setAttributes(v.self(), "FILE.TXT", dos::AttrReadOnly).error(), protectedError);
        dos::Result<int> h = v->open(v.self(), "FILE.TXT", OpenMode::ReadWrite);
        ASSERT_TRUE(h.ok());
        EXPECT_EQ(v->write(v.self(), h.value(), "x", 1).error(), protectedError);
        EXPECT_EQ(v->write(v.self(), h.value(), "", 0).error(), protectedError);
        EXPECT_EQ(v->setHandleDateTime(v.self(), h.value(), 1, 1).error(), protectedError);
        ASSERT_TRUE(v->close(v.self(), h.value()).ok());
    }
    EXPECT_TRUE(testsupport::readFile(image) == before) << "the image was written";
}

// Each change reaches the device's flush before the call returns.
TEST_F(FatVolume, EveryChangeEndsWithAFlushOfTheDevice) {
    std::string image = floppy();
    Mounted v(image, 1024);
    const testsupport::ImageDeviceCounts& counts = testsupport::imageDeviceCounts(static_cast<dos::fat::Fs*>(v.self())->device);
    uint64_t flushes = counts.flushes;
    auto flushed = [&] {
        bool more = counts.flushes > flushes;
        flushes = counts.flushes;
        return more;
    };
    dos::Result<int> h = v->create(v.self(), "A.TXT", 0);
    ASSERT_TRUE(h.ok());
    EXPECT_TRUE(flushed());
    ASSERT_TRUE(v->write(v.self(), h.value(), "abc", 3).ok());
    EXPECT_TRUE(flushed());
    ASSERT_TRUE(v->setHandleDateTime(v.self(), h.value(), 1, 1).ok());
    EXPECT_TRUE(flushed());
    ASSERT_TRUE(v->close(v.self(), h.value()).ok());
    ASSERT_TRUE(v->rename(v.self(), "A.TXT", "B.TXT").ok());
    EXPECT_TRUE(flushed());
    ASSERT_TRUE(v->setAttributes(v.self(), "B.TXT", 0).ok());
    EXPECT_TRUE(flushed());
    ASSERT_TRUE(v->makeDirectory(v.self(), "D").ok());
    EXPECT_TRUE(flushed());
    ASSERT_TRUE(v->rename(v.self(), "B.TXT", "D\\B.TXT").ok());
    EXPECT_TRUE(flushed());
    ASSERT_TRUE(v->remove(v.self(), "D\\B.TXT").ok());
    EXPECT_TRUE(flushed());
    ASSERT_TRUE(v->removeDirectory(v.self(), "D").ok());
    EXPECT_TRUE(flushed());
    std::vector<VolumeEntry> entries;
    ASSERT_TRUE(v->list(v.self(), "", &entries).ok());
    EXPECT_FALSE(flushed());  // a read changes nothing
}

// Random bytes over the tables and directories: every call answers, none reaches outside the image or
// past a buffer (the sanitizers watch), and a mount either works or says InvalidData.
TEST_F(FatVolume, RandomDamageNeverCrashes) {
    std::string image = makeImage(dir, "d.img", "-g 2/9 -s 1 -r 32", 180);
    {
        Mounted v(image, 512);
        ASSERT_TRUE(v->makeDirectory(v.self(), "SUB").ok());
        ASSERT_TRUE(v->makeDirectory(v.self(), "SUB\\DEEP").ok());
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(putFile(v, (i % 2 ? "SUB\\F" : "F") + std::to_string(i), patterned(300 * i, i)).ok());
    }
    const std::string good = testsupport::readFile(image);
    std::mt19937 rng(42);
    for (int trial = 0; trial < 300; ++trial) {
        std::string bad = good;
        // Mostly the tables and the root (sectors 1 to 7), now and then the boot sector or a directory.
        int hits = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < hits; ++i) {
            size_t at = rng() % 8 == 0 ? rng() % 64 : 512 + rng() % (8 * 512 + 4 * 512);
            bad[at] = static_cast<char>(rng());
        }
        writeHost(image, bad);
        dos::Volume volume;
        dos::Status mounted = dos::fat::mountFat(testsupport::testImageDevice(image, 512), &volume);
        if (mounted.failed()) {
            EXPECT_EQ(mounted.error(), DosError::InvalidData);
            continue;
        }
        Mounted v(volume);
        for (const char* d : {"", "SUB", "SUB\\DEEP"}) {
            std::vector<VolumeEntry> entries;
            if (v->list(v.self(), d, &entries).failed()) continue;
            for (const VolumeEntry& e : entries) {
                std::string path = std::string(d) + "\\" + e.name;
                getFile(v, path);
                (void)v->rename(v.self(), path, std::string(d) + "\\RENAMED");
            }
        }
        (void)putFile(v, "NEW.TXT", patterned(3000, 1), 700);
        (void)putFile(v, "SUB\\NEW.TXT", patterned(1000, 2));
        (void)v->remove(v.self(), "F2");
        (void)v->removeDirectory(v.self(), "SUB\\DEEP");
        (void)v->makeDirectory(v.self(), "SUB\\MORE");
        VolumeInfo info;
        (void)v->info(v.self(), &info);
    }
}

}  // namespace
}  // namespace kob::fattest
