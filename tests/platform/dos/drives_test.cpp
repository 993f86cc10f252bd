// DOS drives over host directories: the drive map and labels, each drive's own directory, a missing directory as
// drive not ready, the critical hooks, free space and the environment map.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos/dirs.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/hostio.h"
#include "platform/dos/path.h"
#include "support/dostree.h"

using namespace kob;

TEST(DosDrives, MapCountLabelsAndGaps) {
    testsupport::DosTree tree;
    tree.mapDrives("A=home;D=usb stick;C=/", "C=SYSTEM");
    EXPECT_EQ(dos::driveCount(), 4);  // the highest letter, D
    EXPECT_TRUE(dos::driveMapped(0));
    EXPECT_FALSE(dos::driveMapped(1));
    EXPECT_EQ(dos::volumeLabel(0), "HOME");
    EXPECT_EQ(dos::volumeLabel(3), "USB STICK");
    EXPECT_EQ(dos::volumeLabel(2), "SYSTEM");
    EXPECT_EQ(dos::currentDrive(), 0);
    dos::setCurrentDrive(1);  // no B: the current drive stays
    EXPECT_EQ(dos::currentDrive(), 0);
    dos::setCurrentDrive(3);
    EXPECT_EQ(dos::currentDrive(), 3);
    EXPECT_FALSE(dos::setDriveMap("nonsense;Q=relative"));
    EXPECT_EQ(dos::driveCount(), 0);
}

TEST(DosDrives, PathsTakeEachDrivesOwnDirectory) {
    testsupport::DosTree tree;
    tree.mapDrives("A=a;B=b");
    tree.makeDir("b/data/work");
    ASSERT_TRUE(dos::enterDirectory("B:\\DATA").ok());
    EXPECT_EQ(dos::currentDrive(), 0);  // entering a directory never changes the drive
    struct Row { const char* in; const char* full; };
    for (const Row& r : {Row{"b:work", "B:\\DATA\\WORK"}, Row{"B:..\\data\\.\\work", "B:\\DATA\\WORK"},
                         Row{"b:/data", "B:\\DATA"}, Row{"x.txt", "A:\\X.TXT"}, Row{"\\", "A:\\"}}) {
        dos::DosPath p;
        ASSERT_EQ(dos::parseDosPath(r.in, &p), dos::DosError::None) << r.in;
        EXPECT_EQ(dos::fullDosForm(p.drive, p.components), r.full) << r.in;
    }
    dos::DosPath p;
    EXPECT_EQ(dos::parseDosPath("A:\\..", &p), dos::DosError::PathNotFound);
    EXPECT_EQ(dos::parseDosPath("1:\\", &p), dos::DosError::InvalidDrive);
    char buffer[64];
    ASSERT_TRUE(dos::getCurrentDirectory(2, buffer, sizeof buffer).ok());
    EXPECT_STREQ(buffer, "DATA");
    ASSERT_TRUE(dos::getCurrentDirectory(0, buffer, sizeof buffer).ok());
    EXPECT_STREQ(buffer, "");
}

TEST(DosDrives, MissingHostDirectoryIsADriveNotReady) {
    testsupport::DosTree tree;
    tree.mapDrives("A=a;B=b");
    tree.makeDir("b/sub");
    ASSERT_TRUE(dos::enterDirectory("B:\\SUB").ok());
    ASSERT_EQ(::rename(tree.path("b").c_str(), tree.path("gone").c_str()), 0);
    dos::clearCriticalFlag();
    char buffer[64];
    EXPECT_TRUE(dos::getCurrentDirectory(2, buffer, sizeof buffer).failed());
    ASSERT_TRUE(dos::criticalFlag());
    const dos::CriticalRecord& record = dos::criticalRecord();
    EXPECT_EQ(record.errorCode & 0xFF, static_cast<int>(dos::CriticalCode::DriveNotReady));
    EXPECT_EQ(record.errorInfo & 0xFF, 1);  // drive B
    EXPECT_EQ(record.errorInfo & dos::ErrorInfoNotDisk, 0);
    EXPECT_STREQ(dos::criticalMessage(record.errorCode & 0xFF), "drive not ready");

    // A directory gone while its drive is there is an ordinary failure.
    ASSERT_EQ(::rename(tree.path("gone").c_str(), tree.path("b").c_str()), 0);
    ASSERT_EQ(::rmdir(tree.path("b/sub").c_str()), 0);
    dos::clearCriticalFlag();
    EXPECT_TRUE(dos::getCurrentDirectory(2, buffer, sizeof buffer).failed());
    EXPECT_FALSE(dos::criticalFlag());
    EXPECT_EQ(dos::lastError(), dos::DosError::PathNotFound);
}

