// Drives mapped to a file: a FAT disk image made by mkfs.fat and mcopy, and a ZIP and an LZH archive made by
// their archivers, reached through the DOS calls as host drives are: listings, look-ups, the current
// directory, reads, identities, free space; writes on the image checked with fsck.fat and mcopy; an archive
// refusing every change as a write-protected disk; a file that mounts as neither as a drive not ready.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fat_helpers.h"
#include "platform/dos/attr.h"
#include "platform/dos/dirs.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/files.h"
#include "platform/dos/search.h"
#include "platform/dos/volumedrive.h"
#include "support/child.h"
#include "support/dostree.h"
#include "support/imagewriters.h"

using namespace kob;
using fattest::shell;
using fattest::shq;

namespace {

const std::string Readme = "first line\r\nsecond line\r\n";
const std::string Data = fattest::patterned(70000, 3);  // more than one DOS transfer

// A:, a host directory; B:, a 1.44 MB FAT12 image labelled GAMES; C:, the same files in a ZIP; D:, in an LZH.
// Each holds README.TXT, SUB\DATA.BIN and a hidden HIDDEN.SYS.
class VolumeDrive : public ::testing::Test {
protected:
    void SetUp() override {
        tree.makeDir("host");
        tree.makeDir("files/SUB");
        tree.write("files/README.TXT", Readme);
        tree.write("files/SUB/DATA.BIN", Data);
        tree.write("files/HIDDEN.SYS", "x");
        shell("touch -d '2001-02-03 04:05:06' " + shq(tree.path("files/README.TXT")));
        image = fattest::makeImage(tree.root() + "/", "games.img", "-n GAMES", 1440);
        int status = 0;
        const std::string out =
            shell("cd " + shq(tree.path("files")) + " && mcopy -m -s -i " + shq(image) +
                      " README.TXT SUB HIDDEN.SYS :: && mattrib -i " + shq(image) + " +h ::HIDDEN.SYS" +
                      " && zip -qr ../tools.zip README.TXT SUB && jlha cq ../tools.lzh README.TXT SUB",
                  &status);
        ASSERT_EQ(status, 0) << out;
        map = "A=" + tree.path("host") + ";B=" + image + ";C=" + tree.path("tools.zip") + ";D=" +
              tree.path("tools.lzh");
        ASSERT_TRUE(dos::setDriveMap(map));
    }
    void TearDown() override { dos::unmountDriveVolumes(); }

    // The names a search finds, directories marked with a trailing "\", the label with a leading "=".
    std::vector<std::string> found(const std::string& pattern, uint8_t attributes) {
        std::vector<std::string> names;
        dos::FindData d;
        for (dos::Status s = dos::findFirst(pattern, attributes, &d); s.ok(); s = dos::findNext(&d)) {
            std::string name = d.name;
            if (d.attribute & dos::AttrVolume) name = "=" + name;
            if (d.attribute & dos::AttrDirectory) name += "\\";
            names.push_back(name);
        }
        return names;
    }

    std::string readAll(const std::string& path) {
        const dos::Result<int> h = dos::openFile(path, dos::OpenMode::Read);
        EXPECT_TRUE(h.ok()) << path << " error " << static_cast<int>(h.error());
        if (h.failed()) return {};
        std::string bytes;
        char buffer[1000];
        for (;;) {
            const dos::Result<int> n = dos::readFile(h.value(), buffer, sizeof buffer);
            EXPECT_TRUE(n.ok());
            if (n.failed() || n.value() == 0) break;
            bytes.append(buffer, static_cast<size_t>(n.value()));
        }
        EXPECT_TRUE(dos::closeFile(h.value()).ok());
        return bytes;
    }

    testsupport::DosTree tree;
    std::string image;
    std::string map;
};

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

using Names = std::vector<std::string>;

}  // namespace

