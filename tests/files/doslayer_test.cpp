// The checked file layer: change, current and make directory (with the prompt when a directory is lost), drive
// selection, same directory, path texts, the safe file copy and its failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "files/copy.h"
#include "files/doslayer.h"
#include "platform/dos/attr.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/dos/error.h"
#include "platform/dos/hostio.h"
#include "platform/dos/names.h"
#include "platform/dos/time.h"
#include "platform/machine/endsignals.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "support/child.h"
#include "support/dostree.h"

using namespace kob;

namespace {

// The drive prompt, scripted: hands out the answers in order and counts the calls.
std::vector<std::string> g_answers;
int g_prompts = 0;
int g_boxes = 0;

int scriptedPrompt(char* answer, size_t size) {
    if (++g_prompts > 10) {
        // A loop that never ends would hang the test: give it a drive that surely answers.
        ADD_FAILURE() << "the prompt keeps coming back";
        dos::setDriveMap("A=/");
        std::snprintf(answer, size, "A:\\");
        return 0;
    }
    std::string text = g_answers.empty() ? "A:" : g_answers.front();
    if (!g_answers.empty()) g_answers.erase(g_answers.begin());
    std::snprintf(answer, size, "%s", text.c_str());
    return 0;
}

class FileLayer : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mapDrives("A=a;B=b;C=c");
        g_answers.clear();
        g_prompts = 0;
        g_boxes = 0;
        files::setDirectoryPrompt(&scriptedPrompt);
        dos::setCriticalBox([] { ++g_boxes; });
        kbd::reset();
    }
    void TearDown() override {
        files::setDirectoryPrompt(nullptr);
        kbd::reset();
    }
    // Nothing named TMP*.$$$ is left in a host directory.
    void expectNoTemporary(const std::string& dir) {
        for (const std::string& name : tree.list(dir))
            EXPECT_FALSE(name.rfind("TMP", 0) == 0 && name.find(".$$$") != std::string::npos) << name;
    }
    testsupport::DosTree tree;
    char buffer[16000];
};

}  // namespace

TEST_F(FileLayer, ChangeDirectoryForms) {
    tree.makeDir("b/data/work");
    ASSERT_NE(files::changeDirectory("B:\\DATA"), nullptr);
    ASSERT_NE(files::changeDirectory("A:"), nullptr);
    struct Row { const char* in; const char* out; };
    for (const Row& r : {Row{"b:work", "B:\\DATA\\WORK"}, Row{"..", "B:\\DATA"}, Row{"\\", "B:\\"},
                         Row{"DATA", "B:\\DATA"}, Row{"a:", "A:\\"}, Row{"B:", "B:\\DATA"}}) {
        const char* result = files::changeDirectory(r.in);
        ASSERT_NE(result, nullptr) << r.in;
        EXPECT_STREQ(result, r.out) << r.in;
    }
    EXPECT_EQ(files::changeDirectory("NOWHERE"), nullptr);
    EXPECT_EQ(files::changeDirectory("Z:"), nullptr);  // beyond the drive count
    EXPECT_EQ(files::currentDrive(), 1);                // untouched
    EXPECT_STREQ(files::currentDirectory(), "B:\\DATA");
    EXPECT_EQ(g_prompts, 0);
}

TEST_F(FileLayer, DirectoryTextsOverTheLimitFailCleanly) {
    // A full current directory holds at most 68 bytes: six levels of "\\LEVELn.DIR" fit exactly, a seventh
    // (79 bytes, still a valid path) cannot become current, and the old directory stays.
    std::string host = "c", dos = "C:";
    std::string sixLevels;
    for (int i = 0; i < 7; ++i) {
        host += "/LEVEL" + std::to_string(i) + ".DIR";
        dos += "\\LEVEL" + std::to_string(i) + ".DIR";
        tree.makeDir(host);
        if (i == 5) sixLevels = dos;
    }
    ASSERT_EQ(sixLevels.size(), 68u);
    const char* result = files::changeDirectory(sixLevels.c_str());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, sixLevels);
    EXPECT_EQ(files::changeDirectory(dos.c_str()), nullptr);
    EXPECT_EQ(files::currentDirectory(), sixLevels);
    tree.write(host + "/F.TXT", "f");  // a file down there has an 85-byte path: refused, not cut
    int h = files::openFile((dos + "\\F.TXT").c_str(), files::FileMode::Read).valueOr(-1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(g_prompts, 0);
}

TEST_F(FileLayer, DriveThatDisappearsEndsWithThePrompt) {
    ASSERT_NE(files::changeDirectory("B:"), nullptr);
    ASSERT_EQ(::rename(tree.path("b").c_str(), tree.path("b-gone").c_str()), 0);
    EXPECT_EQ(files::changeDirectory("B:"), nullptr);
    EXPECT_EQ(files::currentDrive(), 1);  // the failed selection leaves B current
    EXPECT_EQ(dos::criticalRecord().errorCode & 0xFF, static_cast<int>(dos::CriticalCode::DriveNotReady));

    // The first answer names a drive that is not there either; the second works.
    g_answers = {"B:\\", "c:"};
    EXPECT_STREQ(files::currentDirectory(), "C:\\");
    EXPECT_EQ(g_prompts, 2);
    EXPECT_EQ(g_boxes, 2);
    EXPECT_EQ(files::currentDrive(), 2);
    EXPECT_FALSE(dos::criticalFlag());
}

