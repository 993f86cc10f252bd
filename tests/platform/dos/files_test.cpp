// DOS file calls over host files: open modes and case-insensitive names, read-only files, rename, directories, share
// locks, long paths, host faults, stamps, text forms and attributes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/attr.h"
#include "platform/dos/dirs.h"
#include "platform/dos/error.h"
#include "platform/dos/files.h"
#include "platform/dos/hostio.h"
#include "platform/dos/path.h"
#include "platform/machine/host.h"
#include "support/child.h"
#include "support/dostree.h"

using namespace kob;

namespace {

class DosFiles : public ::testing::Test {
protected:
    void SetUp() override { tree.mapDrives("A=a;B=b"); }
    testsupport::DosTree tree;
};

bool xattrsWork(const std::string& path) {
    return ::setxattr(path.c_str(), "user.kobprobe", "1", 1, 0) == 0 &&
           ::removexattr(path.c_str(), "user.kobprobe") == 0;
}

}  // namespace

TEST_F(DosFiles, OpenModesReadWriteAndCaseInsensitiveNames) {
    tree.write("a/notes.txt", "hello world");
    int h = dos::openFile("A:\\NOTES.TXT", dos::OpenMode::Read).valueOr(-1);  // host name is lower case
    ASSERT_GE(h, dos::FirstHandle);
    char buffer[32] = {};
    EXPECT_EQ(dos::readFile(h, buffer, sizeof buffer).valueOr(-1), 11);
    EXPECT_STREQ(buffer, "hello world");
    EXPECT_EQ(dos::readFile(h, buffer, sizeof buffer).valueOr(-1), 0);
    EXPECT_TRUE(dos::writeFile(h, "x", 1).failed());  // opened for reading
    EXPECT_TRUE(dos::closeFile(h).ok());
    EXPECT_TRUE(dos::closeFile(h).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::InvalidHandle);

    h = dos::openFile("a:notes.txt", dos::OpenMode::Write).valueOr(-1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos::writeFile(h, "HELLO", 5).valueOr(-1), 5);
    EXPECT_EQ(dos::writeFile(h, nullptr, 0).valueOr(-1), 0);  // a count of 0 cuts the file here
    EXPECT_TRUE(dos::closeFile(h).ok());
    EXPECT_EQ(tree.read("a/notes.txt"), "HELLO");

    EXPECT_TRUE(dos::openFile("A:\\MISSING.TXT", dos::OpenMode::Read).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::FileNotFound);
    EXPECT_TRUE(dos::openFile("A:\\NODIR\\X.TXT", dos::OpenMode::Read).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::PathNotFound);

    h = dos::createFile("A:\\new.dat").valueOr(-1);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(dos::closeFile(h).ok());
    EXPECT_TRUE(tree.exists("a/NEW.DAT"));
    EXPECT_TRUE(dos::createNewFile("A:\\NEW.DAT").failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::FileExists);
    EXPECT_TRUE(dos::createFile("A:\\TOOLONGNAME.TXT").failed());  // never cut into another name
    EXPECT_FALSE(tree.exists("a/TOOLONGN.TXT"));
    EXPECT_EQ(dos::openHandleCount(), 0);
}