TEST_F(VolumeDrive, ListingsFollowTheHostDrivesRules) {
    EXPECT_EQ(dos::driveCount(), 4);
    EXPECT_EQ(dos::volumeLabel(1), "GAMES");
    struct Row {
        const char* pattern;
        uint8_t attributes;
        Names image;  // B:
        Names zip;    // C: and D: hold no hidden file; their label is the archive's name
    };
    const Row rows[] = {
        {"B:\\*.*", dos::AttrDirectory, {"README.TXT", "SUB\\"}, {"README.TXT", "SUB\\"}},
        {"B:\\*.*", dos::AttrAll, {"=GAMES", "HIDDEN.SYS", "README.TXT", "SUB\\"}, {"=TOOLS", "README.TXT", "SUB\\"}},
        {"B:\\*.*", 0, {"README.TXT"}, {"README.TXT"}},
        {"b:\\*.txt", 0, {"README.TXT"}, {"README.TXT"}},
        {"B:\\sub\\*.*", dos::AttrDirectory, {"..\\", ".\\", "DATA.BIN"}, {"..\\", ".\\", "DATA.BIN"}},
        {"B:\\SUB\\DATA.BIN", 0, {"DATA.BIN"}, {"DATA.BIN"}},
        {"B:\\*.*", dos::AttrVolume, {"=GAMES"}, {"=TOOLS"}},
        {"B:\\G*.*", dos::AttrVolume, {"=GAMES"}, {}},
    };
    for (const Row& r : rows) {
        for (char drive : {'B', 'C', 'D'}) {
            std::string pattern = r.pattern;
            pattern[0] = drive;
            SCOPED_TRACE(pattern + " attributes " + std::to_string(r.attributes));
            Names names = sorted(found(pattern, r.attributes));
            if (drive == 'B') {
                EXPECT_EQ(names, r.image);
            } else {
                EXPECT_EQ(names, r.zip);
            }
        }
    }
    // The label comes first in the root, as on a DOS disk.
    const Names all = found("B:\\*.*", dos::AttrAll);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "=GAMES");
    dos::FindData d;
    EXPECT_EQ(dos::findFirst("B:\\NONE.*", 0, &d).error(), dos::DosError::FileNotFound);
    EXPECT_EQ(dos::findFirst("B:\\NODIR\\*.*", 0, &d).error(), dos::DosError::PathNotFound);
    EXPECT_EQ(dos::findFirst("C:\\README.TXT\\*.*", 0, &d).error(), dos::DosError::PathNotFound);
}

TEST_F(VolumeDrive, FilesReadAndSeekWithHandlesOfTheirOwn) {
    for (const char* drive : {"B:", "C:", "D:"}) {
        SCOPED_TRACE(drive);
        const std::string d = drive;
        EXPECT_EQ(readAll(d + "\\README.TXT"), Readme);
        EXPECT_EQ(readAll(d + "\\sub\\data.bin"), Data);
        // A host file open at the same time is another handle; neither reads the other's bytes.
        tree.write("host/HOST.TXT", "host bytes");
        const dos::Result<int> host = dos::openFile("A:\\HOST.TXT", dos::OpenMode::Read);
        dos::OpenedFile opened;
        const dos::Result<int> volume = dos::openFile(d + "\\SUB\\DATA.BIN", dos::OpenMode::Read, &opened);
        ASSERT_TRUE(host.ok() && volume.ok());
        EXPECT_TRUE(dos::isVolumeHandle(volume.value()));
        EXPECT_FALSE(dos::isVolumeHandle(host.value()));
        EXPECT_EQ(opened.status.size, static_cast<int64_t>(Data.size()));
        EXPECT_EQ(opened.hostName, "DATA.BIN");
        EXPECT_EQ(dos::seekFile(volume.value(), 65000, dos::SeekFrom::Start).value(), 65000);
        char piece[10];
        ASSERT_EQ(dos::readFile(volume.value(), piece, sizeof piece).value(), 10);
        EXPECT_EQ(std::string(piece, 10), Data.substr(65000, 10));
        EXPECT_EQ(dos::seekFile(volume.value(), 0, dos::SeekFrom::End).value(), static_cast<int64_t>(Data.size()));
        ASSERT_EQ(dos::readFile(host.value(), piece, 4).value(), 4);
        EXPECT_EQ(std::string(piece, 4), "host");
        // A DOS disk has no holes and no host copy: the whole rest is data, the copy goes through a buffer.
        int64_t start = 0, end = 0;
        ASSERT_TRUE(dos::dataExtent(volume.value(), 100, &start, &end).ok());
        EXPECT_EQ(start, 100);
        EXPECT_EQ(end, static_cast<int64_t>(Data.size()));
        EXPECT_EQ(dos::copyBlock(volume.value(), host.value(), 10), dos::CopyBlockUnavailable);
        EXPECT_TRUE(dos::closeFile(volume.value()).ok());
        EXPECT_TRUE(dos::closeFile(host.value()).ok());
        EXPECT_EQ(dos::closeFile(volume.value()).error(), dos::DosError::InvalidHandle);
        EXPECT_EQ(dos::openFile(d + "\\SUB", dos::OpenMode::Read).error(), dos::DosError::AccessDenied);
        EXPECT_EQ(dos::openFile(d + "\\ABSENT.TXT", dos::OpenMode::Read).error(), dos::DosError::FileNotFound);
        EXPECT_EQ(dos::openFile(d + "\\ABSENT\\X.TXT", dos::OpenMode::Read).error(), dos::DosError::PathNotFound);
    }
    EXPECT_EQ(dos::openHandleCount(), 0);
}