// Every call on a drive that does not answer fails, with the critical error raised, and its answer
// carries the error the layer records for it.
TEST_F(FileLayer, CallsOnADriveThatDoesNotAnswerFailWithTheRecordedError) {
    tree.write("b/x.txt", "x");
    ASSERT_EQ(::rename(tree.path("b").c_str(), tree.path("b-gone").c_str()), 0);
    struct Case {
        const char* name;
        files::Status (*call)();
    };
    const Case cases[] = {
        {"open", [] { return files::openFile("B:\\X.TXT", files::FileMode::Read).status(); }},
        {"delete", [] { return files::deleteFile("B:\\X.TXT"); }},
        {"make a directory", [] { return files::makeDirectory("B:\\NEW"); }},
        {"rename", [] { return files::renameFile("B:\\X.TXT", "B:\\Y.TXT"); }},
        {"search", [] {
             dos::FindData data;
             return files::findFirst("B:\\*.*", dos::AttrAll, &data);
         }},
        {"attributes", [] {
             uint8_t attributes = 0;
             return files::getAttributes("B:\\X.TXT", &attributes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const files::Status answer = c.call();
        EXPECT_TRUE(answer.failed());
        EXPECT_EQ(answer.error(), files::lastErrorCode());
        EXPECT_TRUE(dos::criticalFlag());
        EXPECT_EQ(dos::criticalRecord().errorCode & 0xFF, static_cast<int>(dos::CriticalCode::DriveNotReady));
    }
    ASSERT_EQ(::rename(tree.path("b-gone").c_str(), tree.path("b").c_str()), 0);
    EXPECT_TRUE(files::deleteFile("B:\\X.TXT").ok());
    EXPECT_FALSE(dos::criticalFlag());
}

TEST_F(FileLayer, DeletedCurrentDirectoryAsksForAnother) {
    tree.makeDir("a/temp");
    ASSERT_NE(files::changeDirectory("A:\\TEMP"), nullptr);
    ::rmdir(tree.path("a/temp").c_str());
    g_answers = {"A:\\TEMP", "a:\\"};
    EXPECT_STREQ(files::currentDirectory(), "A:\\");
    EXPECT_EQ(g_prompts, 2);
}

TEST_F(FileLayer, SelectDrive) {
    EXPECT_EQ(files::driveCount(), 3);
    EXPECT_TRUE(files::selectDrive(2).ok());
    EXPECT_EQ(files::currentDrive(), 2);
    EXPECT_TRUE(files::selectDrive(3).failed());
    EXPECT_EQ(files::currentDrive(), 2);
}

TEST_F(FileLayer, EnterOrMakeDirectory) {
    char path[files::DirectoryBytes] = "A:\\NEW";
    EXPECT_TRUE(files::enterOrMakeDirectory(path).ok());
    EXPECT_STREQ(path, "A:\\NEW");
    EXPECT_TRUE(tree.exists("a/NEW"));
    std::strcpy(path, "A:\\X\\Y");
    EXPECT_TRUE(files::enterOrMakeDirectory(path).failed());
    EXPECT_STREQ(path, "A:\\NEW");  // the current directory, unchanged
    EXPECT_FALSE(tree.exists("a/X"));
    EXPECT_EQ(g_boxes, 0);
}

TEST_F(FileLayer, SameDirectory) {
    tree.makeDir("a/work");
    tree.write("a/work/one.txt", "1");
    tree.makeDir("a/empty1");
    tree.makeDir("a/empty2");
    tree.makeDir("a/other");
    tree.write("a/other/one.txt", "1");
    tree.write("a/other/two.txt", "2");
    // "." carries the directory's own time, ".." the parent's: line them up.
    for (const char* d : {"a/empty1", "a/empty2", "a/work", "a/other"}) tree.setTime(d, 800000000);
    tree.setTime("a", 800000000);
    ASSERT_NE(files::changeDirectory("A:\\WORK"), nullptr);
    EXPECT_EQ(files::sameDirectory("a:\\work", "A:\\WORK"), 1);
    EXPECT_EQ(files::sameDirectory(nullptr, "A:\\WORK\\"), 1);
    // Two directories with identical listings (a backup made with cp -a, say) are still two.
    EXPECT_EQ(files::sameDirectory("A:\\EMPTY1", "A:\\EMPTY2"), 0);
    tree.makeDir("a/backup");
    tree.write("a/backup/one.txt", "1");
    tree.setTime("a/backup", 800000000);
    tree.setTime("a/backup/one.txt", tree.time("a/work/one.txt"));
    EXPECT_EQ(files::sameDirectory("A:\\WORK", "A:\\BACKUP"), 0);
    EXPECT_EQ(files::sameDirectory("A:\\WORK", "A:\\OTHER"), 0);
    EXPECT_EQ(files::sameDirectory("A:\\WORK", "A:\\EMPTY1"), 0);
    EXPECT_EQ(files::sameDirectory("A:\\NONE1", "A:\\NONE2"), 0);   // nothing is no directory
    // A drive mapped onto a directory of another drive: its root is that directory.
    dos::setDriveMap("A=" + tree.path("a") + ";B=" + tree.path("a/work"));
    EXPECT_EQ(files::sameDirectory("A:\\WORK", "B:\\"), 1);
    EXPECT_EQ(files::sameDirectory("A:\\", "B:\\"), 0);
    EXPECT_EQ(files::sameDirectory("A:\\WORK", "A:\\NONE1"), 0);
}

TEST_F(FileLayer, PathTexts) {
    // 0x95 0x5C is one double-byte character whose second byte is "\".
    char text[32] = "A:\\\x95\x5C\\B";
    files::displayForm(text);
    EXPECT_STREQ(text, "A:/\x95\x5C/B");
    files::dosForm(text);
    EXPECT_STREQ(text, "A:\\\x95\x5C\\B");
    struct Row { const char* in; const char* out; };
    for (const Row& r : {Row{"", "\\"}, Row{"A:", "A:"}, Row{"A:\\", "A:\\"}, Row{"A:/X/", "A:/X/"},
                         Row{"A:\\WORK", "A:\\WORK\\"}, Row{"\x95\x5C", "\x95\x5C\\"}}) {
        char s[16];
        std::strcpy(s, r.in);
        files::addSeparator(s, sizeof s);
        EXPECT_STREQ(s, r.out) << r.in;
    }
    char full[3] = "AB";
    files::addSeparator(full, sizeof full);  // no room: unchanged
    EXPECT_STREQ(full, "AB");
}

TEST_F(FileLayer, CopyReplacesTheDestinationWithDateAndTime) {
    std::string content;
    for (int i = 0; i < 40000; ++i) content.push_back(static_cast<char>('a' + i % 26));
    tree.write("a/source.txt", content);
    tree.setTime("a/source.txt", 811111110);
    tree.write("b/a long destination name.txt", "old");
    // A name that reaches a host file only through its generated alias is taken, never replaced.
    EXPECT_EQ(files::copyFile("A:\\SOURCE.TXT", "B:\\ALONGD~1.TXT", buffer, sizeof buffer), files::CopyResult::Failed);
    EXPECT_EQ(tree.list("b"), (std::vector<std::string>{"a long destination name.txt"}));
    EXPECT_EQ(tree.read("b/a long destination name.txt"), "old");
    // The same name in other letter case is that file's own: replaced, and it keeps its host name.
    tree.write("b/Copy.txt", "old");
    EXPECT_EQ(files::copyFile("A:\\SOURCE.TXT", "B:\\COPY.TXT", buffer, sizeof buffer), files::CopyResult::Done);
    EXPECT_EQ(tree.read("b/Copy.txt"), content);
    EXPECT_EQ(tree.time("b/Copy.txt"), 811111110);
    EXPECT_FALSE(tree.exists("b/COPY.TXT"));
    EXPECT_EQ(files::copyFile("A:\\SOURCE.TXT", "A:\\SOURCE.TXT", buffer, sizeof buffer), files::CopyResult::Done);  // onto itself
    EXPECT_EQ(tree.read("a/source.txt"), content);
    tree.write("a/empty.txt", "");
    tree.setTime("a/empty.txt", 822222220);
    EXPECT_EQ(files::copyFile("A:\\EMPTY.TXT", "B:\\", buffer, sizeof buffer), files::CopyResult::Failed);  // no name
    EXPECT_EQ(files::copyFile("A:\\EMPTY.TXT", "B:\\EMPTY.TXT", buffer, sizeof buffer), files::CopyResult::Done);
    EXPECT_EQ(tree.read("b/empty.txt"), "");
    EXPECT_EQ(tree.time("b/empty.txt"), 822222220);
    EXPECT_EQ(files::copyFile("A:\\MISSING.TXT", "B:\\M.TXT", buffer, sizeof buffer), files::CopyResult::Failed);
    expectNoTemporary("a");
    expectNoTemporary("b");
    EXPECT_EQ(dos::openHandleCount(), 0);
}

TEST_F(FileLayer, CopyOntoAReadOnlyDestinationFails) {
    tree.write("a/new.txt", "new");
    tree.write("b/old.txt", "old");
    ::chmod(tree.path("b/old.txt").c_str(), 0444);
    EXPECT_EQ(files::copyFile("A:\\NEW.TXT", "B:\\OLD.TXT", buffer, sizeof buffer), files::CopyResult::Failed);
    EXPECT_EQ(tree.read("b/old.txt"), "old");
    expectNoTemporary("b");
    tree.makeDir("b/dir.txt");
    EXPECT_EQ(files::copyFile("A:\\NEW.TXT", "B:\\DIR.TXT", buffer, sizeof buffer), files::CopyResult::Failed);
    expectNoTemporary("b");
}

TEST_F(FileLayer, EscAbandonsTheCopy) {
    tree.write("a/src.txt", std::string(50000, 'x'));
    tree.write("b/dst.txt", "before");
    ASSERT_TRUE(kbd::hostPush(makeKey(ScanEsc, 0x1B)));
    EXPECT_EQ(files::copyFile("A:\\SRC.TXT", "B:\\DST.TXT", buffer, sizeof buffer), files::CopyResult::Abandoned);
    EXPECT_EQ(tree.read("b/dst.txt"), "before");
    expectNoTemporary("b");
    EXPECT_EQ(kbd::pending(), 0);  // the key was consumed
    // Another key is consumed and ignored.
    ASSERT_TRUE(kbd::hostPush(makeKey(ScanA, 'a')));
    EXPECT_EQ(files::copyFile("A:\\SRC.TXT", "B:\\DST.TXT", buffer, sizeof buffer), files::CopyResult::Done);
    EXPECT_EQ(kbd::pending(), 0);
    EXPECT_EQ(tree.read("b/dst.txt").size(), 50000u);
}

namespace {

// Fault injection: the temporary file's descriptor is known from its open.
int g_tempFd = -1;
long g_writeBudget = 0;

// Notes the copy's own file: a named temporary file, or one made without a name.
int trackingOpen(int dir, const char* path, int flags, mode_t mode) {
    int fd = ::openat(dir, path, flags, mode);
    if (std::strstr(path, ".$$$") || (flags & O_TMPFILE) == O_TMPFILE) g_tempFd = fd;
    return fd;
}
ssize_t fullDisk(int fd, const void* data, size_t count) {
    if (fd != g_tempFd) return ::write(fd, data, count);
    if (g_writeBudget <= 0) {
        errno = ENOSPC;
        return -1;
    }
    size_t n = count < static_cast<size_t>(g_writeBudget) ? count : static_cast<size_t>(g_writeBudget);
    g_writeBudget -= static_cast<long>(n);
    return ::write(fd, data, n);
}
int g_readsLeft = 0;
ssize_t failingRead(int fd, void* data, size_t count) {
    if (g_readsLeft-- <= 0) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, data, count);
}
int g_interruptions = 0;
ssize_t interruptedShortWrite(int fd, const void* data, size_t count) {
    if (g_interruptions > 0 && (g_interruptions-- % 2) == 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, count > 1000 ? 1000 : count);
}
int failingClose(int fd) {
    int r = ::close(fd);
    if (fd == g_tempFd && r == 0) {
        errno = EIO;
        return -1;
    }
    return r;
}

}  // namespace

TEST_F(FileLayer, CopyOnAFullDiskLeavesTheDestination) {
    tree.write("a/big.bin", std::string(40000, 'b'));
    tree.write("b/big.bin", "previous");
    dos::HostIo io = dos::realHostIo();
    io.open = &trackingOpen;
    io.write = &fullDisk;
    io.copyRange = nullptr;  // through the buffer, where the hook sees the data
    dos::setHostIo(io);
    g_writeBudget = 20000;  // the disk fills in the second chunk
    EXPECT_EQ(files::copyFile("A:\\BIG.BIN", "B:\\BIG.BIN", buffer, sizeof buffer), files::CopyResult::Failed);
    dos::resetHostIo();
    EXPECT_EQ(tree.read("b/big.bin"), "previous");
    expectNoTemporary("b");
    EXPECT_EQ(dos::openHandleCount(), 0);
}

// The source is longer than one block of reads, so the failing read comes after data was written.
constexpr size_t TwoBlocks = 1100000;

TEST_F(FileLayer, CopyOnAReadErrorLeavesTheDestination) {
    tree.write("a/big.bin", std::string(TwoBlocks, 'b'));
    dos::HostIo io = dos::realHostIo();
    io.read = &failingRead;
    io.copyRange = nullptr;  // through the buffer, where the hook sees the data
    dos::setHostIo(io);
    g_readsLeft = 1;
    EXPECT_EQ(files::copyFile("A:\\BIG.BIN", "B:\\BIG.BIN", buffer, sizeof buffer), files::CopyResult::Failed);
    dos::resetHostIo();
    EXPECT_FALSE(tree.exists("b/BIG.BIN"));
    expectNoTemporary("b");
    EXPECT_EQ(dos::criticalRecord().errorCode & 0xFF, static_cast<int>(dos::CriticalCode::ReadFault));
    EXPECT_EQ(dos::openHandleCount(), 0);
}

TEST_F(FileLayer, CopyRidesOutInterruptionsAndShortWrites) {
    std::string content(33333, 'q');
    for (size_t i = 0; i < content.size(); i += 7) content[i] = static_cast<char>(i);
    tree.write("a/src.bin", content);
    dos::HostIo io = dos::realHostIo();
    io.write = &interruptedShortWrite;
    io.copyRange = nullptr;  // through the buffer, where the hook sees the data
    dos::setHostIo(io);
    g_interruptions = 20;
    static int fsyncInterruptions;
    fsyncInterruptions = 2;
    io.fsync = [](int fd) {
        if (fsyncInterruptions-- > 0) {
            errno = EINTR;
            return -1;
        }
        return ::fsync(fd);
    };
    dos::setHostIo(io);
    EXPECT_EQ(files::copyFile("A:\\SRC.BIN", "B:\\DST.BIN", buffer, sizeof buffer), files::CopyResult::Done);
    dos::resetHostIo();
    EXPECT_EQ(tree.read("b/DST.BIN"), content);
}

TEST_F(FileLayer, CopyChecksTheCloseOfTheTemporaryFile) {
    tree.write("a/src.bin", "data");
    tree.write("b/dst.bin", "kept");
    dos::HostIo io = dos::realHostIo();
    io.open = &trackingOpen;
    io.close = &failingClose;
    dos::setHostIo(io);
    EXPECT_EQ(files::copyFile("A:\\SRC.BIN", "B:\\DST.BIN", buffer, sizeof buffer), files::CopyResult::Failed);
    dos::resetHostIo();
    EXPECT_EQ(tree.read("b/dst.bin"), "kept");
    expectNoTemporary("b");
}

TEST_F(FileLayer, CopyAvoidsTakenTemporaryNames) {
    tree.write("a/src.txt", "s");
    tree.write("b/TMP1.$$$", "someone else's");
    tree.write("b/TMP2.$$$", "someone else's");
    EXPECT_EQ(files::copyFile("A:\\SRC.TXT", "B:\\DST.TXT", buffer, sizeof buffer), files::CopyResult::Done);
    EXPECT_EQ(tree.read("b/TMP1.$$$"), "someone else's");
    EXPECT_EQ(tree.list("b"), (std::vector<std::string>{"DST.TXT", "TMP1.$$$", "TMP2.$$$"}));
}

TEST_F(FileLayer, FreeSpaceClampsTo32Bits) {
    static unsigned long long blocks;
    dos::HostIo io = dos::realHostIo();
    io.statvfs = [](const char*, struct statvfs* out) {
        *out = {};
        out->f_frsize = 512;
        out->f_bavail = blocks;
        return 0;
    };
    dos::setHostIo(io);
    blocks = 1000;
    EXPECT_EQ(files::freeSpace(1), 512000u);
    blocks = 100'000'000;  // 51 GB
    EXPECT_EQ(files::freeSpace(1), 0xFFFFFFFFu);
    EXPECT_EQ(files::freeSpace(0), 0xFFFFFFFFu);  // the current drive
    dos::resetHostIo();
    EXPECT_EQ(files::freeSpace(26), 0u);  // no such drive
}

TEST_F(FileLayer, AttributesDateTimeRenameThroughTheLayer) {
    tree.write("a/f.txt", "f");
    EXPECT_TRUE(files::setDateTime("A:\\F.TXT", dos::packDate(1999, 12, 31), dos::packTime(23, 59, 58)).ok());
    uint16_t date = 0, time = 0;
    EXPECT_TRUE(files::getDateTime("A:\\F.TXT", &date, &time).ok());
    EXPECT_EQ(date, dos::packDate(1999, 12, 31));
    EXPECT_EQ(time, dos::packTime(23, 59, 58));
    EXPECT_TRUE(files::setAttributes("A:\\F.TXT", dos::AttrReadOnly).ok());
    EXPECT_TRUE(files::deleteFile("A:\\F.TXT").failed());
    EXPECT_TRUE(files::openFile("A:\\F.TXT", files::FileMode::Write).failed());
    EXPECT_TRUE(files::openFile("A:\\F.TXT", files::FileMode::Create).failed());
    EXPECT_TRUE(files::renameFile("A:\\F.TXT", "A:\\G.TXT").ok());
    tree.write("a/h.txt", "h");
    EXPECT_TRUE(files::renameFile("A:\\H.TXT", "A:\\G.TXT").failed());
    EXPECT_EQ(tree.read("a/h.txt"), "h");
    int h = files::openFile("A:\\H.TXT", files::FileMode::Read).valueOr(-1);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(files::readFile(h, buffer, 70000).failed());  // more than one call may move
    EXPECT_EQ(files::readFile(h, buffer, 10).valueOr(-1), 1);
    files::closeFile(h);
}

TEST_F(FileLayer, CopyKeepsHostPermissionsButNotReadOnly) {
    tree.write("a/run.sh", "#!/bin/sh\n");
    ::chmod(tree.path("a/run.sh").c_str(), 0555);  // executable and read-only
    EXPECT_EQ(files::copyFile("A:\\RUN.SH", "B:\\RUN.SH", buffer, sizeof buffer), files::CopyResult::Done);
    struct stat st;
    ASSERT_EQ(::stat(tree.path("b/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(files::copyFile("A:\\RUN.SH", "B:\\NODIR\\RUN.SH", buffer, sizeof buffer), files::CopyResult::Failed);  // no such directory
}

TEST_F(FileLayer, CopyWhereTheHostKeepsNoPermissionsStillCopies) {
    // A FAT stick refuses most mode changes: the permissions are a courtesy, the content is the copy.
    tree.write("a/run.sh", "#!/bin/sh\n");
    tree.write("b/run.sh", "old");
    dos::HostIo io = dos::realHostIo();
    io.fchmod = [](int, mode_t) {
        errno = EPERM;
        return -1;
    };
    dos::setHostIo(io);
    EXPECT_EQ(files::copyFile("A:\\RUN.SH", "B:\\RUN.SH", buffer, sizeof buffer), files::CopyResult::Done);
    dos::resetHostIo();
    EXPECT_EQ(tree.read("b/run.sh"), "#!/bin/sh\n");
    expectNoTemporary("b");
}

TEST_F(FileLayer, OnlyRegularFilesOpen) {
    ASSERT_EQ(::mkfifo(tree.path("a/pipe").c_str(), 0666), 0);
    EXPECT_TRUE(files::openFile("A:\\PIPE", files::FileMode::Read).failed());  // would block forever
    EXPECT_EQ(files::copyFile("A:\\PIPE", "B:\\PIPE", buffer, sizeof buffer), files::CopyResult::Failed);
    tree.makeDir("a/dir");
    EXPECT_TRUE(files::openFile("A:\\DIR", files::FileMode::Read).failed());
    EXPECT_TRUE(files::openFile("A:\\DIR", files::FileMode::Create).failed());
}

TEST_F(FileLayer, CopyKeepsTheLetterCaseOfTheSourceName) {
    tree.write("a/readme.txt", "r");
    tree.write("a/some long name.txt", "l");
    EXPECT_EQ(files::copyFile("A:\\README.TXT", "B:\\README.TXT", buffer, sizeof buffer), files::CopyResult::Done);
    EXPECT_EQ(files::copyFile("A:\\README.TXT", "B:\\OTHER.TXT", buffer, sizeof buffer), files::CopyResult::Done);
    // A long name cannot come along: its alias could take another file's DOS name at the destination.
    EXPECT_EQ(files::copyFile("A:\\SOMELO~1.TXT", "B:\\SOMELO~1.TXT", buffer, sizeof buffer), files::CopyResult::Done);
    EXPECT_EQ(tree.list("b"), (std::vector<std::string>{"OTHER.TXT", "SOMELO~1.TXT", "readme.txt"}));
}

TEST_F(FileLayer, WithoutAPromptTheRootsAreTriedInTurn) {
    files::setDirectoryPrompt(nullptr);
    ASSERT_NE(files::changeDirectory("B:"), nullptr);
    ASSERT_EQ(::rename(tree.path("b").c_str(), tree.path("b-gone").c_str()), 0);
    EXPECT_STREQ(files::currentDirectory(), "A:\\");  // B: does not answer; A: is the first root that does
    ASSERT_EQ(::rename(tree.path("a").c_str(), tree.path("a-gone").c_str()), 0);
    ASSERT_EQ(::rename(tree.path("c").c_str(), tree.path("c-gone").c_str()), 0);
    // Nothing answers: the root of the drive tried last, as text, and no endless loop.
    EXPECT_STREQ(files::currentDirectory(), "C:\\");
    EXPECT_EQ(g_prompts, 0);
}

namespace {

// A host that ends the file early: the first read gives part of the file (at most 16,000 bytes, whatever
// was asked), then every read reports the end.
int g_readsBeforeEnd = 0;
ssize_t endsEarly(int fd, void* buffer, size_t count) {
    if (g_readsBeforeEnd-- <= 0) return 0;
    return ::read(fd, buffer, count < 16000 ? count : 16000);
}

// The cleanup of the temporary file fails once and is tried again.
int g_unlinkFailures = 0;
int flakyUnlink(int dir, const char* path) {
    if (g_unlinkFailures-- > 0) {
        errno = EIO;
        return -1;
    }
    return ::unlinkat(dir, path, 0);
}

}  // namespace

TEST_F(FileLayer, ACopyThatReadsLessThanTheSourceHoldsFails) {
    tree.write("a/big.bin", std::string(40000, 'b'));
    tree.write("b/big.bin", "previous");
    dos::HostIo io = dos::realHostIo();
    io.read = &endsEarly;
    io.copyRange = nullptr;  // through the buffer, where the hook sees the data
    dos::setHostIo(io);
    g_readsBeforeEnd = 1;
    EXPECT_EQ(files::copyFile("A:\\BIG.BIN", "B:\\BIG.BIN", buffer, sizeof buffer), files::CopyResult::Failed);
    dos::resetHostIo();
    EXPECT_EQ(tree.read("b/big.bin"), "previous");
    expectNoTemporary("b");
}

namespace {

// The source grows while it is read: another process appends to it after the first read.
std::string g_growingPath;
ssize_t growingRead(int fd, void* data, size_t count) {
    const ssize_t n = ::read(fd, data, count);
    if (!g_growingPath.empty()) {
        const int out = ::open(g_growingPath.c_str(), O_WRONLY | O_APPEND);
        if (out >= 0 && ::write(out, "more", 4) == 4) g_growingPath.clear();
        if (out >= 0) ::close(out);
    }
    return n;
}

}  // namespace

// A copy a move deletes the source after must hold all of it; a plain copy holds the source as it was
// opened.
TEST_F(FileLayer, ACopyForAMoveFailsWhenItsSourceGrewWhileItWasRead) {
    for (const files::CopyFlush flush : {files::CopyFlush::Always, files::CopyFlush::WhenReplacing}) {
        const bool forMove = flush == files::CopyFlush::Always;
        SCOPED_TRACE(forMove ? "for a move" : "plain");
        tree.write("a/src.bin", "data");
        std::error_code ec;
        std::filesystem::remove(tree.path("b/DST.BIN"), ec);
        g_growingPath = tree.path("a/src.bin");
        dos::HostIo io = dos::realHostIo();
        io.read = &growingRead;
        io.copyRange = nullptr;  // through the buffer, where the hook sees the data
        dos::setHostIo(io);
        const files::CopyResult result = files::copyFile("A:\\SRC.BIN", "B:\\DST.BIN", buffer, sizeof buffer, flush);
        dos::resetHostIo();
        EXPECT_TRUE(g_growingPath.empty());
        EXPECT_EQ(result, forMove ? files::CopyResult::Failed : files::CopyResult::Done);
        if (forMove) EXPECT_FALSE(tree.exists("b/DST.BIN"));
        else EXPECT_EQ(tree.read("b/DST.BIN"), "data");
        expectNoTemporary("b");
        EXPECT_EQ(dos::openHandleCount(), 0);
    }
}

TEST_F(FileLayer, AFailedCopyRemovesItsTemporaryFileEvenWhenTheFirstUnlinkFails) {
    tree.write("a/src.bin", std::string(TwoBlocks, 's'));
    dos::HostIo io = dos::realHostIo();
    io.read = &failingRead;
    io.copyRange = nullptr;  // through the buffer, where the hook sees the data
    io.unlink = &flakyUnlink;
    dos::setHostIo(io);
    g_readsLeft = 1;
    g_unlinkFailures = 1;
    EXPECT_EQ(files::copyFile("A:\\SRC.BIN", "B:\\DST.BIN", buffer, sizeof buffer), files::CopyResult::Failed);
    dos::resetHostIo();
    expectNoTemporary("b");
}

// The data reaches the disk before it takes an existing file's place, and for every copy asked to
// flush always; a plain copy to a name still free skips the flush. A failing flush shows which ran.
TEST_F(FileLayer, CopyFlushesWhereAFileIsReplacedOrAFlushIsAsked) {
    struct Row { bool destinationExists; files::CopyFlush flush; files::CopyResult result; };
    for (const Row& r : {Row{false, files::CopyFlush::WhenReplacing, files::CopyResult::Done},
                         Row{true, files::CopyFlush::WhenReplacing, files::CopyResult::Failed},
                         Row{false, files::CopyFlush::Always, files::CopyResult::Failed},
                         Row{true, files::CopyFlush::Always, files::CopyResult::Failed}}) {
        tree.write("a/src.bin", std::string(40000, 'n'));
        if (r.destinationExists) tree.write("b/dst.bin", "previous");
        dos::HostIo io = dos::realHostIo();
        io.fsync = [](int) {
            errno = EIO;
            return -1;
        };
        dos::setHostIo(io);
        EXPECT_EQ(files::copyFile("A:\\SRC.BIN", "B:\\DST.BIN", buffer, sizeof buffer, r.flush), r.result)
            << r.destinationExists << " " << static_cast<int>(r.flush);
        dos::resetHostIo();
        if (r.result == files::CopyResult::Done) EXPECT_EQ(tree.read("b/DST.BIN"), std::string(40000, 'n'));
        else if (r.destinationExists) EXPECT_EQ(tree.read("b/dst.bin"), "previous");
        else EXPECT_FALSE(tree.exists("b/DST.BIN"));
        expectNoTemporary("b");
        (void)files::deleteFile("B:\\DST.BIN");
    }
}

// A directory the layer resolved before is not walked again while it holds; whatever changed it since, by
// the shell or outside it, a copy into it lands where its name leads now, or fails, never in the old place.
TEST_F(FileLayer, CopyIntoADirectoryChangedSinceItWasLastUsedGoesWhereItsNameLeadsNow) {
    struct Row {
        const char* what;
        void (*change)(testsupport::DosTree&);
        const char* landsIn;  // host directory of the new copy, empty when the copy must fail
        const char* notIn;    // host directory that must not get it
    };
    const Row rows[] = {
        {"replaced outside",
         [](testsupport::DosTree& t) {
             ASSERT_EQ(::rename(t.path("b/dir").c_str(), t.path("b/old").c_str()), 0);
             t.makeDir("b/dir");
         },
         "b/dir", "b/old"},
        {"removed outside",
         [](testsupport::DosTree& t) { ASSERT_EQ(::rename(t.path("b/dir").c_str(), t.path("b/old").c_str()), 0); },
         "", "b/old"},
        {"renamed by the shell", [](testsupport::DosTree&) { ASSERT_TRUE(files::renameFile("B:\\DIR", "B:\\NEW").ok()); },
         "", "b/NEW"},
        {"removed and made again by the shell",
         [](testsupport::DosTree& t) {
             ASSERT_TRUE(files::deleteFile("B:\\DIR\\X.TXT").ok());
             ASSERT_TRUE(files::removeDirectory("B:\\DIR").ok());
             ASSERT_TRUE(files::makeDirectory("B:\\DIR").ok());
             EXPECT_FALSE(t.exists("b/dir"));
         },
         "b/DIR", ""},
        {"its name now another directory's",
         [](testsupport::DosTree& t) {
             // Read afresh, the upper-case host name comes first and takes the plain name DIR.
             t.makeDir("b/DIR");
             dos::forgetAllNames();
         },
         "b/DIR", "b/dir"},
        {"its drive mapped elsewhere",
         [](testsupport::DosTree& t) {
             t.makeDir("c/dir");
             t.mapDrives("A=a;B=c");
         },
         "c/dir", "b/dir"},
    };
    tree.write("a/X.TXT", "x");
    tree.write("a/Y.TXT", "y");
    // Each change also within one step of work, where a directory looked at is not looked at again.
    for (const bool inOneStep : {false, true})
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.what) + (inOneStep ? ", in one step" : ""));
        std::error_code ec;
        std::filesystem::remove_all(tree.path("b"), ec);
        std::filesystem::remove_all(tree.path("c"), ec);
        tree.mapDrives("A=a;B=b;C=c");
        tree.makeDir("b/dir");
        files::Step step;
        if (!inOneStep) step.end();
        ASSERT_EQ(files::copyFile("A:\\X.TXT", "B:\\DIR\\X.TXT", buffer, sizeof buffer), files::CopyResult::Done);
        r.change(tree);
        const bool lands = r.landsIn[0] != '\0';
        EXPECT_EQ(files::copyFile("A:\\Y.TXT", "B:\\DIR\\Y.TXT", buffer, sizeof buffer),
                  lands ? files::CopyResult::Done : files::CopyResult::Failed);
        if (lands) {
            EXPECT_EQ(tree.read(std::string(r.landsIn) + "/Y.TXT"), "y");
        }
        if (r.notIn[0] != '\0') {
            EXPECT_FALSE(tree.exists(std::string(r.notIn) + "/Y.TXT"));
            expectNoTemporary(r.notIn);
        }
    }
}

namespace {

// Another process puts a new directory in the destination directory's place while the copy writes.
std::string g_swapDir;
ssize_t swapDirectoryOnWrite(int fd, const void* data, size_t count) {
    if (fd == g_tempFd && !g_swapDir.empty()) {
        if (::rename(g_swapDir.c_str(), (g_swapDir + "-old").c_str()) != 0 || ::mkdir(g_swapDir.c_str(), 0755) != 0)
            ADD_FAILURE() << "swap";
        g_swapDir.clear();
    }
    return ::write(fd, data, count);
}

}  // namespace

// A directory put in the destination directory's place while the copy writes. The named temporary file
// of a long copy is made, written and taken away in the old directory, so neither gets the copy; a short
// copy's file, which has no name until it is complete, takes its name where the name leads now. No
// "TMP*.$$$" stays in either.
TEST_F(FileLayer, ACopyWhoseDestinationDirectoryIsReplacedMeanwhileLeavesNoTemporary) {
    for (const bool longCopy : {true, false}) {
        SCOPED_TRACE(longCopy ? "long" : "short");
        std::error_code ec;
        std::filesystem::remove_all(tree.path("b"), ec);
        const std::string data = longCopy ? std::string(40000, 'd') : "data";
        tree.write("a/src.txt", data);
        tree.makeDir("b/dir");
        tree.write("b/dir/first.txt", "first");
        // The directory is remembered by an earlier copy into it, so the second one goes through it held open.
        ASSERT_EQ(files::copyFile("A:\\SRC.TXT", "B:\\DIR\\ONE.TXT", buffer, sizeof buffer), files::CopyResult::Done);
        g_swapDir = tree.path("b/dir");
        dos::HostIo io = dos::realHostIo();
        io.open = &trackingOpen;
        io.write = &swapDirectoryOnWrite;
        io.copyRange = nullptr;  // through the buffer, where the hook sees the data
        dos::setHostIo(io);
        const files::CopyResult result = files::copyFile("A:\\SRC.TXT", "B:\\DIR\\TWO.TXT", buffer, sizeof buffer);
        dos::resetHostIo();
        EXPECT_TRUE(g_swapDir.empty());
        EXPECT_EQ(tree.list("b/dir-old"), (std::vector<std::string>{"ONE.TXT", "first.txt"}));
        if (longCopy) {
            EXPECT_NE(result, files::CopyResult::Done);
            EXPECT_TRUE(tree.list("b/dir").empty());
        } else {
            EXPECT_EQ(result, files::CopyResult::Done);
            EXPECT_EQ(tree.list("b/dir"), (std::vector<std::string>{"TWO.TXT"}));
            EXPECT_EQ(tree.read("b/dir/TWO.TXT"), data);
        }
        EXPECT_EQ(dos::openHandleCount(), 0);
    }
}

namespace {

// Another process takes the destination's name just before the copy does, and the flushes are counted.
std::string g_takenPath;
int g_fsyncs = 0;
bool g_fsyncFails = false;
void takeTheName() {
    if (g_takenPath.empty()) return;
    int fd = ::open(g_takenPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (::write(fd, "theirs", 6) != 6) ADD_FAILURE() << "write";
        ::close(fd);
    }
    g_takenPath.clear();
}
int renameAfterTheNameIsTaken(int fromDir, const char* from, int toDir, const char* to) {
    takeTheName();
    return dos::realHostIo().renameNoReplace(fromDir, from, toDir, to);
}
int linkAfterTheNameIsTaken(int fd, int toDir, const char* to) {
    takeTheName();
    return dos::realHostIo().linkUnnamed(fd, toDir, to);
}
int countedFsync(int fd) {
    ++g_fsyncs;
    if (g_fsyncFails) {
        errno = EIO;
        return -1;
    }
    return dos::realHostIo().fsync(fd);
}

}  // namespace

// A plain copy to a free name skips the flush; when the name is taken meanwhile, the copy replaces that
// file only with data on the disk, or fails and leaves it as it is.
TEST_F(FileLayer, ANameTakenDuringACopyIsReplacedOnlyByDataOnTheDisk) {
    for (bool fsyncFails : {false, true}) {
        SCOPED_TRACE(fsyncFails);
        tree.write("a/src.txt", "ours");
        g_takenPath = tree.path("b/DST.TXT");
        g_fsyncs = 0;
        g_fsyncFails = fsyncFails;
        dos::HostIo io = dos::realHostIo();
        io.renameNoReplace = &renameAfterTheNameIsTaken;
        io.linkUnnamed = &linkAfterTheNameIsTaken;
        io.fsync = &countedFsync;
        dos::setHostIo(io);
        EXPECT_EQ(files::copyFile("A:\\SRC.TXT", "B:\\DST.TXT", buffer, sizeof buffer, files::CopyFlush::WhenReplacing),
                  fsyncFails ? files::CopyResult::Failed : files::CopyResult::Done);
        dos::resetHostIo();
        EXPECT_EQ(g_fsyncs, 1);
        EXPECT_EQ(tree.read("b/DST.TXT"), fsyncFails ? "theirs" : "ours");
        expectNoTemporary("b");
        EXPECT_EQ(dos::openHandleCount(), 0);
        ::unlink(tree.path("b/DST.TXT").c_str());
    }
}

namespace {

// A host without files that have no name, or without a way to name one: the copy makes a named
// temporary file instead.
bool g_sawTemporaryName = false;
int refuseUnnamedOpen(int dir, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (std::strstr(path, ".$$$")) g_sawTemporaryName = true;
    return ::openat(dir, path, flags, mode);
}
int notingOpen(int dir, const char* path, int flags, mode_t mode) {
    if (std::strstr(path, ".$$$")) g_sawTemporaryName = true;
    return ::openat(dir, path, flags, mode);
}
int noWayToLink(int, int, const char*) {
    errno = ENOENT;
    return -1;
}

}  // namespace

// A short copy to a free name makes its file without a name and shows no "TMP*.$$$" at any time; where
// the host cannot make or name such a file, the copy still succeeds through a named temporary file.
TEST_F(FileLayer, AShortCopyNeedsNoTemporaryNameButWorksWhereTheHostHasNoUnnamedFiles) {
    struct Row {
        const char* what;
        bool refuseOpen;
        bool refuseLink;
        bool named;
    };
    const Row rows[] = {
        {"unnamed", false, false, false},
        {"file system without unnamed files", true, false, true},
        {"no way to name one", false, true, true},
    };
    tree.write("a/src.txt", "some data");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ::unlink(tree.path("b/src.txt").c_str());
        g_sawTemporaryName = false;
        dos::HostIo io = dos::realHostIo();
        io.open = r.refuseOpen ? &refuseUnnamedOpen : &notingOpen;
        if (r.refuseLink) io.linkUnnamed = &noWayToLink;
        dos::setHostIo(io);
        EXPECT_EQ(files::copyFile("A:\\SRC.TXT", "B:\\SRC.TXT", buffer, sizeof buffer), files::CopyResult::Done);
        dos::resetHostIo();
        EXPECT_EQ(g_sawTemporaryName, r.named);
        EXPECT_EQ(tree.list("b"), std::vector<std::string>{"src.txt"});
        EXPECT_EQ(tree.read("b/src.txt"), "some data");
        EXPECT_EQ(dos::openHandleCount(), 0);
    }
}

namespace {

// The host's own copy between two files, failing or refusing as it may.
int g_copyRangeError = 0;  // errno of the first call; 0: it ends too early instead
ssize_t faultyCopyRange(int, int, size_t) {
    if (g_copyRangeError == 0) return 0;
    errno = g_copyRangeError;
    return -1;
}

}  // namespace

// A long copy goes inside the host where it can; a failure there or an early end leaves the destination
// as it was and no temporary file, and a host that cannot copy between the two files gets the buffer.
TEST_F(FileLayer, ALongCopyInsideTheHostFailsCleanlyOrFallsBackToTheBuffer) {
    struct Row {
        const char* what;
        int error;
        files::CopyResult result;
    };
    const Row rows[] = {
        {"disk full", ENOSPC, files::CopyResult::Failed},
        {"I/O error", EIO, files::CopyResult::Failed},
        {"early end", 0, files::CopyResult::Failed},
        {"not between these two files", EXDEV, files::CopyResult::Done},
    };
    const std::string data(40000, 'd');
    tree.write("a/big.bin", data);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tree.write("b/big.bin", "previous");
        g_copyRangeError = r.error;
        dos::HostIo io = dos::realHostIo();
        io.copyRange = &faultyCopyRange;
        dos::setHostIo(io);
        EXPECT_EQ(files::copyFile("A:\\BIG.BIN", "B:\\BIG.BIN", buffer, sizeof buffer), r.result);
        dos::resetHostIo();
        EXPECT_EQ(tree.read("b/big.bin"), r.result == files::CopyResult::Done ? data : "previous");
        expectNoTemporary("b");
        EXPECT_EQ(dos::openHandleCount(), 0);
    }
    // And the real one copies a file of several blocks whole, every byte in its place.
    std::string large(2'500'000, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 3);
    tree.write("a/large.bin", large);
    ASSERT_EQ(files::copyFile("A:\\LARGE.BIN", "B:\\LARGE.BIN", buffer, sizeof buffer), files::CopyResult::Done);
    EXPECT_TRUE(tree.read("b/large.bin") == large);
}