// A failed call's answer carries the DOS error, the same one lastError() gives; a call that succeeds
// carries none, and a Result its value.
TEST_F(DosFiles, EachAnswerCarriesTheErrorOfItsFailure) {
    tree.write("a/keep.txt", "k");
    tree.write("a/plain.txt", "p");
    tree.makeDir("a/dir");
    ASSERT_EQ(::chmod(tree.path("a/keep.txt").c_str(), 0444), 0);
    struct Case {
        const char* name;
        dos::Status (*call)();
        dos::DosError error;  // None: succeeds
    };
    const Case cases[] = {
        {"open a missing file", [] { return dos::openFile("A:\\MISSING.TXT", dos::OpenMode::Read).status(); },
         dos::DosError::FileNotFound},
        {"open in a missing directory", [] { return dos::openFile("A:\\NODIR\\X.TXT", dos::OpenMode::Read).status(); },
         dos::DosError::PathNotFound},
        {"create over a taken name", [] { return dos::createNewFile("A:\\PLAIN.TXT").status(); },
         dos::DosError::FileExists},
        {"delete a read-only file", [] { return dos::deleteFile("A:\\KEEP.TXT"); }, dos::DosError::AccessDenied},
        {"rename to another drive", [] { return dos::renameFile("A:\\PLAIN.TXT", "B:\\PLAIN.TXT"); },
         dos::DosError::NotSameDevice},
        {"make a directory that is there", [] { return dos::makeDirectory("A:\\DIR"); }, dos::DosError::AccessDenied},
        {"enter a missing directory", [] { return dos::enterDirectory("A:\\NODIR"); }, dos::DosError::PathNotFound},
        {"close a handle never opened", [] { return dos::closeFile(dos::FirstHandle + 3); },
         dos::DosError::InvalidHandle},
        {"find nothing", [] {
             dos::FindData data;
             return dos::findFirst("A:\\*.XYZ", dos::AttrAll, &data);
         }, dos::DosError::FileNotFound},
        {"find past the last entry", [] {
             dos::FindData data;
             if (dos::findFirst("A:\\PLAIN.TXT", 0, &data).failed()) return dos::Status{};
             return dos::findNext(&data);
         }, dos::DosError::NoMoreFiles},
        {"get the attributes of a file", [] {
             uint8_t attributes = 0;
             return dos::getAttributes("A:\\PLAIN.TXT", &attributes);
         }, dos::DosError::None},
        {"enter a directory", [] { return dos::enterDirectory("A:\\DIR"); }, dos::DosError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dos::setLastError(dos::DosError::None);
        const dos::Status answer = c.call();
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(answer.ok(), c.error == dos::DosError::None);
        if (answer.failed()) {
            EXPECT_EQ(dos::lastError(), c.error);
        }
    }
    const dos::Result<int> opened = dos::openFile("A:\\PLAIN.TXT", dos::OpenMode::Read);
    ASSERT_TRUE(opened.ok());
    EXPECT_GE(opened.value(), dos::FirstHandle);
    EXPECT_TRUE(dos::closeFile(opened.value()).ok());
    // A failure made from a status that holds no error still fails.
    EXPECT_EQ(dos::Result<int>(dos::Status{}).error(), dos::DosError::GeneralFailure);
}

TEST_F(DosFiles, ReadOnlyFilesAreNotWrittenReplacedOrDeleted) {
    tree.write("a/keep.txt", "keep");
    ::chmod(tree.path("a/keep.txt").c_str(), 0444);
    uint8_t attributes = 0;
    ASSERT_TRUE(dos::getAttributes("A:\\KEEP.TXT", &attributes).ok());
    EXPECT_TRUE(attributes & dos::AttrReadOnly);
    EXPECT_TRUE(dos::openFile("A:\\KEEP.TXT", dos::OpenMode::Write).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::AccessDenied);
    EXPECT_TRUE(dos::createFile("A:\\KEEP.TXT").failed());
    EXPECT_TRUE(dos::deleteFile("A:\\KEEP.TXT").failed());
    tree.write("a/other.txt", "other");
    EXPECT_TRUE(dos::replaceFile("A:\\OTHER.TXT", "A:\\KEEP.TXT").failed());
    EXPECT_EQ(tree.read("a/keep.txt"), "keep");
    EXPECT_TRUE(dos::setAttributes("A:\\KEEP.TXT", 0).ok());
    EXPECT_TRUE(dos::deleteFile("A:\\KEEP.TXT").ok());
    EXPECT_FALSE(tree.exists("a/keep.txt"));
}

// A delete by name never follows a link: the link goes (or stays, as the DOS rules for what it reaches
// say), never what it points to.
TEST_F(DosFiles, DeletingALinkRemovesTheLinkAndNeverItsTarget) {
    tree.makeDir("outside/dir");
    tree.write("outside/FILE.TXT", "file");
    tree.write("outside/RO.TXT", "read-only");
    ::chmod(tree.path("outside/RO.TXT").c_str(), 0444);
    struct Case {
        const char* link;
        const char* target;
        bool deleted;
    } const cases[] = {
        {"TOFILE", "outside/FILE.TXT", true},
        {"NOWHERE", "outside/missing", true},
        {"TORO", "outside/RO.TXT", false},   // reaches a read-only file
        {"TODIR", "outside/dir", false},     // reaches a directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(::symlink(tree.path(c.target).c_str(), tree.path(std::string("a/") + c.link).c_str()), 0);
        EXPECT_EQ(dos::deleteFile(std::string("A:\\") + c.link).ok(), c.deleted);
        EXPECT_EQ(tree.exists(std::string("a/") + c.link), !c.deleted);  // the link itself
    }
    EXPECT_EQ(tree.read("outside/FILE.TXT"), "file");
    EXPECT_EQ(tree.read("outside/RO.TXT"), "read-only");
    EXPECT_TRUE(tree.exists("outside/dir"));
    EXPECT_EQ(tree.list("a").size(), 2u);  // the two refused links
    ::chmod(tree.path("outside/RO.TXT").c_str(), 0644);
}

// A directory's DOS names in the order of their host inode numbers, every entry once: files, directories,
// and names that are aliases of their host names.
TEST_F(DosFiles, NamesByInodeGivesEveryEntryInTheOrderOfItsInode) {
    tree.makeDir("a/dir/sub");
    tree.write("a/dir/zeta.txt", "z");
    tree.write("a/dir/ALPHA.TXT", "a");
    tree.write("a/dir/a long name.text", "l");
    std::vector<std::pair<ino_t, std::string>> byInode;
    for (const char* host : {"sub", "zeta.txt", "ALPHA.TXT", "a long name.text"}) {
        struct stat st;
        ASSERT_EQ(::stat(tree.path(std::string("a/dir/") + host).c_str(), &st), 0);
        byInode.emplace_back(st.st_ino, host);
    }
    std::sort(byInode.begin(), byInode.end());
    const std::vector<std::string> names = dos::namesByInode("A:\\DIR");
    ASSERT_EQ(names.size(), byInode.size());
    for (size_t i = 0; i < names.size(); ++i)  // each DOS name leads to the host entry of its place
        EXPECT_EQ(dos::hostNameOf("A:\\DIR\\" + names[i]), byInode[i].second) << names[i];
    EXPECT_TRUE(dos::namesByInode("A:\\MISSING").empty());
    EXPECT_TRUE(dos::namesByInode("A:\\DIR\\ALPHA.TXT").empty());  // not a directory
}

TEST_F(DosFiles, RenameNeverReplaces) {
    tree.write("a/one.txt", "1");
    tree.write("a/two.txt", "2");
    tree.makeDir("a/sub");
    EXPECT_TRUE(dos::renameFile("A:\\ONE.TXT", "A:\\TWO.TXT").failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::AccessDenied);
    EXPECT_EQ(tree.read("a/two.txt"), "2");
    EXPECT_TRUE(dos::renameFile("A:\\ONE.TXT", "A:\\SUB\\THREE.TXT").ok());  // files may move
    EXPECT_EQ(tree.read("a/sub/THREE.TXT"), "1");
    EXPECT_TRUE(dos::renameFile("A:\\SUB", "A:\\SUB2").ok());                 // directories only in place
    tree.makeDir("a/other");
    EXPECT_TRUE(dos::renameFile("A:\\SUB2", "A:\\OTHER\\SUB").failed());
    EXPECT_TRUE(dos::renameFile("A:\\TWO.TXT", "B:\\TWO.TXT").failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::NotSameDevice);
}

TEST_F(DosFiles, DirectoriesAreMadeOneLevelAndRemovedOnlyEmpty) {
    EXPECT_TRUE(dos::makeDirectory("A:\\NEW").ok());
    EXPECT_TRUE(dos::makeDirectory("A:\\NEW").failed());
    EXPECT_TRUE(dos::makeDirectory("A:\\X\\Y").failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::PathNotFound);
    tree.write("a/NEW/f", "");
    EXPECT_TRUE(dos::removeDirectory("A:\\NEW").failed());
    EXPECT_TRUE(tree.exists("a/NEW/f"));
    ::unlink(tree.path("a/NEW/f").c_str());
    ASSERT_TRUE(dos::enterDirectory("A:\\NEW").ok());
    EXPECT_TRUE(dos::removeDirectory("A:\\NEW").failed());  // the current directory stays
    EXPECT_EQ(dos::lastError(), dos::DosError::RemoveCurrentDirectory);
    ASSERT_TRUE(dos::enterDirectory("\\").ok());
    EXPECT_TRUE(dos::removeDirectory("A:\\NEW").ok());
    EXPECT_TRUE(dos::deleteFile("A:\\").failed());
}

TEST_F(DosFiles, ReadExclusiveRefusesOtherOpeners) {
    tree.write("a/lock.txt", "x");
    int first = dos::openFile("A:\\LOCK.TXT", dos::OpenMode::ReadExclusive).valueOr(-1);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(dos::openFile("A:\\LOCK.TXT", dos::OpenMode::Read).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::SharingViolation);
    // Making the file again is refused too, and before its content is touched.
    EXPECT_TRUE(dos::createFile("A:\\LOCK.TXT").failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::SharingViolation);
    EXPECT_EQ(tree.read("a/lock.txt"), "x");
    (void)dos::closeFile(first);
    int second = dos::openFile("A:\\LOCK.TXT", dos::OpenMode::Read).valueOr(-1);
    EXPECT_GE(second, 0);
    (void)dos::closeFile(second);
}

TEST_F(DosFiles, PathsLongerThanDosAllowsFailCleanly) {
    // A:\ + 8 levels of 8.3 names = 3 + 8 * 13 - 1 bytes, over 79.
    std::string path = "A:";
    for (int i = 0; i < 8; ++i) path += "\\DIRNAME" + std::to_string(i) + ".EXT";
    EXPECT_TRUE(dos::createFile(path).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::PathNotFound);
}

namespace {

int g_interrupts;
ssize_t choppyWrite(int fd, const void* buffer, size_t count) {
    // EINTR first, then at most 3 bytes per call: the caller must loop.
    if (g_interrupts-- > 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, buffer, count < 3 ? count : 3);
}
ssize_t fullDiskWrite(int fd, const void* buffer, size_t count) {
    errno = ENOSPC;
    return -1;
}
ssize_t faultyRead(int, void*, size_t) {
    errno = EIO;
    return -1;
}
int readOnlyFs(int, const char*, int flags, mode_t) {
    errno = EROFS;
    return -1;
}

}  // namespace

TEST_F(DosFiles, HostFaultsBecomeDosResults) {
    tree.write("a/data.bin", "0123456789");
    dos::HostIo io = dos::realHostIo();
    io.write = &choppyWrite;
    g_interrupts = 2;
    dos::setHostIo(io);
    int h = dos::createFile("A:\\OUT.BIN").valueOr(-1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos::writeFile(h, "abcdefghij", 10).valueOr(-1), 10);
    (void)dos::closeFile(h);
    EXPECT_EQ(tree.read("a/OUT.BIN"), "abcdefghij");

    io.write = &fullDiskWrite;  // disk full: a short count, no critical error
    dos::setHostIo(io);
    dos::clearCriticalFlag();
    h = dos::openFile("A:\\OUT.BIN", dos::OpenMode::Write).valueOr(-1);
    EXPECT_EQ(dos::writeFile(h, "x", 1).valueOr(-1), 0);
    EXPECT_FALSE(dos::criticalFlag());
    (void)dos::closeFile(h);

    io = dos::realHostIo();
    io.read = &faultyRead;  // an I/O error is a read fault on the drive
    dos::setHostIo(io);
    h = dos::openFile("A:\\DATA.BIN", dos::OpenMode::Read).valueOr(-1);
    char buffer[16];
    EXPECT_TRUE(dos::readFile(h, buffer, sizeof buffer).failed());
    EXPECT_TRUE(dos::criticalFlag());
    EXPECT_EQ(dos::criticalRecord().errorCode, static_cast<uint16_t>(dos::CriticalCode::ReadFault));
    (void)dos::closeFile(h);

    io = dos::realHostIo();
    io.open = &readOnlyFs;  // a read-only file system is a write-protected disk
    dos::setHostIo(io);
    dos::clearCriticalFlag();
    EXPECT_TRUE(dos::createFile("B:\\NEW.TXT").failed());
    EXPECT_TRUE(dos::criticalFlag());
    EXPECT_EQ(dos::criticalRecord().errorCode, static_cast<uint16_t>(dos::CriticalCode::WriteProtected));
    EXPECT_EQ(dos::criticalRecord().errorInfo, 1);
    dos::resetHostIo();
    dos::clearCriticalFlag();
}

TEST_F(DosFiles, StampsByHandle) {
    tree.write("a/t.txt", "t");
    int h = dos::openFile("A:\\T.TXT", dos::OpenMode::Read).valueOr(-1);
    ASSERT_GE(h, 0);
    dos::DosStamp set{dos::packDate(1995, 11, 23), dos::packTime(10, 20, 30)};
    EXPECT_TRUE(dos::setFileStamp(h, set).ok());
    dos::DosStamp got{};
    EXPECT_TRUE(dos::getFileStamp(h, &got).ok());
    EXPECT_EQ(got.date, set.date);
    EXPECT_EQ(got.time, set.time);
    EXPECT_TRUE(dos::setFileStamp(h, {dos::packDate(1995, 2, 30), 0}).failed());
    (void)dos::closeFile(h);
}

TEST(DosAttrib, SambaTextAndBinaryForms) {
    uint32_t a = 0;
    const unsigned char text[] = "0x22";
    ASSERT_TRUE(dos::parseDosAttrib(text, sizeof text, &a));
    EXPECT_EQ(a, 0x22u);
    // Newer Samba: the text, its NUL, then the binary record; the text counts.
    const unsigned char both[] = {'0', 'x', '2', 0, 4, 0, 4, 0, 1, 0, 0, 0, 0x26, 0, 0, 0};
    ASSERT_TRUE(dos::parseDosAttrib(both, sizeof both, &a));
    EXPECT_EQ(a, 0x2u);
    const unsigned char v1[] = {1, 0, 1, 0, 0x06, 0, 0, 0};
    ASSERT_TRUE(dos::parseDosAttrib(v1, sizeof v1, &a));
    EXPECT_EQ(a, 0x06u);
    const unsigned char v3[] = {3, 0, 3, 0, 1, 0, 0, 0, 0x21, 0, 0, 0};
    ASSERT_TRUE(dos::parseDosAttrib(v3, sizeof v3, &a));
    EXPECT_EQ(a, 0x21u);
    const unsigned char junk[] = {9, 9};
    EXPECT_FALSE(dos::parseDosAttrib(junk, sizeof junk, &a));
}

TEST_F(DosFiles, AttributesWithAndWithoutTheExtendedAttribute) {
    tree.write("a/.hidden", "");
    tree.write("a/plain.txt", "");
    tree.makeDir("a/dir");
    uint8_t a = 0;
    ASSERT_TRUE(dos::getAttributes("A:\\HIDDEN~1", &a).ok());
    EXPECT_EQ(a, dos::AttrHidden | dos::AttrArchive);
    ASSERT_TRUE(dos::getAttributes("A:\\PLAIN.TXT", &a).ok());
    EXPECT_EQ(a, dos::AttrArchive);
    ASSERT_TRUE(dos::getAttributes("A:\\DIR", &a).ok());
    EXPECT_EQ(a, dos::AttrDirectory);
    if (!xattrsWork(tree.path("a/plain.txt"))) GTEST_SKIP() << "no user extended attributes here";
    ASSERT_TRUE(dos::setAttributes("A:\\PLAIN.TXT", dos::AttrHidden | dos::AttrSystem | dos::AttrReadOnly).ok());
    ASSERT_TRUE(dos::getAttributes("A:\\PLAIN.TXT", &a).ok());
    EXPECT_EQ(a, dos::AttrHidden | dos::AttrSystem | dos::AttrReadOnly);
    char stored[16] = {};
    ASSERT_GT(::getxattr(tree.path("a/plain.txt").c_str(), "user.DOSATTRIB", stored, sizeof stored), 0);
    EXPECT_STREQ(stored, "0x7");
    // Made again, a file has no special attributes.
    ASSERT_TRUE(dos::setAttributes("A:\\PLAIN.TXT", dos::AttrHidden).ok());
    int h = dos::createFile("A:\\PLAIN.TXT").valueOr(-1);
    ASSERT_GE(h, 0);
    (void)dos::closeFile(h);
    ASSERT_TRUE(dos::getAttributes("A:\\PLAIN.TXT", &a).ok());
    EXPECT_EQ(a, dos::AttrArchive);
    ASSERT_TRUE(dos::setAttributes("A:\\PLAIN.TXT", dos::AttrHidden | dos::AttrSystem | dos::AttrReadOnly).ok());
    // Changing a read-only file's attributes works too.
    ASSERT_TRUE(dos::setAttributes("A:\\PLAIN.TXT", dos::AttrArchive).ok());
    ASSERT_TRUE(dos::getAttributes("A:\\PLAIN.TXT", &a).ok());
    EXPECT_EQ(a, dos::AttrArchive);
}

TEST_F(DosFiles, ADoubleByteCharacterEndingIn5CIsNoSeparator) {
    // 表 is 0x95 0x5C in Shift-JIS: its second byte is "\".
    tree.makeDir("a/表");
    tree.write("a/表/a.txt", "omote");
    const std::string dir = "A:\\\x95\x5C";
    int h = dos::openFile(dir + "\\A.TXT", dos::OpenMode::Read).valueOr(-1);
    ASSERT_GE(h, 0);
    (void)dos::closeFile(h);
    ASSERT_TRUE(dos::enterDirectory(dir + "\\").ok());
    char buffer[64];
    ASSERT_TRUE(dos::getCurrentDirectory(1, buffer, sizeof buffer).ok());
    EXPECT_STREQ(buffer, "\x95\x5C");
    EXPECT_TRUE(dos::makeDirectory("\x95\x5C\\SUB").failed());  // relative to A:\表: "表\SUB" is not there
    EXPECT_TRUE(dos::makeDirectory("SUB").ok());
    EXPECT_TRUE(tree.exists("a/表/SUB"));
}

namespace {
// The name turns into a named pipe between the look and the open, as another process could make it.
int swapToPipeThenOpen(int dir, const char* path, int flags, mode_t mode) {
    ::unlinkat(dir, path, 0);
    ::mkfifoat(dir, path, 0644);
    return ::openat(dir, path, flags, mode);
}
}  // namespace

TEST_F(DosFiles, AFileThatBecameAPipeIsRefusedWithoutWaiting) {
    tree.write("a/data.bin", "0123456789");
    const auto result = testsupport::runInChild(
        [&] {
            dos::HostIo io = dos::realHostIo();
            io.open = &swapToPipeThenOpen;
            dos::setHostIo(io);
            const int h = dos::openFile("A:\\DATA.BIN", dos::OpenMode::Read).valueOr(-1);
            dos::resetHostIo();
            return h == -1 && dos::lastError() == dos::DosError::AccessDenied ? 0 : 1;
        },
        tree.path(""), 20);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal << " (the open waited)";
    EXPECT_EQ(result.code, 0);
}


namespace {

// The names the host was asked to open, so a test can tell a name was never opened.
std::vector<std::string> g_opened;
int recordingOpen(int dir, const char* path, int flags, mode_t mode) {
    const char* slash = std::strrchr(path, '/');
    g_opened.emplace_back(slash ? slash + 1 : path);
    return ::openat(dir, path, flags, mode);
}

}  // namespace

// A file read from opens without a look of its own when the listing showed a plain file; a link or an
// entry the listing did not show as one is looked at first, so that a device or a pipe behind a link is
// refused without ever being opened.
TEST_F(DosFiles, OnlyWhatTheListingShowedAsAPlainFileOpensUnlookedAt) {
    tree.write("a/plain.txt", "plain");
    tree.write("a/target.txt", "target");
    ASSERT_EQ(::mkfifo(tree.path("a/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(tree.path("a/pipe").c_str(), tree.path("a/topipe").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", tree.path("a/todev").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("a/target.txt").c_str(), tree.path("a/tofile").c_str()), 0);
    g_opened.clear();
    dos::HostIo io = dos::realHostIo();
    io.open = &recordingOpen;
    dos::setHostIo(io);
    dos::OpenedFile opened;
    const int plain = dos::openFile("A:\\PLAIN.TXT", dos::OpenMode::Read, &opened).valueOr(-1);
    const int linked = dos::openFile("A:\\TOFILE", dos::OpenMode::Read).valueOr(-1);
    const int toPipe = dos::openFile("A:\\TOPIPE", dos::OpenMode::Read).valueOr(-1);
    const dos::DosError pipeError = dos::lastError();
    const int toDevice = dos::openFile("A:\\TODEV", dos::OpenMode::Read).valueOr(-1);
    dos::resetHostIo();
    ASSERT_GE(plain, 0);
    EXPECT_EQ(opened.status.size, 5);
    char buffer[16] = {};
    EXPECT_EQ(dos::readFile(plain, buffer, sizeof buffer).valueOr(-1), 5);
    EXPECT_TRUE(dos::closeFile(plain).ok());
    ASSERT_GE(linked, 0);  // a link to a plain file reads as that file
    EXPECT_EQ(dos::readFile(linked, buffer, sizeof buffer).valueOr(-1), 6);
    EXPECT_TRUE(dos::closeFile(linked).ok());
    EXPECT_EQ(toPipe, -1);
    EXPECT_EQ(pipeError, dos::DosError::AccessDenied);
    EXPECT_EQ(toDevice, -1);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"plain.txt", "tofile"}));
}