TEST_F(VolumeDrive, DirectoriesAttributesDatesAndIdentities) {
    ASSERT_TRUE(dos::enterDirectory("B:\\SUB").ok());
    char buffer[80];
    ASSERT_TRUE(dos::getCurrentDirectory(2, buffer, sizeof buffer).ok());
    EXPECT_STREQ(buffer, "SUB");
    EXPECT_EQ(readAll("B:DATA.BIN"), Data);  // relative to the drive's own directory
    EXPECT_EQ(dos::enterDirectory("B:\\README.TXT").error(), dos::DosError::PathNotFound);
    EXPECT_EQ(dos::enterDirectory("B:\\NONE").error(), dos::DosError::PathNotFound);
    ASSERT_TRUE(dos::enterDirectory("B:..").ok());
    ASSERT_TRUE(dos::getCurrentDirectory(2, buffer, sizeof buffer).ok());
    EXPECT_STREQ(buffer, "");

    uint8_t attributes = 0;
    ASSERT_TRUE(dos::getAttributes("B:\\HIDDEN.SYS", &attributes).ok());
    EXPECT_TRUE(attributes & dos::AttrHidden);
    ASSERT_TRUE(dos::getAttributes("B:\\SUB", &attributes).ok());
    EXPECT_TRUE(attributes & dos::AttrDirectory);

    // The date and time of a file as mcopy stored them, by search and by handle.
    dos::FindData d;
    ASSERT_TRUE(dos::findFirst("B:\\README.TXT", 0, &d).ok());
    EXPECT_EQ(d.date, dos::packDate(2001, 2, 3));
    EXPECT_EQ(d.time, dos::packTime(4, 5, 6));
    EXPECT_EQ(d.size, Readme.size());
    const dos::Result<int> h = dos::openFile("B:\\README.TXT", dos::OpenMode::Read);
    ASSERT_TRUE(h.ok());
    dos::DosStamp stamp{};
    ASSERT_TRUE(dos::getFileStamp(h.value(), &stamp).ok());
    EXPECT_EQ(stamp.date, d.date);
    EXPECT_EQ(stamp.time, d.time);
    // What was listed is what is open, and what the name reaches now; another entry is another identity.
    dos::HostId reading, listed;
    ASSERT_TRUE(dos::handleIdentity(h.value(), "README.TXT", &reading).ok());
    ASSERT_TRUE(dos::listedIdentity("b:\\readme.txt", &listed).ok());
    EXPECT_TRUE(d.host.known());
    EXPECT_EQ(reading, d.host);
    EXPECT_EQ(listed, d.host);
    (void)dos::closeFile(h.value());
    dos::HostId other;
    ASSERT_TRUE(dos::listedIdentity("C:\\README.TXT", &other).ok());
    EXPECT_FALSE(other == d.host);
    dos::EntryIdentity a, b;
    ASSERT_TRUE(dos::entryIdentity("B:\\SUB", &a).ok());
    ASSERT_TRUE(dos::entryIdentity("B:\\SUB\\.", &b).ok());
    EXPECT_TRUE(a.directory && a.reachable && !a.link);
    EXPECT_EQ(a.inode, b.inode);
    EXPECT_EQ(a.device, b.device);

    uint64_t free = 0;
    ASSERT_TRUE(dos::freeBytes64(1, &free));
    EXPECT_GT(free, 1000000u);
    EXPECT_LT(free, 1474560u);
    ASSERT_TRUE(dos::freeBytes64(2, &free));
    EXPECT_EQ(free, 0u);
}