TEST(DosDrives, TheHandlerHookAndTheBoxHook) {
    static int boxes = 0;
    static uint16_t seenCode = 0xFFFF;
    boxes = 0;
    dos::setCriticalBox([] { ++boxes; });
    dos::setCriticalHook([](uint16_t code, uint16_t, const void*) { seenCode = code; });
    dos::clearCriticalFlag();
    dos::reportCritical(dos::CriticalCode::WriteProtected, 0);
    EXPECT_EQ(seenCode, 0);
    EXPECT_FALSE(dos::criticalFlag());  // another handler was installed: nothing recorded
    dos::installCriticalHandler();
    dos::reportDeviceError(dos::CriticalCode::OutOfPaper);
    EXPECT_TRUE(dos::criticalFlag());
    EXPECT_NE(dos::criticalRecord().errorInfo & dos::ErrorInfoNotDisk, 0);
    dos::showCriticalBox();
    EXPECT_EQ(boxes, 1);
    dos::setCriticalBox(nullptr);
    dos::clearCriticalFlag();
}

TEST(DosDrives, FreeSpaceIs64BitInside) {
    testsupport::DosTree tree;
    tree.mapDrives("A=a");
    static unsigned long long blocks;
    dos::HostIo io = dos::realHostIo();
    io.statvfs = [](const char*, struct statvfs* out) {
        *out = {};
        out->f_frsize = 4096;
        out->f_bsize = 4096;
        out->f_bavail = blocks;
        return 0;
    };
    dos::setHostIo(io);
    uint64_t bytes = 0;
    blocks = 3'000'000;  // 12 GB
    ASSERT_TRUE(dos::freeBytes64(0, &bytes));
    EXPECT_EQ(bytes, 3'000'000ull * 4096);
    blocks = ~0ull;  // an absurd report saturates instead of wrapping
    ASSERT_TRUE(dos::freeBytes64(0, &bytes));
    EXPECT_EQ(bytes, UINT64_MAX);
    dos::resetHostIo();
}

TEST(DosDrives, EnvironmentMapDefaultMapAndStartDirectory) {
    testsupport::DosTree tree;
    tree.makeDir("home/projects/long project name");
    tree.makeDir("usb");
    char saved[4096];
    ASSERT_TRUE(::getcwd(saved, sizeof saved));
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";

    // Without KOBDRIVES: A: is the home directory, B: the host root; the start place is the host's
    // current directory, named through the drive with the longest root.
    unsetenv("KOBDRIVES");
    setenv("HOME", tree.path("home").c_str(), 1);
    ASSERT_EQ(::chdir(tree.path("home/projects/long project name").c_str()), 0);
    dos::configureDrives();
    EXPECT_EQ(dos::driveCount(), 2);
    EXPECT_EQ(dos::driveRoot(0), tree.path("home"));
    EXPECT_EQ(dos::driveRoot(1), "/");
    EXPECT_EQ(dos::currentDrive(), 0);
    char buffer[64];
    ASSERT_TRUE(dos::getCurrentDirectory(0, buffer, sizeof buffer).ok());
    EXPECT_STREQ(buffer, "PROJECTS\\LONGPR~1");

    // KOBDRIVES wins; outside every drive the start is the first drive's root.
    setenv("KOBDRIVES", ("c=" + tree.path("usb") + "/").c_str(), 1);
    dos::configureDrives();
    EXPECT_EQ(dos::driveCount(), 3);
    EXPECT_FALSE(dos::driveMapped(0));
    EXPECT_EQ(dos::driveRoot(2), tree.path("usb"));
    EXPECT_EQ(dos::currentDrive(), 2);
    ASSERT_TRUE(dos::getCurrentDirectory(0, buffer, sizeof buffer).ok());
    EXPECT_STREQ(buffer, "");

    unsetenv("KOBDRIVES");
    setenv("HOME", savedHome.c_str(), 1);
    ASSERT_EQ(::chdir(saved), 0);
}