namespace {
int g_ended = 0;
void noteEnd(int signalNumber) { g_ended = signalNumber; }
}  // namespace

// A signal that ends the shell reads as ESC to the poll of a long operation, which does not end the shell
// itself and leaves a waiting key where it is; the next poll of the machine outside it acts on the signal.
TEST(PollKey, ASignalReadsAsEscapeAndIsActedOnAfterwards) {
    const testsupport::ChildResult r = testsupport::runInChild(
        [] {
            host::installEndSignals(noteEnd);
            kbd::reset();
            kbd::hostPush(makeKey(ScanA, 'a'));
            std::raise(SIGTERM);
            const KeyWord polled = files::pollKey();
            if (scanOf(polled) != ScanEsc || g_ended != 0) return 10;
            if (kbd::readKey(kbd::ReadMode::Peek) != makeKey(ScanA, 'a')) return 11;
            host::poll();
            if (g_ended != SIGTERM) return 12;
            host::resetEndSignals();
            return 0;
        },
        "", 20);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.code, 0);
}

namespace {

// The destination's directory is renamed away by another program while the copy writes its data.
std::string g_renameFrom, g_renameTo;
ssize_t renameAwayOnWrite(int fd, const void* data, size_t count) {
    if (fd == g_tempFd && !g_renameFrom.empty()) {
        ::rename(g_renameFrom.c_str(), g_renameTo.c_str());
        g_renameFrom.clear();
    }
    return ::write(fd, data, count);
}

bool holdsTemporary(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("TMP", 0) == 0 && name.find(".$$$") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// The temporary file is made, named and removed through the directory it was made in, so a directory
// renamed away meanwhile keeps no "TMP*.$$$": in a directory seen for the first time and in a drive's root.
TEST_F(FileLayer, ADestinationDirectoryRenamedAwayKeepsNoTemporary) {
    struct Case {
        const char* dir;  // the destination directory, below the tree
        const char* destination;
        const char* drives;
    };
    for (const Case& c : {Case{"b/fresh", "B:\\FRESH\\TWO.TXT", "A=a;B=b"}, Case{"b/root", "C:\\TWO.TXT", "A=a;C=b/root"}}) {
        SCOPED_TRACE(c.destination);
        tree.mapDrives(c.drives);
        tree.write("a/src.txt", std::string(40000, 'd'));
        tree.makeDir(c.dir);
        g_renameFrom = tree.path(c.dir);
        g_renameTo = tree.path(std::string(c.dir) + "-moved");
        dos::HostIo io = dos::realHostIo();
        io.open = &trackingOpen;
        io.write = &renameAwayOnWrite;
        io.copyRange = nullptr;
        dos::setHostIo(io);
        const files::CopyResult result = files::copyFile("A:\\SRC.TXT", c.destination, buffer, sizeof buffer);
        dos::resetHostIo();
        EXPECT_TRUE(g_renameFrom.empty());
        EXPECT_FALSE(holdsTemporary(g_renameTo));
        // Either the copy is complete where the directory went, or there is nothing.
        const std::vector<std::string> left = tree.list(std::string(c.dir) + "-moved");
        if (result == files::CopyResult::Done) {
            EXPECT_EQ(tree.read(std::string(c.dir) + "-moved/TWO.TXT"), std::string(40000, 'd'));
        } else {
            EXPECT_TRUE(left.empty());
        }
        EXPECT_EQ(dos::openHandleCount(), 0);
    }
}

TEST_F(FileLayer, ACopyKeepsTheHolesOfASparseFile) {
    // 5 GiB with a little data at 1 GiB and at the very end: the copy takes the blocks of that data only.
    const std::string source = tree.path("a/sparse.img");
    int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const int64_t size = 5LL << 30;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::pwrite(fd, "middle", 6, 1LL << 30), 6);
    ASSERT_EQ(::pwrite(fd, "end", 3, size - 3), 3);
    ::close(fd);
    struct stat st;
    ASSERT_EQ(::stat(source.c_str(), &st), 0);
    if (static_cast<int64_t>(st.st_blocks) * 512 >= size) GTEST_SKIP() << "no holes on this file system";
    ASSERT_EQ(files::copyFile("A:\\SPARSE.IMG", "B:\\SPARSE.IMG", buffer, sizeof buffer), files::CopyResult::Done);
    const std::string copy = tree.path("b/sparse.img");
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    EXPECT_LT(static_cast<int64_t>(st.st_blocks) * 512, 64LL << 20);
    char got[8] = {};
    fd = ::open(copy.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pread(fd, got, 6, 1LL << 30), 6);
    EXPECT_STREQ(got, "middle");
    EXPECT_EQ(::pread(fd, got, 3, size - 3), 3);
    EXPECT_EQ(std::string(got, 3), "end");
    EXPECT_EQ(::pread(fd, got, 4, 4096), 4);
    EXPECT_EQ(std::string(got, 4), std::string(4, '\0'));
    ::close(fd);
    // A file that only ends in a hole keeps its size.
    fd = ::open(source.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(::ftruncate(fd, 100000000), 0);
    ::close(fd);
    ASSERT_EQ(files::copyFile("A:\\SPARSE.IMG", "B:\\TAIL.IMG", buffer, sizeof buffer), files::CopyResult::Done);
    EXPECT_EQ(std::filesystem::file_size(tree.path("b/TAIL.IMG")), 100000000u);
    EXPECT_EQ(tree.read("b/TAIL.IMG").substr(0, 4), "head");
}

// A copy acts on the file the viewer listed: when the name now reaches another file, nothing is written.
// With the source's own host name, the destination is that host name, whatever aliases meet there.
TEST_F(FileLayer, ACopyChecksItsListedSourceAndCanKeepItsHostName) {
    tree.write("a/My Report 2024.docx", "report");
    dos::FindData f;
    ASSERT_TRUE(files::findFirst("A:\\MYREPO~1.DOC", dos::AttrAll, &f).ok());
    const dos::HostId listed = f.host;
    EXPECT_TRUE(listed.known());
    EXPECT_TRUE(files::stillListed("A:\\MYREPO~1.DOC", listed));
    tree.write("b/My Report 2019.docx", "older");  // shows as MYREPO~1.DOC on B: too
    files::CopyAs as;
    as.listed = &listed;
    as.sourceHostName = true;
    ASSERT_EQ(files::copyFile("A:\\MYREPO~1.DOC", "B:\\MYREPO~1.DOC", buffer, sizeof buffer, files::CopyFlush::Always,
                              files::CopyOnto::NeverItself, as),
              files::CopyResult::Done);
    EXPECT_EQ(tree.read("b/My Report 2024.docx"), "report");
    EXPECT_EQ(tree.read("b/My Report 2019.docx"), "older");
    // The listed file replaced by another of the same name: refused, nothing written.
    ::unlink(tree.path("a/My Report 2024.docx").c_str());
    tree.write("a/My Report 2024.docx", "another");
    EXPECT_FALSE(files::stillListed("A:\\MYREPO~1.DOC", listed));
    EXPECT_EQ(files::copyFile("A:\\MYREPO~1.DOC", "B:\\MYREPO~1.DOC", buffer, sizeof buffer, files::CopyFlush::Always,
                              files::CopyOnto::NeverItself, as),
              files::CopyResult::NotListed);
    EXPECT_EQ(tree.read("b/My Report 2024.docx"), "report");
    // A directory keeps its host name as well.
    tree.makeDir("a/Holiday Photos");
    char made[files::PathBytes];
    ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
    ASSERT_TRUE(files::makeDirectoryLike("HOLIDA~1", "B:\\", made, sizeof made).ok());
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("b/Holiday Photos")));
    EXPECT_STREQ(made, "B:\\HOLIDA~1");
    ASSERT_TRUE(files::makeDirectoryLike("HOLIDA~1", "B:\\", made, sizeof made).ok());  // found, not made again
    EXPECT_EQ(tree.list("b").size(), 3u);
}