TEST_F(VolumeDrive, WritesOnTheImageAreWhatFsckAndMcopySee) {
    const std::string fresh = fattest::patterned(5000, 9);
    dos::CreatedFile made;
    const dos::Result<int> h = dos::createNewFile("B:\\SUB\\NEW.DAT", 0666, &made);
    ASSERT_TRUE(h.ok()) << static_cast<int>(h.error());
    EXPECT_EQ(dos::createNewFile("B:\\SUB\\NEW.DAT").error(), dos::DosError::FileExists);
    ASSERT_EQ(dos::writeBlock(h.value(), fresh.data(), fresh.size()).value(), static_cast<int64_t>(fresh.size()));
    ASSERT_TRUE(dos::setFileStamp(h.value(), {dos::packDate(1999, 12, 31), dos::packTime(23, 58, 0)}).ok());
    ASSERT_TRUE(dos::closeFile(h.value()).ok());
    // A date set through a handle opened for reading, as the file layer's setDateTime does.
    const dos::Result<int> r = dos::openFile("B:\\HIDDEN.SYS", dos::OpenMode::Read);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(dos::setFileStamp(r.value(), {dos::packDate(1995, 5, 5), dos::packTime(5, 5, 4)}).ok());
    ASSERT_TRUE(dos::closeFile(r.value()).ok());
    dos::FindData stamped;
    ASSERT_TRUE(dos::findFirst("B:\\HIDDEN.SYS", dos::AttrHidden, &stamped).ok());
    EXPECT_EQ(stamped.date, dos::packDate(1995, 5, 5));
    EXPECT_EQ(stamped.time, dos::packTime(5, 5, 4));
    ASSERT_TRUE(dos::makeDirectory("B:\\NEWDIR").ok());
    EXPECT_EQ(dos::makeDirectory("B:\\NEWDIR").error(), dos::DosError::AccessDenied);
    ASSERT_TRUE(dos::renameFile("B:\\README.TXT", "B:\\NEWDIR\\READ.ME").ok());
    EXPECT_EQ(dos::renameFile("B:\\HIDDEN.SYS", "B:\\NEWDIR\\READ.ME").error(), dos::DosError::AccessDenied);
    ASSERT_TRUE(dos::setAttributes("B:\\NEWDIR\\READ.ME", dos::AttrReadOnly).ok());
    EXPECT_EQ(dos::deleteFile("B:\\NEWDIR\\READ.ME").error(), dos::DosError::AccessDenied);
    // The copy's last step: the finished file takes the name of the one it replaces.
    ASSERT_TRUE(dos::replaceCreated(made, "B:\\SUB\\DATA.BIN").ok());
    EXPECT_EQ(dos::removeDirectory("B:\\NEWDIR").error(), dos::DosError::AccessDenied);  // not empty
    // A tree copy's directory named after a host name: its 8.3 form, else the alias a host drive shows.
    std::string dosName;
    ASSERT_TRUE(dos::makeHostDirectory("B:\\", "docs", &dosName).ok());
    EXPECT_EQ(dosName, "DOCS");
    ASSERT_TRUE(dos::makeHostDirectory("B:\\", "docs", &dosName).ok());  // there already: taken as it is
    ASSERT_TRUE(dos::makeHostDirectory("B:\\DOCS", "My Documents", &dosName).ok());
    EXPECT_EQ(dosName, "MYDOCU~1");
    EXPECT_EQ(dos::makeHostDirectory("B:\\", "HIDDEN.SYS", &dosName).error(), dos::DosError::AccessDenied);
    ASSERT_TRUE(dos::makeDirectory("B:\\GONE").ok());
    ASSERT_TRUE(dos::removeDirectory("B:\\GONE").ok());
    dos::unmountDriveVolumes();

    EXPECT_EQ(fattest::fsckFindings(image), "");
    EXPECT_EQ(fattest::mcopyOut(image, "SUB/DATA.BIN"), fresh);
    EXPECT_EQ(fattest::mcopyOut(image, "NEWDIR/READ.ME"), Readme);
    EXPECT_NE(shell("mdir -b -i " + shq(image) + " ::DOCS").find("MYDOCU~1"), std::string::npos);
    bool found = true;
    (void)fattest::mcopyOut(image, "SUB/NEW.DAT", &found);
    EXPECT_FALSE(found);
    const std::string listing = shell("mdir -i " + shq(image) + " ::SUB");
    EXPECT_NE(listing.find("DATA"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1999-12-31"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("TMP"), std::string::npos) << listing;
}

TEST_F(VolumeDrive, EveryChangeOnAnArchiveIsAWriteProtectedDisk) {
    struct Change {
        const char* what;
        dos::Status (*call)();
    };
    const Change changes[] = {
        {"create", [] { return dos::createFile("C:\\NEW.TXT").status(); }},
        {"open for writing", [] { return dos::openFile("C:\\README.TXT", dos::OpenMode::Write).status(); }},
        {"delete", [] { return dos::deleteFile("C:\\README.TXT"); }},
        {"rename", [] { return dos::renameFile("C:\\README.TXT", "C:\\OTHER.TXT"); }},
        {"make directory", [] { return dos::makeDirectory("C:\\NEWDIR"); }},
        {"set attributes", [] { return dos::setAttributes("C:\\README.TXT", dos::AttrReadOnly); }},
        {"set a date", [] {
             const dos::Result<int> h = dos::openFile("C:\\README.TXT", dos::OpenMode::Read);
             if (h.failed()) return dos::Status{};
             const dos::Status set = dos::setFileStamp(h.value(), {dos::packDate(1995, 5, 5), 0});
             (void)dos::closeFile(h.value());
             return set;
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        dos::clearCriticalFlag();
        EXPECT_TRUE(c.call().failed());
        ASSERT_TRUE(dos::criticalFlag());
        EXPECT_EQ(dos::criticalRecord().errorCode & 0xFF, static_cast<unsigned>(dos::CriticalCode::WriteProtected));
        EXPECT_EQ(dos::criticalRecord().errorInfo & 0xFF, 2u);
    }
    dos::clearCriticalFlag();
    EXPECT_EQ(readAll("C:\\README.TXT"), Readme);
}

TEST_F(VolumeDrive, AFileThatMountsAsNothingIsADriveNotReady) {
    tree.write("bad.hdi", std::string(4096, 'x'));
    tree.write("broken.lzh", testsupport::readFile(tree.path("tools.lzh")).substr(0, 60));
    tree.write("data.bin", std::string(3000, '\1'));
    struct Row {
        const char* file;
        const char* message;
    };
    for (const Row& r : {Row{"bad.hdi", "bad.hdi: "}, Row{"broken.lzh", "broken.lzh: damaged archive: "},
                         Row{"data.bin", "data.bin: "}}) {
        SCOPED_TRACE(r.file);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(dos::setDriveMap("A=" + tree.path("host") + ";E=" + tree.path(r.file)));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("kob: drive E: ", 0), 0u) << err;
        EXPECT_NE(err.find(r.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(dos::driveMapped(4));
        EXPECT_FALSE(dos::driveReady(4));
        dos::clearCriticalFlag();
        dos::FindData d;
        EXPECT_TRUE(dos::findFirst("E:\\*.*", 0, &d).failed());
        ASSERT_TRUE(dos::criticalFlag());
        EXPECT_EQ(dos::criticalRecord().errorCode & 0xFF, static_cast<unsigned>(dos::CriticalCode::DriveNotReady));
        dos::clearCriticalFlag();
    }
    // A partition number picks the partition: a floppy image has none past the first.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dos::setDriveMap("B=" + image + "#0;C=" + image + "#1"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dos::driveReady(1));
    EXPECT_FALSE(dos::driveReady(2));
    EXPECT_NE(err.find("kob: drive C: "), std::string::npos) << err;
    // The same disk twice would be two copies of its tables writing over each other: the second waits.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dos::setDriveMap("B=" + image + ";C=" + image + "#0"));
    const std::string twice = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dos::driveReady(1));
    EXPECT_FALSE(dos::driveReady(2));
    EXPECT_EQ(twice, "kob: drive C: " + image + ": the same disk as drive B:\n");
}

// The containers as drives: a hard disk image's partitions by number, and a D88 image whose write-protect
// flag is set, a write-protected disk.
TEST_F(VolumeDrive, HardDiskPartitionsAndAWriteProtectedD88) {
    using testsupport::Bytes;
    constexpr testsupport::DiskShape Hd{20, 8, 17, 512};
    constexpr uint64_t Cylinder = 8 * 17;
    const std::string dir = tree.root() + "/";
    const Bytes first = testsupport::makeFatImage(dir, 10 * Cylinder * 512, 512, 8, 17, {{"FIRST.TXT", "one"}}, Cylinder);
    const Bytes second =
        testsupport::makeFatImage(dir, 8 * Cylinder * 512, 512, 8, 17, {{"SECOND.TXT", "two"}}, 12 * Cylinder);
    const Bytes disk = testsupport::makePc98Disk(Hd, {{Cylinder, 10 * Cylinder, testsupport::Pc98DosFat12Active, &first},
                                                      {12 * Cylinder, 8 * Cylinder, testsupport::Pc98DosFat12Active, &second}});
    ASSERT_TRUE(testsupport::writeBytes(dir + "disk.hdi", testsupport::wrapAnex86(disk, Hd, 0)));
    constexpr testsupport::DiskShape Floppy{77, 2, 8, 1024};
    const Bytes floppy = testsupport::makeFatImage(dir, Floppy.bytes(), 1024, 2, 8, {{"DISK.TXT", "d88"}});
    ASSERT_TRUE(testsupport::writeBytes(dir + "prot.d88", testsupport::wrapD88(floppy, Floppy, 5, true, 0x20)));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dos::setDriveMap("A=" + tree.path("host") + ";B=" + dir + "disk.hdi;C=" + dir + "disk.hdi#1;D=" +
                                 dir + "prot.d88;E=" + dir + "disk.hdi#2"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readAll("B:\\FIRST.TXT"), "one");
    EXPECT_EQ(readAll("C:\\SECOND.TXT"), "two");
    EXPECT_EQ(readAll("D:\\DISK.TXT"), "d88");
    EXPECT_FALSE(dos::driveReady(4));
    EXPECT_NE(err.find("kob: drive E: " + dir + "disk.hdi: the hard disk has no DOS partition of that number"),
              std::string::npos)
        << err;
    dos::clearCriticalFlag();
    EXPECT_TRUE(dos::createFile("D:\\NEW.TXT").failed());
    ASSERT_TRUE(dos::criticalFlag());
    EXPECT_EQ(dos::criticalRecord().errorCode & 0xFF, static_cast<unsigned>(dos::CriticalCode::WriteProtected));
    EXPECT_EQ(dos::criticalRecord().errorInfo & 0xFF, 3u);
    dos::clearCriticalFlag();
    // A write on one partition stays inside it.
    const dos::Result<int> h = dos::createFile("C:\\NEW.TXT");
    ASSERT_TRUE(h.ok());
    ASSERT_EQ(dos::writeFile(h.value(), "new", 3).value(), 3);
    ASSERT_TRUE(dos::closeFile(h.value()).ok());
    EXPECT_EQ(readAll("C:\\NEW.TXT"), "new");
    dos::FindData d;
    EXPECT_EQ(dos::findFirst("B:\\NEW.TXT", 0, &d).error(), dos::DosError::FileNotFound);
    EXPECT_EQ(readAll("B:\\FIRST.TXT"), "one");
}

// Volume files have a table of their own: full, it refuses one more as DOS does, and a host file still opens.
TEST_F(VolumeDrive, TheVolumeHandleTableFillsOnItsOwn) {
    std::vector<int> open;
    for (int i = 0; i < dos::MaxVolumeHandles; ++i) {
        const dos::Result<int> h = dos::openFile("B:\\README.TXT", dos::OpenMode::Read);
        ASSERT_TRUE(h.ok()) << i;
        open.push_back(h.value());
    }
    EXPECT_EQ(dos::openFile("B:\\README.TXT", dos::OpenMode::Read).error(), dos::DosError::TooManyOpenFiles);
    tree.write("host/HOST.TXT", "host");
    const dos::Result<int> host = dos::openFile("A:\\HOST.TXT", dos::OpenMode::Read);
    ASSERT_TRUE(host.ok());
    EXPECT_TRUE(dos::closeFile(host.value()).ok());
    EXPECT_EQ(dos::openHandleCount(), dos::MaxVolumeHandles);
    for (int h : open) EXPECT_TRUE(dos::closeFile(h).ok());
    EXPECT_EQ(dos::openHandleCount(), 0);
    EXPECT_EQ(readAll("B:\\README.TXT"), Readme);
}

// Entries may start at the home directory with "~/", as the user would write them in a shell.
TEST_F(VolumeDrive, HomeRelativeEntries) {
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    setenv("HOME", tree.root().c_str(), 1);
    const bool mapped = dos::setDriveMap("A=~/host;B=~/games.img;C=~nobody");
    if (home) setenv("HOME", saved.c_str(), 1);
    else unsetenv("HOME");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(dos::driveRoot(0), tree.path("host"));
    EXPECT_TRUE(dos::driveReady(1));
    EXPECT_FALSE(dos::driveMapped(2));  // no other user's home
    EXPECT_EQ(readAll("B:\\README.TXT"), Readme);
}

// A program may change an image behind the volume: mounted again, the drive sees the change, and its own
// writes afterwards keep the program's (fsck.fat finds the image clean, mcopy finds both files).
TEST_F(VolumeDrive, MountedAgainAfterAProgramChangedTheImage) {
    dos::FindData d;
    ASSERT_TRUE(dos::findFirst("B:\\*.*", 0, &d).ok());  // the volume has read its root
    tree.write("files/OTHER.TXT", "the program's");
    int status = 0;
    const std::string out = shell("mcopy -i " + shq(image) + " " + shq(tree.path("files/OTHER.TXT")) + " ::", &status);
    ASSERT_EQ(status, 0) << out;
    dos::remountDriveVolumes();
    EXPECT_EQ(readAll("B:\\OTHER.TXT"), "the program's");
    const dos::Result<int> h = dos::createFile("B:\\MINE.TXT");
    ASSERT_TRUE(h.ok());
    ASSERT_EQ(dos::writeFile(h.value(), "mine", 4).value(), 4);
    ASSERT_TRUE(dos::closeFile(h.value()).ok());
    EXPECT_EQ(dos::volumeLabel(1), "GAMES");
    EXPECT_TRUE(dos::driveReady(2));
    EXPECT_EQ(readAll("C:\\README.TXT"), Readme);
    dos::unmountDriveVolumes();
    EXPECT_EQ(fattest::fsckFindings(image), "");
    EXPECT_EQ(fattest::mcopyOut(image, "OTHER.TXT"), "the program's");
    EXPECT_EQ(fattest::mcopyOut(image, "MINE.TXT"), "mine");
}

// A file gone meanwhile leaves its drive not ready, told once; back again, the drive mounts it.
TEST_F(VolumeDrive, AFileGoneMeanwhileIsNotReadyUntilItIsBack) {
    const std::string zip = tree.path("tools.zip");
    ASSERT_EQ(std::rename(zip.c_str(), (zip + ".away").c_str()), 0);
    testing::internal::CaptureStderr();
    dos::remountDriveVolumes();
    dos::remountDriveVolumes();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "kob: drive C: " + zip + ": the file is gone\n");
    EXPECT_TRUE(dos::driveMapped(2));
    EXPECT_FALSE(dos::driveReady(2));
    EXPECT_TRUE(dos::driveReady(1));
    ASSERT_EQ(std::rename((zip + ".away").c_str(), zip.c_str()), 0);
    dos::remountDriveVolumes();
    EXPECT_TRUE(dos::driveReady(2));
    EXPECT_EQ(readAll("C:\\README.TXT"), Readme);
}

// A letter given twice in the map: the last entry holds, and the volume of the first is let go.
TEST_F(VolumeDrive, ALetterMappedTwiceTakesTheLastEntry) {
    ASSERT_TRUE(dos::setDriveMap("A=" + tree.path("host") + ";B=" + image + ";B=" + tree.path("host")));
    EXPECT_FALSE(dos::isVolumeDrive(1));
    EXPECT_EQ(dos::driveRoot(1), tree.path("host"));
    ASSERT_TRUE(dos::setDriveMap("A=" + tree.path("host") + ";B=" + tree.path("tools.zip") + ";B=" + image));
    EXPECT_EQ(dos::volumeLabel(1), "GAMES");
    EXPECT_EQ(readAll("B:\\SUB\\DATA.BIN"), Data);
}

// The same calls on a host drive and on an image answer alike: a seeded run of creates, writes, renames,
// deletes, directories, attributes and searches over a few names, each call's error and each search's
// names compared, and the two trees listed alike after every step. fsck.fat finds the image clean at the end.
TEST_F(VolumeDrive, CallsAnswerAsOnAHostDrive) {
    tree.makeDir("twin");
    const std::string blank = fattest::makeImage(tree.root() + "/", "blank.img", "", 1440);
    ASSERT_TRUE(dos::setDriveMap("A=" + tree.path("twin") + ";B=" + blank));
    const char* const names[] = {"F1.TXT", "F2.TXT", "D1", "D1\\F3.TXT", "D1\\D2", "D1\\D2\\F4", "NO\\F5"};
    std::mt19937 random(7);
    auto pick = [&] { return std::string(names[random() % std::size(names)]); };
    auto listing = [&](char drive) {
        std::vector<std::string> out;
        for (const char* dir : {"\\", "\\D1\\", "\\D1\\D2\\"}) {
            dos::FindData d;
            for (dos::Status st = dos::findFirst(std::string(1, drive) + ":" + dir + "*.*", dos::AttrAll & ~dos::AttrVolume, &d);
                 st.ok(); st = dos::findNext(&d))
                out.push_back(std::string(dir) + d.name + " " + std::to_string(d.attribute) + " " + std::to_string(d.size));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    std::string found[2];  // what a search found on each drive, names with ";" after each
    auto split = [](const std::string& text) {
        std::vector<std::string> out;
        for (size_t at = 0, end; (end = text.find(';', at)) != std::string::npos; at = end + 1)
            out.push_back(text.substr(at, end - at));
        return out;
    };
    for (int step = 0; step < 400; ++step) {
        found[0].clear();
        found[1].clear();
        const int op = static_cast<int>(random() % 8);
        const std::string a = pick(), b = pick();
        const size_t bytes = random() % 3000;
        const uint8_t attributes = static_cast<uint8_t>(random() % 2 ? dos::AttrReadOnly : dos::AttrArchive);
        auto call = [&](char drive) -> dos::DosError {
            const std::string x = std::string(1, drive) + ":\\" + a, y = std::string(1, drive) + ":\\" + b;
            switch (op) {
            case 0: {
                const dos::Result<int> h = dos::createFile(x);
                if (h.failed()) return h.error();
                const std::string data = fattest::patterned(bytes, static_cast<unsigned>(step));
                const dos::Result<int64_t> w = dos::writeBlock(h.value(), data.data(), data.size() ? data.size() : 1);
                (void)dos::closeFile(h.value());
                return w.error();
            }
            case 1: return dos::deleteFile(x).error();
            case 2: return dos::renameFile(x, y).error();
            case 3: return dos::makeDirectory(x).error();
            case 4: return dos::removeDirectory(x).error();
            case 5: return dos::setAttributes(x, attributes).error();
            case 6: {
                // A search with a pattern and attributes; its names folded into the error for comparison.
                static const char* const patterns[] = {"*.*", "F?.TXT", "*.", "D1\\*.*", "NO\\*.*", "F1.TXT\\*.*",
                                                       "D1\\D2\\F?", "????????.???"};
                const std::string pattern = std::string(1, drive) + ":\\" + patterns[bytes % std::size(patterns)];
                dos::FindData d;
                dos::Status st = dos::findFirst(pattern, attributes | dos::AttrDirectory, &d);
                const dos::DosError first = st.error();
                std::string names;
                for (; st.ok(); st = dos::findNext(&d)) names += std::string(d.name) + ";";
                found[drive == 'A' ? 0 : 1] = names;
                return first;
            }
            default: {
                uint8_t got = 0;
                return dos::getAttributes(x, &got).error();
            }
            }
        };
        // A DOS disk keeps a read-only directory where the host would remove it: not compared.
        uint8_t now = 0;
        if (op == 4 && dos::getAttributes("A:\\" + a, &now).ok() && (now & dos::AttrReadOnly)) continue;
        const dos::DosError onHost = call('A');
        const dos::DosError onImage = call('B');
        EXPECT_EQ(sorted(split(found[1])), sorted(split(found[0]))) << "step " << step;
        ASSERT_EQ(static_cast<int>(onImage), static_cast<int>(onHost))
            << "step " << step << " op " << op << " " << a << " " << b << "\n" << testing::PrintToString(listing('A'));
        ASSERT_EQ(listing('B'), listing('A')) << "step " << step << " op " << op << " " << a << " " << b;
    }
    dos::unmountDriveVolumes();
    EXPECT_EQ(fattest::fsckFindings(blank), "");
}
