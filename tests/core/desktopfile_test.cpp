// kob.dat: round trips in stacking order, the header's settings, refusals, the safe replace, a write that
// fails (told on standard error and, for an end on the screen, in an alert), clamping.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "core/session.h"
#include "desktop_fixture.h"
#include "platform/dos/hostio.h"
#include "support/shellchild.h"
#include "platform/machine/graphics.h"
#include "window/colours.h"
#include "platform/machine/farheap.h"
#include "window/pictures.h"

using namespace kob;
using namespace kob::core;
using kob::testing::DesktopImage;
using kob::testing::openLog;

namespace {

class DesktopFile : public kob::testing::Desktop {};

off_t fileSize(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

struct Shown {
    win::WindowType type;
    int x, y, width, height, marker;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::vector<Shown> shown(const std::vector<win::Window*>& ws) {
    std::vector<Shown> out;
    for (const win::Window* w : ws) out.push_back({w->type, w->x, w->y, w->width, w->height,
        kob::testing::viewerMarker(w)});
    return out;
}

TEST_F(DesktopFile, RoundTripRestoresTheStackingOrder) {
    win::Window* a = open(win::WindowType::Viewer, 16, 16, 200, 120);
    win::Window* b = open(win::WindowType::Viewer, 80, 48, 240, 160);
    open(win::WindowType::Clock, 536, 32, 96, 16);
    win::Window* c = open(win::WindowType::Viewer, 160, 96, 280, 200);
    kob::testing::viewerMarker(a) = 1;
    kob::testing::viewerMarker(b) = 2;
    kob::testing::viewerMarker(c) = 3;
    win::reorder(a, win::Reorder::Front);  // back to front now: b, clock, c, a
    const std::vector<Shown> before = shown(windowsBackToFront());

    ASSERT_EQ(writeDesktopFile(path), 0);
    EXPECT_EQ(fileSize(path), static_cast<off_t>(DesktopHeaderBytes + 3 * 248 + 24));
    EXPECT_NE(::access((path + ".new").c_str(), F_OK), 0);

    restart();
    ASSERT_EQ(readDesktopFile(path), DesktopOk);
    EXPECT_EQ(desktopHeader().recordCount, 4);
    EXPECT_EQ(restoreApplications(), 4);
    EXPECT_EQ(shown(windowsBackToFront()), before);
    EXPECT_EQ(desktopRecords(), nullptr);  // released after the restore
}

TEST_F(DesktopFile, HeaderCarriesPointerPaletteAndRoles) {
    mouse::setPosition(123, 45);
    mouse::setMickeyRatio(7, 7);
    mouse::setDoubleClickTime(350);
    gfx::setPalette(3, 1, 2, 3);
    win::setColourRole(5, 9);
    open(win::WindowType::Memory, 472, 80, 160, 16);
    ASSERT_EQ(writeDesktop(), 0);

    mouse::setPosition(0, 0);
    mouse::setMickeyRatio(4, 4);
    mouse::setDoubleClickTime(200);
    gfx::setPalette(3, 0, 0, 0);
    win::resetColourRoles();
    ASSERT_EQ(readDesktopFile(desktopFilePath()), DesktopOk);
    applyDesktopPointerSettings();
    applyDesktopColours();

    EXPECT_EQ(mouse::read().x, 123);
    EXPECT_EQ(mouse::read().y, 45);
    int rx = 0, ry = 0;
    mouse::mickeyRatio(rx, ry);
    EXPECT_EQ(rx, 7);
    EXPECT_EQ(ry, 7);
    EXPECT_EQ(mouse::doubleClickTime(), 350);
    EXPECT_EQ(gfx::palette(3).red, 1);
    EXPECT_EQ(gfx::palette(3).green, 2);
    EXPECT_EQ(gfx::palette(3).blue, 3);
    EXPECT_EQ(win::colourRole(5), 9);
    EXPECT_EQ(win::colourRole(6), win::defaultColourRole(6));
}

TEST_F(DesktopFile, DoubleClickTimeOnlyStrictlyBetween100And999) {
    const struct {
        uint16_t stored;
        int taken;
    } cases[] = {{100, 200}, {101, 101}, {998, 998}, {999, 200}, {1000, 200}, {0, 200}, {65535, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        mouse::setDoubleClickTime(200);
        DesktopImage image;
        putWord(image.bytes.data() + HeaderMickeyRatio, 4);
        putWord(image.bytes.data() + HeaderDoubleClickTime, c.stored);
        image.write(path);
        ASSERT_EQ(readDesktopFile(path), DesktopOk);
        applyDesktopPointerSettings();
        EXPECT_EQ(mouse::doubleClickTime(), c.taken);
    }
}

TEST_F(DesktopFile, DamagedColoursAreKeptInRange) {
    DesktopImage image;
    putWord(image.bytes.data() + HeaderRed, 0xFFFF);
    putWord(image.bytes.data() + HeaderColourRoles + 2 * 23, 40);
    putWord(image.bytes.data() + HeaderColourRoles + 2 * 2, static_cast<uint16_t>(-1));
    image.write(path);
    ASSERT_EQ(readDesktopFile(path), DesktopOk);
    applyDesktopColours();
    EXPECT_EQ(gfx::palette(0).red, 15);
    EXPECT_EQ(win::colourRole(win::RoleRootWindow), win::defaultColourRole(win::RoleRootWindow));
    EXPECT_EQ(win::colourRole(2), -1);
}

TEST_F(DesktopFile, ShortLongAndOddFilesAreRefused) {
    const struct {
        size_t size;
        int result;
    } cases[] = {{0, DesktopCannotRead},        {1, DesktopCannotRead},
                 {DesktopHeaderBytes - 1, DesktopCannotRead}, {DesktopHeaderBytes, DesktopOk},
                 {MaxDesktopBytes, DesktopOk},  {MaxDesktopBytes + 1, DesktopCannotRead}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        DesktopImage image;
        image.bytes.resize(c.size, 0);
        image.write(path);
        EXPECT_EQ(readDesktopFile(path), c.result);
        EXPECT_EQ(desktopLoaded(), c.result == DesktopOk);
        EXPECT_EQ(desktopRecordBytes(), c.result == DesktopOk ? c.size - DesktopHeaderBytes : 0);
    }
    EXPECT_EQ(readDesktopFile(dir + "missing.dat"), DesktopCannotRead);
    EXPECT_EQ(readDesktopFile(dir), DesktopCannotRead);
    EXPECT_FALSE(desktopLoaded());
}

TEST_F(DesktopFile, NoMemoryForTheRecordsIsMinusTwo) {
    DesktopImage().count(1).record(win::WindowType::Memory, 0, 0, 160, 16, 24).write(path);
    const uint64_t saved = heap::budget();
    heap::setBudget(heap::usedBytes() + 8);
    const int r = readDesktopFile(path);
    heap::setBudget(saved);
    EXPECT_EQ(r, DesktopNoMemory);
    EXPECT_FALSE(desktopLoaded());
}

TEST_F(DesktopFile, AFailedWriteLeavesTheOldFile) {
    open(win::WindowType::Memory, 472, 80, 160, 16);
    ASSERT_EQ(writeDesktopFile(path), 0);
    const std::string old = testsupport::readFile(path);
    open(win::WindowType::Clock, 536, 32, 96, 16);

    // A directory standing where the new file must go makes the write fail before the old file is touched.
    ASSERT_EQ(::mkdir((path + ".new").c_str(), 0755), 0);
    EXPECT_EQ(writeDesktopFile(path), -1);
    EXPECT_EQ(testsupport::readFile(path), old);
    ASSERT_EQ(::rmdir((path + ".new").c_str()), 0);

    EXPECT_EQ(writeDesktopFile(path), 0);
    EXPECT_EQ(fileSize(path), static_cast<off_t>(DesktopHeaderBytes + 2 * 24));
    EXPECT_EQ(writeDesktopFile(dir + "no-such-dir/kob.dat"), -1);
}

// Host calls that fail as a full or failing disk does.
ssize_t writeNothingFits(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
ssize_t writeTakesNothing(int, const void*, size_t) { return 0; }
int fsyncFails(int) {
    errno = EIO;
    return -1;
}
int renameFails(int, const char*, int, const char*) {
    errno = EROFS;
    return -1;
}

TEST_F(DesktopFile, AFailedWriteTellsWhyAndLeavesTheOldFile) {
    struct Fault {
        const char* what;
        void (*install)(dos::HostIo&);
        int reason;
    };
    const Fault faults[] = {
        {"the disk is full", [](dos::HostIo& io) { io.write = writeNothingFits; }, ENOSPC},
        {"a write takes nothing", [](dos::HostIo& io) { io.write = writeTakesNothing; }, ENOSPC},
        {"the flush fails", [](dos::HostIo& io) { io.fsync = fsyncFails; }, EIO},
        {"the rename is refused", [](dos::HostIo& io) { io.rename = renameFails; }, EROFS},
    };
    open(win::WindowType::Memory, 472, 80, 160, 16);
    ASSERT_EQ(writeDesktopFile(path), 0);
    const std::string old = testsupport::readFile(path);
    open(win::WindowType::Clock, 536, 32, 96, 16);
    for (const Fault& f : faults) {
        dos::HostIo io = dos::realHostIo();
        f.install(io);
        dos::setHostIo(io);
        errno = 0;
        const int result = writeDesktopFile(path);
        const int reason = errno;
        dos::resetHostIo();
        EXPECT_EQ(result, -1) << f.what;
        EXPECT_EQ(reason, f.reason) << f.what;
        EXPECT_EQ(testsupport::readFile(path), old) << f.what;
        EXPECT_NE(::access((path + ".new").c_str(), F_OK), 0) << f.what;
    }
}

// The real shell with a full disk under kob.dat, started on a desktop of a clock (and the viewer that is
// always opened). An end on the screen
// shows an alert with the reason before it goes; every end says on standard error which file could not be
// written and why; the old file stays and the exit code is the one of that end.
TEST(DesktopFileRun, AFullDiskIsToldAndTheOldFileStays) {
    struct Case {
        const char* what;
        const char* script;
        int code;
        bool alert;
    };
    const Case cases[] = {
        {"Y:end in the quit dialog", "key ESC\nwait 10\nkey Q\nwait 10\nkey Y\n", ExitEnd, true},
        {"Q:change in the quit dialog", "key ESC\nwait 10\nkey Q\nwait 10\nkey Q\n", ExitChange, true},
        {"a signal", "signal TERM\n", ExitSignalBase + SIGTERM, false},
    };
    for (const Case& c : cases) {
        testsupport::ShellChild shell;
        shell.dir = testsupport::makeTempDirectory("desktop-full");
        shell.disk = shell.dir + "disk/";
        std::filesystem::create_directories(shell.disk);
        kob::testing::DesktopImage image;
        image.count(1).record(win::WindowType::Clock, 536, 32, 96, 16, CommonPartBytes);
        for (int i = 0; i < DesktopRoleCount; ++i)  // out of range: each role keeps its default
            putWord(image.bytes.data() + HeaderColourRoles + 2 * i, 99);
        image.write(shell.dir + "kob.dat");
        const std::string old = testsupport::readFile(shell.dir + "kob.dat");
        const std::string script = shell.dir + "s.kob";
        std::ofstream(script) << "wait 10\n" << c.script << "wait 10\nsnap " << shell.dir << "alert\n"
                              << "key RETURN\nwait 10\n";
        shell.prepare = [] {
            for (int s : {SIGTERM, SIGHUP, SIGINT}) std::signal(s, SIG_DFL);
            dos::HostIo io = dos::realHostIo();
            io.write = writeNothingFits;
            dos::setHostIo(io);
        };
        const testsupport::ChildResult r = testsupport::runShellScript(shell, script);

        ASSERT_TRUE(r.exited) << c.what << ": killed by signal " << r.signal;
        EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find("kob: cannot write " + shell.dir + "kob.dat: No space left on device\n"),
                  std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(testsupport::readFile(shell.dir + "kob.dat"), old) << c.what;
        EXPECT_NE(::access((shell.dir + "kob.dat.new").c_str(), F_OK), 0) << c.what;
        if (c.alert) {
            const std::string shown = testsupport::readFile(shell.dir + "alert.txt");
            EXPECT_NE(shown.find("Cannot save the desktop in kob.dat: No space left on device"), std::string::npos)
                << c.what << "\n" << shown;
        }
        std::filesystem::remove_all(shell.dir);
    }
}

TEST_F(DesktopFile, OnlyWindowsWithARecordAreWritten) {
    open(win::WindowType::ColourSettings, 0, 0, 200, 100);  // record length 0
    open(win::WindowType::WindowMap, 0, 0, 200, 100);       // no record operation registered yet
    open(static_cast<win::WindowType>(99), 0, 0, 100, 100);                        // no application
    open(win::WindowType::Memory, 472, 80, 160, 16);
    ASSERT_EQ(writeDesktopFile(path), 0);
    ASSERT_EQ(readDesktopFile(path), DesktopOk);
    EXPECT_EQ(desktopHeader().recordCount, 1);
    EXPECT_EQ(desktopRecordBytes(), 24u);
    EXPECT_EQ(readCommonPart(desktopRecords()).type, win::WindowType::Memory);
}

TEST_F(DesktopFile, AFullDesktopStillFitsTheReader) {
    for (int i = 0; i < 300; ++i) ASSERT_NE(open(win::WindowType::Viewer, i, i, 100, 100), nullptr);
    ASSERT_EQ(writeDesktopFile(path), 0);
    EXPECT_LE(fileSize(path), static_cast<off_t>(MaxDesktopBytes));
    ASSERT_EQ(readDesktopFile(path), DesktopOk);
    EXPECT_EQ(desktopHeader().recordCount, (MaxDesktopBytes - DesktopHeaderBytes) / 248);
    // The back-most windows are the ones kept.
    EXPECT_EQ(getSigned(desktopRecords() + RecordX), 0);
}

TEST_F(DesktopFile, CommonPartClampsAndLoadsOnlyRestoreAndPicture) {
    win::Window* w = open(win::WindowType::Memory, 10, 20, 160, 16);
    w->restoreX = 100000;
    w->restoreY = -70000;
    w->restoreWidth = 300;
    w->restoreHeight = 40;
    w->pictureX = 32767;
    w->pictureY = -32768;
    uint8_t record[CommonPartBytes] = {};
    commonPart(w, record, RecordSave);
    EXPECT_EQ(getWord(record + RecordType), 13);  // the memory window's stored type
    EXPECT_EQ(getSigned(record + RecordX), 10);
    EXPECT_EQ(getSigned(record + RecordY), 20);
    EXPECT_EQ(getSigned(record + RecordWidth), 160);
    EXPECT_EQ(getSigned(record + RecordRestoreX), 32767);
    EXPECT_EQ(getSigned(record + RecordRestoreY), -32768);
    EXPECT_EQ(getSigned(record + RecordPictureX), 32767);
    EXPECT_EQ(getSigned(record + RecordPictureY), -32768);

    win::Window* other = open(win::WindowType::Memory, 50, 60, 160, 16);
    putWord(record + RecordRestoreWidth, static_cast<uint16_t>(-5));
    commonPart(other, record, RecordLoad);
    EXPECT_EQ(other->x, 50);  // position and size are the open operation's
    EXPECT_EQ(other->restoreX, 32767);
    EXPECT_EQ(other->restoreWidth, 0);
    EXPECT_EQ(other->restoreHeight, 40);
    EXPECT_EQ(other->pictureY, -32768);
}

// Without KOBDAT: desktopdir_test.cpp.
TEST_F(DesktopFile, PathFromKobdat) {
    EXPECT_EQ(desktopFilePath(), dir + "kob.dat");
    const std::string noSlash = dir.substr(0, dir.size() - 1);
    setenv("KOBDAT", noSlash.c_str(), 1);
    EXPECT_EQ(desktopFilePath(), dir + "kob.dat");
}

}  // namespace

TEST(RestoredFlags, KeepOnlyTheStateFlagsAndAlwaysDecorate) {
    using win::WindowFlag;
    struct Case {
        WindowFlag recorded, expected;
    };
    const Case cases[] = {
        {WindowFlag::None, WindowFlag::Decorated},
        {WindowFlag::Modal, WindowFlag::Decorated},  // a damaged record cannot make a window modal
        {WindowFlag::Minimised | WindowFlag::SmallPicture, WindowFlag::Minimised | WindowFlag::SmallPicture |
                                                               WindowFlag::Decorated},
        {static_cast<WindowFlag>(0xFFFF), WindowFlag::Hidden | WindowFlag::Minimised | WindowFlag::Maximised |
                                              WindowFlag::SmallPicture | WindowFlag::SmallPictureAlt |
                                              WindowFlag::Decorated},
    };
    for (const Case& c : cases) EXPECT_EQ(restoredFlags(c.recorded), c.expected) << static_cast<int>(c.recorded);
}

TEST(RecordedPlace, KeepsTheSizeBetweenTheMinimumAndTheScreen) {
    struct Case {
        int16_t width, height;
        int32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {200, 100, 200, 100},
        {10, -5, 48, 32},       // below the minimum
        {2000, 900, 640, 400},  // beyond the screen
    };
    for (const Case& c : cases) {
        uint8_t record[24] = {};
        putWord(record + RecordX, static_cast<uint16_t>(-8));
        putWord(record + RecordY, 40);
        putWord(record + RecordWidth, static_cast<uint16_t>(c.width));
        putWord(record + RecordHeight, static_cast<uint16_t>(c.height));
        putWord(record + RecordFlags, static_cast<uint16_t>(win::WindowFlag::Modal | win::WindowFlag::Minimised));
        const WindowPlace p = recordedPlace(record, 48, 32);
        EXPECT_EQ(p.x, -8);
        EXPECT_EQ(p.y, 40);
        EXPECT_EQ(p.width, c.expectedWidth) << c.width;
        EXPECT_EQ(p.height, c.expectedHeight) << c.height;
        EXPECT_EQ(p.flags, win::WindowFlag::Minimised | win::WindowFlag::Decorated);
    }
}