// A file createNewFile made is renamed and removed where it was made, through its directory held open.
TEST_F(DosFiles, ACreatedFileIsReplacedAndRemovedWhereItWasMade) {
    tree.makeDir("a/dir");
    tree.write("a/dir/old.txt", "old");
    dos::CreatedFile made;
    int h = dos::createNewFile("A:\\DIR\\TMP1.$$$", 0644, &made).valueOr(-1);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(made.dir != nullptr);  // A:\DIR was walked, so it is held open
    EXPECT_EQ(made.hostName, "TMP1.$$$");
    EXPECT_EQ(dos::writeFile(h, "new", 3).valueOr(-1), 3);
    EXPECT_TRUE(dos::closeFile(h).ok());
    // Refused where replacing is not asked for, then done; the new name keeps the host case it is given.
    EXPECT_TRUE(dos::replaceCreated(made, "A:\\DIR\\OLD.TXT", {}, false).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::FileExists);
    EXPECT_TRUE(dos::replaceCreated(made, "A:\\DIR\\OLD.TXT").ok());
    EXPECT_EQ(tree.list("a/dir"), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(tree.read("a/dir/old.txt"), "new");
    // A change from outside while the file was open is seen: the name table is read again.
    h = dos::createNewFile("A:\\DIR\\TMP1.$$$", 0644, &made).valueOr(-1);
    ASSERT_GE(h, 0);
    (void)dos::closeFile(h);
    tree.write("a/dir/outside.txt", "o");
    EXPECT_TRUE(dos::replaceCreated(made, "A:\\DIR\\NEW.TXT", "new.txt").ok());
    EXPECT_EQ(tree.list("a/dir"), (std::vector<std::string>{"new.txt", "old.txt", "outside.txt"}));
    const int outside = dos::openFile("A:\\DIR\\OUTSIDE.TXT", dos::OpenMode::Read).valueOr(-1);
    EXPECT_GE(outside, dos::FirstHandle);
    (void)dos::closeFile(outside);
    // Elsewhere: by names.
    h = dos::createNewFile("A:\\DIR\\TMP1.$$$", 0644, &made).valueOr(-1);
    ASSERT_GE(h, 0);
    (void)dos::closeFile(h);
    EXPECT_TRUE(dos::replaceCreated(made, "A:\\MOVED.TXT").ok());
    EXPECT_TRUE(tree.exists("a/MOVED.TXT"));
    // Removed, also when it is gone already.
    h = dos::createNewFile("A:\\DIR\\TMP1.$$$", 0644, &made).valueOr(-1);
    ASSERT_GE(h, 0);
    (void)dos::closeFile(h);
    EXPECT_TRUE(dos::deleteCreated(made).ok());
    EXPECT_FALSE(tree.exists("a/dir/TMP1.$$$"));
    EXPECT_TRUE(dos::deleteCreated(made).ok());
    EXPECT_TRUE(dos::openFile("A:\\DIR\\TMP1.$$$", dos::OpenMode::Read).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::FileNotFound);
}

namespace {

// Whether the process holds a descriptor open on the host directory `path`.
bool holdsDirectoryOpen(const std::string& path) {
    struct stat want {};
    if (::stat(path.c_str(), &want) != 0) return false;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == want.st_dev && st.st_ino == want.st_ino)
            return true;
    }
    return false;
}

void releaseHeld() { dos::releaseHeldDirectories(); }

}  // namespace

// A directory remembered from a walk is held open for the next calls on its entries, let go of before the
// shell waits (so that its disk can be unmounted), and opened again at its next use: the directory its
// name leads to then, not the one held before.
TEST_F(DosFiles, HeldDirectoriesAreLetGoBeforeAnIdleWaitAndFollowTheirNamesAfter) {
    tree.makeDir("a/sub");
    tree.write("a/sub/f.txt", "first");
    char buffer[16] = {};
    int h = dos::openFile("A:\\SUB\\F.TXT", dos::OpenMode::Read).valueOr(-1);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(dos::closeFile(h).ok());
    h = dos::openFile("A:\\SUB\\F.TXT", dos::OpenMode::Read).valueOr(-1);  // through the remembered directory
    ASSERT_GE(h, 0);
    ASSERT_TRUE(dos::closeFile(h).ok());
    EXPECT_GE(dos::heldDirectoryCount(), 1u);
    EXPECT_TRUE(holdsDirectoryOpen(tree.path("a/sub")));

    host::setBeforeIdle(releaseHeld);
    host::idle();
    host::setBeforeIdle(nullptr);
    EXPECT_EQ(dos::heldDirectoryCount(), 0u);
    EXPECT_FALSE(holdsDirectoryOpen(tree.path("a/sub")));

    // Replaced outside the shell meanwhile: the name leads to the new directory.
    ASSERT_EQ(::rename(tree.path("a/sub").c_str(), tree.path("a/old").c_str()), 0);
    tree.makeDir("a/sub");
    tree.write("a/sub/f.txt", "second");
    h = dos::openFile("A:\\SUB\\F.TXT", dos::OpenMode::Read).valueOr(-1);
    ASSERT_GE(h, 0) << static_cast<int>(dos::lastError());
    EXPECT_EQ(dos::readFile(h, buffer, sizeof buffer).valueOr(-1), 6);
    EXPECT_STREQ(buffer, "second");
    ASSERT_TRUE(dos::closeFile(h).ok());
    h = dos::openFile("A:\\SUB\\F.TXT", dos::OpenMode::Read).valueOr(-1);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(dos::closeFile(h).ok());
    EXPECT_TRUE(holdsDirectoryOpen(tree.path("a/sub")));
    EXPECT_FALSE(holdsDirectoryOpen(tree.path("a/old")));
    dos::releaseHeldDirectories();
}

namespace {

// Drops CAP_DAC_READ_SEARCH from the effective set: what an ordinary user runs without.
bool dropReadSearch() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_DAC_READ_SEARCH);
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

// A file made without a name is seen by no one and goes with its handle; named, it takes the name only
// while no entry answers to it in any letter case, and keeps the letter case it is offered.
TEST_F(DosFiles, AFileWithoutANameIsNamedOnlyWhereTheNameIsFree) {
    tree.makeDir("a/dir");
    tree.write("a/dir/old.txt", "old");
    auto makeFor = [&](const char* path, dos::Destination* to, dos::CreatedFile* made) {
        EXPECT_TRUE(dos::resolveDestination(path, to).ok());
        return dos::createUnnamedBeside(*to, 0644, made);
    };
    dos::Destination to;
    dos::CreatedFile made;
    int h = makeFor("A:\\DIR\\NEW.TXT", &to, &made).valueOr(-1);
    ASSERT_GE(h, dos::FirstHandle);
    EXPECT_EQ(dos::writeFile(h, "new", 3).valueOr(-1), 3);
    EXPECT_EQ(tree.list("a/dir"), std::vector<std::string>{"old.txt"});
    EXPECT_TRUE(dos::nameUnnamed(h, &made, to, "A:\\DIR\\NEW.TXT", "new.txt").ok());
    EXPECT_TRUE(dos::closeFile(h).ok());
    EXPECT_EQ(tree.read("a/dir/new.txt"), "new");
    EXPECT_EQ(made.hostName, "new.txt");

    // Left without a name: nothing of it stays.
    h = makeFor("A:\\DIR\\GONE.TXT", &to, &made).valueOr(-1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos::writeFile(h, "gone", 4).valueOr(-1), 4);
    EXPECT_TRUE(dos::closeFile(h).ok());
    EXPECT_EQ(tree.list("a/dir"), (std::vector<std::string>{"new.txt", "old.txt"}));

    // Taken meanwhile by the layer itself, and from outside in other letter case: refused, nothing changed.
    h = makeFor("A:\\DIR\\OURS.TXT", &to, &made).valueOr(-1);
    ASSERT_GE(h, 0);
    (void)dos::closeFile(dos::createNewFile("A:\\DIR\\OURS.TXT").valueOr(-1));
    EXPECT_TRUE(dos::nameUnnamed(h, &made, to, "A:\\DIR\\OURS.TXT").failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::FileExists);
    (void)dos::closeFile(h);
    h = makeFor("A:\\DIR\\THEIRS.TXT", &to, &made).valueOr(-1);
    ASSERT_GE(h, 0);
    tree.write("a/dir/theirs.txt", "theirs");
    EXPECT_TRUE(dos::nameUnnamed(h, &made, to, "A:\\DIR\\THEIRS.TXT").failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::FileExists);
    (void)dos::closeFile(h);
    EXPECT_EQ(tree.list("a/dir"), (std::vector<std::string>{"OURS.TXT", "new.txt", "old.txt", "theirs.txt"}));
    EXPECT_EQ(tree.read("a/dir/theirs.txt"), "theirs");
    EXPECT_EQ(dos::openHandleCount(), 0);

    // Named without any privilege, as an ordinary user names it.
    const std::string dir = tree.path("a/dir");
    testsupport::ChildResult child = testsupport::runInChild(
        [&] {
            if (!dropReadSearch()) return 2;
            dos::Destination place;
            dos::CreatedFile file;
            int handle = makeFor("A:\\DIR\\USER.TXT", &place, &file).valueOr(-1);
            if (handle < 0 || dos::writeFile(handle, "user", 4).valueOr(-1) != 4) return 3;
            if (dos::nameUnnamed(handle, &file, place, "A:\\DIR\\USER.TXT").failed()) return 4;
            return dos::closeFile(handle).ok() ? 0 : 5;
        },
        dir, 20);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(tree.read("a/dir/USER.TXT"), "user");

    // By the /proc name, where the descriptor itself may not be linked: never over an existing name.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "proc", 4), 4);
    EXPECT_EQ(dos::linkByProcName(fd, dirFd, "old.txt"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(dos::linkByProcName(fd, dirFd, "proc.txt"), 0);
    ::close(fd);
    ::close(dirFd);
    EXPECT_EQ(tree.read("a/dir/proc.txt"), "proc");
    EXPECT_EQ(tree.read("a/dir/old.txt"), "old");
}
