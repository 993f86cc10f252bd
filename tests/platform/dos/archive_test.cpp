// Archives as write-protected drives, built here with the archivers themselves (jlha for LZH, Info-ZIP
// zip, GNU tar): their trees with Shift-JIS and UTF-8 names, members read byte for byte with seeks,
// every change refused, and damaged archives refused at mount.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/sjis.h"
#include "platform/dos/archive.h"
#include "platform/dos/archive_library.h"
#include "platform/dos/archive_reader.h"
#include "platform/dos/attr.h"
#include "platform/dos/time.h"
#include "support/child.h"

using namespace kob;

namespace {

// Archivers read names in the locale's text: UTF-8, so jlha's "y" writes them as Shift-JIS.
const char* const Utf8Locale = "LC_ALL=C.UTF-8 ";

// The content goes out by its length, so archive bytes with NULs in them pass unchanged. A failed
// ASSERT returns from this helper alone: the failure is recorded, and the calling test runs on.
void writeHost(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

std::string readHost(const std::string& path) { return testsupport::readFile(path); }

// The exit status decides: anything but 0 is a fatal failure reported with the command and what it
// printed. As in writeHost, the ASSERT leaves just this function, so a test goes on to the mount,
// which then has to fail on its own.
void run(const std::string& command) {
    int status = -1;
    const std::string out = testsupport::runCommand(std::string(Utf8Locale) + command + " 2>&1", status);
    ASSERT_EQ(status, 0) << command << "\n" << out;
}

// The literals in these tests are Shift-JIS, as the DOS side takes its paths; host names and the
// expected name lists are UTF-8, so they pass through here first.
std::string u(std::string_view sjis) { return sjis::toUtf8(sjis); }

// About one byte in seven is a fresh random value and the others are the byte before plus one. The
// generator starts from the given seed, and its sequence is fixed by the C++ standard, so a second
// call with the same arguments gives the same bytes. LhasaListsTheSameMembers relies on that and
// builds its expected data anew instead of keeping it.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    // Runs of repeats among the noise, so the archivers' compression has work to do.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(random() % 7 == 0 ? random() : s[i ? i - 1 : 0] + 1);
    return s;
}

// A mounted archive, unmounted at the end.
struct Mounted {
    // Stays empty when the mount is refused, which the tests of damaged archives check by testing
    // it as a condition. Whoever holds it owes one unmount, so pass a Mounted by reference, as
    // expectTree takes it.
    dos::Volume volume;
    dos::Status status;
    std::string reason;
    // A refused mount is no test failure here, because several tests want one. Each test looks at
    // status itself, and has to do so before it calls a method that goes through ops().
    explicit Mounted(const std::string& path) { status = dos::mountArchive(path, &volume, &reason); }
    ~Mounted() {
        // A refused mount left no volume and so nothing to unmount. For a mounted one this runs at
        // the end of the scope, which in the table tests is the end of each round, before the next
        // archive is made.
        if (volume) volume.ops->unmount(volume.self);
    }
    // Follows volume.ops without a check, so it may be called only after a mount that worked. That
    // is why the tests put ASSERT_TRUE on status, not EXPECT_TRUE, ahead of their first call.
    const dos::VolumeOps& ops() const { return *volume.ops; }
    void* self() const { return volume.self; }

    // The names of a directory, as UTF-8, directories marked with a trailing "\".
    std::vector<std::string> names(std::string_view directory) const {
        std::vector<dos::VolumeEntry> entries;
        std::vector<std::string> out;
        // The directory is given in Shift-JIS, with or without a leading "\", and may end in one:
        // the walk in LhasaListsTheSameMembers passes "DIR\". A failed list is recorded, and the
        // names gathered so far, if any, are still returned.
        const dos::Status s = ops().list(self(), directory, &entries);
        EXPECT_TRUE(s.ok()) << directory;
        for (const dos::VolumeEntry& e : entries)
            out.push_back(u(e.name) + ((e.attributes & dos::AttrDirectory) ? "\\" : ""));
        // Sorted as UTF-8 bytes with the "\" already added, so a test need not know the order the
        // volume lists in. Expected lists must be written in this same order: "SUB\" comes before
        // the Japanese names, whose first byte is above 0x7F.
        std::sort(out.begin(), out.end());
        return out;
    }
    // A file's whole data, read in pieces of `chunk` bytes.
    std::string content(std::string_view path, size_t chunk = 1000) const {
        // Opening by the path each time gives a handle of its own, starting at the beginning of
        // the file, so calls do not disturb one another or a handle the test holds open.
        const dos::Result<int> h = ops().open(self(), path, dos::OpenMode::Read);
        EXPECT_TRUE(h.ok()) << path;
        if (h.failed()) return {};
        std::string data;
        std::vector<char> buffer(chunk);
        // Reads until one gives 0 bytes, which is the end of the file. A read may give less than a
        // full buffer: 6 bytes in pieces of 3 take two full reads and one of 0. A failed read ends
        // the loop too, since it would otherwise go on failing forever.
        for (;;) {
            const dos::Result<int64_t> n = ops().read(self(), h.value(), buffer.data(), buffer.size());
            EXPECT_TRUE(n.ok()) << path;
            if (n.failed() || n.value() == 0) break;
            data.append(buffer.data(), static_cast<size_t>(n.value()));
        }
        // Reached after a failed read as well, so the handle is given back in either case. The
        // volume has just dos::MaxArchiveHandles of them, and TooManyOpenFiles shows that the next
        // open is refused.
        EXPECT_TRUE(ops().close(self(), h.value()).ok());
        return data;
    }
    // A failed look is recorded as a failure but still returns an entry, so the caller's own
    // comparison may fail after it; the first message with the path is the one to read.
    dos::VolumeEntry look(std::string_view path) const {
        dos::VolumeEntry e;
        EXPECT_TRUE(ops().look(self(), path, &e).ok()) << path;
        return e;
    }
};

using Names = std::vector<std::string>;

// Each test writes its files below src_, runs an archiver from inside that directory and mounts
// the result. Archives are named "../x" and so lie beside src/, where a command that packs "." or
// "*" does not pick up the archive it is writing.
class ArchiveDrive : public testing::Test {
protected:
    void SetUp() override {
        // Used as a prefix throughout, so it has to end in "/": the next line and make() append
        // names to it directly.
        dir_ = testsupport::makeTempDirectory("archive");
        src_ = dir_ + "src/";
        ::mkdir(src_.c_str(), 0755);
    }
    // A source file below src/ (directories made as needed).
    void source(const std::string& relative, const std::string& content) {
        // Makes one directory for every "/" in the path: for "a/b/c.txt" first "a", then "a/b".
        // The result of mkdir is not looked at, because a directory made by an earlier source is
        // fine, and one that is truly missing makes writeHost fail. A "\" is an ordinary character
        // here, so "dir\back.txt" becomes a single file.
        for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
            ::mkdir((src_ + relative.substr(0, slash)).c_str(), 0755);
        writeHost(src_ + relative, content);
    }
    // Runs an archiver in src/; `archive` is named below the test's directory.
    std::string make(const std::string& archive, const std::string& command) {
        // The path is returned whether or not the command worked. The archive's name stands twice
        // in each call, once for the path and once inside the command, and the two must agree.
        run("cd '" + src_ + "' && " + command);
        return dir_ + archive;
    }
    // The tree every archiver gets: Shift-JIS names (one with the trail byte 0x5C), a long name, a directory.
    void sourceTree() {
        // The hex escapes are Shift-JIS bytes. An escape takes in every hex digit that follows it,
        // so a name that goes on with a letter from A to F or a digit after an escape would need
        // its literal split in two.
        source(u("\x83\x65\x83\x58\x83\x67.TXT"), "test\r\n");
        // Both the directory and the file have a character whose second byte is 0x5C, the code of
        // "\". A path split byte by byte would cut these names in the middle.
        source(u("\x95\x5c\x8e\xa6") + "/" + u("\x83\x5c\x83\x74\x83\x67.TXT"), "soft\r\n");
        source("long file name.text", "long\r\n");
        source("SUB/DEEP/D.TXT", "deep\r\n");
    }
    std::string dir_, src_;
};

// In the order names() sorts. "long file name.text" shows as LONGFI~1.TEX: the spaces go, six
// letters stay before "~1", and the extension is cut to three letters.
const Names RootOfTree = {"LONGFI~1.TEX", "SUB\\", u("\x83\x65\x83\x58\x83\x67.TXT"), u("\x95\x5c\x8e\xa6") + "\\"};

// Asks with and without the leading "\" and in lower case as well, since all of these must reach
// the same entry. D.TXT is read 3 bytes at a time, so its 6 bytes end exactly at the edge of a
// piece and the end must still be found.
void expectTree(const Mounted& m) {
    EXPECT_EQ(m.names("\\"), RootOfTree);
    EXPECT_EQ(m.names("\x95\x5c\x8e\xa6"), Names{u("\x83\x5c\x83\x74\x83\x67.TXT")});
    EXPECT_EQ(m.names("\\SUB"), Names{"DEEP\\"});
    EXPECT_EQ(m.names("sub\\deep"), Names{"D.TXT"});
    EXPECT_EQ(m.content("\\\x95\x5c\x8e\xa6\\\x83\x5c\x83\x74\x83\x67.TXT"), "soft\r\n");
    EXPECT_EQ(m.content("\x83\x65\x83\x58\x83\x67.TXT"), "test\r\n");
    EXPECT_EQ(m.content("\\LONGFI~1.TEX"), "long\r\n");
    EXPECT_EQ(m.content("\\SUB\\DEEP\\D.TXT", 3), "deep\r\n");
    EXPECT_EQ(m.look("\\SUB").attributes & dos::AttrDirectory, dos::AttrDirectory);
    EXPECT_EQ(m.look("\\SUB\\DEEP\\D.TXT").size, 6u);
}

}  // namespace

TEST_F(ArchiveDrive, ShowsTheTreeOfEveryArchiver) {
    sourceTree();
    // A row holds the archive's name and the command that makes it from the same source tree. The
    // expected tree is one for all rows, so a new format needs nothing but a row.
    struct Case {
        const char* archive;
        const char* command;
    };
    // jlha's "y" writes the UTF-8 names of the host as Shift-JIS, in each header level; zip with its
    // default, and with UTF-8 names flagged; tar in its GNU and pax forms, the second compressed.
    const Case cases[] = {
        {"l0.lzh", "jlha c0y ../l0.lzh *"},
        {"l1.lzh", "jlha c1y ../l1.lzh *"},
        {"l2.lzh", "jlha c2y ../l2.lzh *"},
        {"plain.zip", "zip -qr ../plain.zip ."},
        {"utf8.zip", "zip -qr -UN=UTF8 ../utf8.zip ."},
        {"gnu.tar", "tar cf ../gnu.tar --format=gnu ."},
        {"pax.tgz", "tar czf ../pax.tgz --format=pax *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        // Mounted inside the loop, so each archive is unmounted before the next is made.
        // SCOPED_TRACE puts the archive's name into the messages, which expectTree could not do by
        // itself.
        Mounted m(make(c.archive, c.command));
        ASSERT_TRUE(m.status.ok()) << m.reason;
        expectTree(m);
        // Tar run on "." also stores a member "./" for the directory itself. It adds no entry to
        // the tree and must not count as left out either, hence 0 for that row too.
        EXPECT_EQ(dos::archiveMembersLeftOut(m.volume), 0u);
    }
}

TEST_F(ArchiveDrive, ShiftJisNamesOfTheHostStayShiftJis) {
    // Files whose host names are Shift-JIS bytes, as an old archive holds them: zip and tar keep the bytes.
    source("\x83\x65\x83\x58\x83\x67.TXT", "x\r\n");
    // Here source() gets the raw bytes without u(). The "/" is the separator for the host; the
    // 0x5C bytes are parts of the two names.
    source("\x95\x5c/\x83\x5c.TXT", "y\r\n");
    for (const char* command : {"zip -qr ../sjis.zip .", "tar cf ../sjis.tar ."}) {
        SCOPED_TRACE(command);
        // Taken from the command, which names its own output: the one with "zip" in it writes
        // sjis.zip, the other sjis.tar.
        const std::string archive = std::string(command).find("zip") != std::string::npos ? "sjis.zip" : "sjis.tar";
        Mounted m(make(archive, command));
        ASSERT_TRUE(m.status.ok()) << m.reason;
        // The drive must give back the bytes as they are. Had they been taken for some other text
        // and converted, u() of the listed name would not equal u() of the bytes written.
        EXPECT_EQ(m.names(""), (Names{u("\x83\x65\x83\x58\x83\x67.TXT"), u("\x95\x5c") + "\\"}));
        EXPECT_EQ(m.names("\\\x95\x5c"), Names{u("\x83\x5c.TXT")});
        EXPECT_EQ(m.content("\\\x95\x5c\\\x83\x5c.TXT"), "y\r\n");
    }
}

TEST_F(ArchiveDrive, LhasaListsTheSameMembers) {
    source("A.TXT", "a");
    source("DIR/B.DAT", "bb");
    source("DIR/SUB/C.BIN", randomBytes(5000, 1));
    // The directory DIR is named and not its files, so the archiver puts in the directories as
    // members of their own. The walk below counts directories too, and the two lists can be
    // compared whole.
    const std::string archive = make("x.lzh", "jlha c ../x.lzh A.TXT DIR");
    int status = -1;
    const std::string listing = testsupport::runCommand("lhasa l '" + archive + "'", status);
    ASSERT_EQ(status, 0) << listing;
    // lhasa's names (in lower case for a generic header): the last column of each member line.
    Names theirs;
    // A member line is one that begins with "[", which skips the heading and the totals. The
    // search is for the line break before it, so at + 1 is the start of the line, and the step of
    // one past that break lets the next search find the following line.
    for (size_t at = 0; (at = listing.find("\n[", at)) != std::string::npos; ++at) {
        const size_t end = listing.find('\n', at + 1);
        const std::string line = listing.substr(at + 1, end - at - 1);
        // The name is what follows the last space, so the source files of this test must have no
        // spaces in their names.
        std::string name = line.substr(line.rfind(' ') + 1);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // With "/" turned into "\", a directory such as "DIR/SUB/" ends in the same mark that
        // names() adds, and reads "DIR\SUB\".
        for (char& c : name) c = c == '/' ? '\\' : c;
        theirs.push_back(name);
    }
    Mounted m(archive);
    ASSERT_TRUE(m.status.ok()) << m.reason;
    // Ours: every path of the tree, directories with their "\".
    Names ours;
    // Holds the directories still to be listed, each as a prefix that is empty or ends in "\".
    // From "" comes "DIR\", from that "DIR\SUB\", and from that the path "DIR\SUB\C.BIN", simply
    // by joining prefix and name.
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
        // Copied, not referenced: pop_back ends the life of the element, and the loop below pushes
        // to the same vector.
        const std::string at = pending.back();
        pending.pop_back();
        for (const std::string& name : m.names(at)) {
            ours.push_back(at + name);
            if (name.back() == '\\') pending.push_back(at + name);
        }
    }
    // lhasa lists in archive order and the walk goes by directory, so both are sorted before they
    // are compared.
    std::sort(theirs.begin(), theirs.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(m.content("DIR\\SUB\\C.BIN"), randomBytes(5000, 1));
}

TEST_F(ArchiveDrive, BigMemberReadInPiecesWithSeeks) {
    // 716800 bytes, far more than any buffer used below, so the reads and seeks fall in the middle
    // of compressed data. AFTER.TXT comes behind it in each archive and can be reached only past
    // all of it.
    const std::string big = randomBytes(700 * 1024, 7);
    source("BIG.DAT", big);
    source("AFTER.TXT", "after");
    struct Case {
        const char* archive;
        const char* command;
    };
    const Case cases[] = {
        {"big.lzh", "jlha c ../big.lzh BIG.DAT AFTER.TXT"},
        {"big.zip", "zip -q ../big.zip BIG.DAT AFTER.TXT"},
        {"big.tar.gz", "tar czf ../big.tar.gz BIG.DAT AFTER.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        Mounted m(make(c.archive, c.command));
        ASSERT_TRUE(m.status.ok()) << m.reason;
        EXPECT_EQ(m.look("BIG.DAT").size, big.size());
        // Compared inside EXPECT_TRUE so that a failure does not print two strings of 700 KB. 4093
        // is odd, so the pieces do not line up with blocks whose size is a power of two.
        EXPECT_TRUE(m.content("BIG.DAT", 4093) == big);
        const dos::Result<int> h = m.ops().open(m.self(), "\\BIG.DAT", dos::OpenMode::Read);
        ASSERT_TRUE(h.ok());
        std::vector<char> buffer(10000);
        // Each step: a seek, then a read from where it went (backward ones read the archive anew).
        struct Step {
            // Signed, since seeks from the current place and from the end may go back.
            int64_t offset;
            dos::SeekFrom from;
            size_t count;
        };
        // The positions follow from one another, so the order of the rows counts. Reading from
        // 300000 ends at 310000; back 5000 and 7000 read ends at 312000; then 1000 to 4000; on by
        // 200000 to 204000, ending at 214000. From the end, -100 is 716700 with 100 bytes left,
        // and 50 is 716850, past the end, with none.
        const Step steps[] = {
            {300000, dos::SeekFrom::Start, 10000}, {-5000, dos::SeekFrom::Current, 7000},
            {1000, dos::SeekFrom::Start, 3000},    {200000, dos::SeekFrom::Current, 10000},
            {-100, dos::SeekFrom::End, 10000},     {50, dos::SeekFrom::End, 10000},
        };
        for (const Step& s : steps) {
            const dos::Result<int64_t> at = m.ops().seek(m.self(), h.value(), s.offset, s.from);
            ASSERT_TRUE(at.ok());
            const dos::Result<int64_t> n = m.ops().read(m.self(), h.value(), buffer.data(), s.count);
            ASSERT_TRUE(n.ok());
            // What is left from the new position, held between 0 and the count asked for. At
            // 716700 that is 100 out of 10000; at 716850 the difference is -50, which becomes 0,
            // as reading past the end is no error.
            const int64_t expected = std::clamp<int64_t>(static_cast<int64_t>(big.size()) - at.value(), 0,
                                                         static_cast<int64_t>(s.count));
            ASSERT_EQ(n.value(), expected) << "at " << at.value();
            // Needed for the step past the end: big.substr with a start beyond the size throws.
            if (expected > 0) {
                EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(expected)),
                          big.substr(static_cast<size_t>(at.value()), static_cast<size_t>(expected)));
            }
        }
        // A place before the start of the file is refused, unlike one past the end, which the last
        // step accepted.
        EXPECT_TRUE(m.ops().seek(m.self(), h.value(), -1, dos::SeekFrom::Start).failed());
        EXPECT_TRUE(m.ops().close(m.self(), h.value()).ok());
        EXPECT_EQ(m.content("AFTER.TXT"), "after");
    }
}

TEST_F(ArchiveDrive, FilesInOrderShareOnePass) {
    // Each file is 100 bytes of its own letter, so data taken from the wrong member shows at once.
    for (char c = 'A'; c <= 'F'; ++c) source(std::string(1, c) + ".TXT", std::string(100, c));
    Mounted m(make("six.tar", "tar cf ../six.tar A.TXT B.TXT C.TXT D.TXT E.TXT F.TXT"));
    ASSERT_TRUE(m.status.ok()) << m.reason;
    // Copied out in archive order, the files are reached by one pass moving on from member to member.
    uint64_t before = dos::archivePassesBegun();
    // The count of passes goes on across mounts and tests, so it is the difference that is
    // checked. Reading A to F closes one file and opens the next, and the pass already under way
    // must serve them all.
    for (char c = 'A'; c <= 'F'; ++c) EXPECT_EQ(m.content(std::string(1, c) + ".TXT"), std::string(100, c));
    EXPECT_EQ(dos::archivePassesBegun() - before, 1u);
    // In the other order each needs a pass from the start.
    before = dos::archivePassesBegun();
    // F was read to its end by the loop above, so even this first file lies behind the pass and
    // needs a new one; with E, D, C, B and A that makes six.
    for (char c = 'F'; c >= 'A'; --c) EXPECT_EQ(m.content(std::string(1, c) + ".TXT"), std::string(100, c));
    EXPECT_EQ(dos::archivePassesBegun() - before, 6u);
    // Two files open at once each keep their own place.
    const dos::Result<int> b = m.ops().open(m.self(), "B.TXT", dos::OpenMode::Read);
    // The exclusive read mode is used for one of the two, which shows that the drive takes it like
    // a plain read.
    const dos::Result<int> e = m.ops().open(m.self(), "E.TXT", dos::OpenMode::ReadExclusive);
    ASSERT_TRUE(b.ok() && e.ok());
    char x[60], y[60];
    // The first round reads 60 bytes of each file and the second asks for 60 again and gets the 40
    // that are left. B and E take turns, so each read comes after one from the other member and
    // has to go on from its own place.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(m.ops().read(m.self(), b.value(), x, sizeof x).value(), i ? 40 : 60);
        ASSERT_EQ(m.ops().read(m.self(), e.value(), y, sizeof y).value(), i ? 40 : 60);
        EXPECT_EQ(std::string(x, i ? 40 : 60), std::string(i ? 40 : 60, 'B'));
        EXPECT_EQ(std::string(y, i ? 40 : 60), std::string(i ? 40 : 60, 'E'));
    }
    EXPECT_TRUE(m.ops().close(m.self(), b.value()).ok());
    EXPECT_TRUE(m.ops().close(m.self(), e.value()).ok());
}

TEST_F(ArchiveDrive, ImpliedDirectoriesAndLeftOutPaths) {
    // The tar options keep the names as they are made: -P leaves a leading "/" and ".." in place,
    // --no-unquote keeps the "\" in a file's name from being read as an escape, and --no-recursion
    // with a list of files means that no directory gets a member of its own.
    source("good.txt", "good");
    source("evil.txt", "evil");
    source("abs.txt", "abs");
    source("up.txt", "up");
    source("dbl.txt", "dbl");
    source("dir\\back.txt", "back");
    source("a/b/c.txt", "deep");
    // Paths a careless extraction would write outside its directory, made with GNU tar's own renaming.
    const std::string archive =
        make("paths.tar",
             "tar -cPf ../paths.tar --no-recursion --no-unquote --transform 's,^evil.txt$,../evil.txt,;s,^abs.txt$,/abs.txt,;"
             "s,^up.txt$,a/../../up.txt,;s,^dbl.txt$,a//dbl.txt,' good.txt evil.txt abs.txt up.txt dbl.txt "
             "'dir\\back.txt' a/b/c.txt");
    Mounted m(archive);
    ASSERT_TRUE(m.status.ok()) << m.reason;
    // "a" and "a/b" are in the archive only as parts of "a/b/c.txt"; "dir\back.txt" is in a directory.
    EXPECT_EQ(m.names("\\"), (Names{"A\\", "DIR\\", "GOOD.TXT"}));
    EXPECT_EQ(m.names("\\A"), Names{"B\\"});
    EXPECT_EQ(m.names("\\A\\B"), Names{"C.TXT"});
    EXPECT_EQ(m.names("\\DIR"), Names{"BACK.TXT"});
    EXPECT_EQ(m.content("A\\B\\C.TXT"), "deep");
    EXPECT_EQ(m.content("DIR\\BACK.TXT"), "back");
    // The four are "../evil.txt", "/abs.txt", "a/../../up.txt" and "a//dbl.txt". They are left out
    // whole, not mended into some other name, and the archive mounts with the rest.
    EXPECT_EQ(dos::archiveMembersLeftOut(m.volume), 4u);
    // Lookups the volume leaves to the layer above, and paths that are not there.
    dos::VolumeEntry e;
    // ".." is not followed inside a volume, so it counts as a directory that is not there. In the
    // same way "*" is no mask here, just a name that matches nothing.
    EXPECT_EQ(m.ops().look(m.self(), "\\A\\..\\GOOD.TXT", &e).error(), dos::DosError::PathNotFound);
    EXPECT_EQ(m.ops().look(m.self(), "\\*.TXT", &e).error(), dos::DosError::FileNotFound);
    EXPECT_EQ(m.ops().look(m.self(), "\\NONE\\C.TXT", &e).error(), dos::DosError::PathNotFound);
    // A file in the place of a directory gives the error for the path, not for the file. Listing
    // GOOD.TXT below answers the same.
    EXPECT_EQ(m.ops().look(m.self(), "\\GOOD.TXT\\X", &e).error(), dos::DosError::PathNotFound);
    EXPECT_EQ(m.ops().open(m.self(), "\\A\\B", dos::OpenMode::Read).error(), dos::DosError::AccessDenied);
    EXPECT_EQ(m.ops().open(m.self(), "\\A\\NONE", dos::OpenMode::Read).error(), dos::DosError::FileNotFound);
    std::vector<dos::VolumeEntry> entries;
    EXPECT_EQ(m.ops().list(m.self(), "\\GOOD.TXT", &entries).error(), dos::DosError::PathNotFound);
    // The empty path is the root. It has an entry although no member of the archive stands for it:
    // a directory with an empty name.
    EXPECT_TRUE(m.ops().look(m.self(), "", &e).ok());
    EXPECT_EQ(e.attributes, dos::AttrDirectory);
    EXPECT_STREQ(e.name, "");
}

TEST_F(ArchiveDrive, DatesTimesAndAttributes) {
    source("OLD.TXT", "old");
    source("RO.TXT", "ro");
    source(".hidden", "h");
    source("D/IN.TXT", "in");
    // Done after all files are written, because making IN.TXT changes the date of D. The seconds
    // are even, as DOS times count in steps of two.
    run("touch -d '2001-02-03 04:05:06' '" + src_ + "OLD.TXT' '" + src_ + "D'");
    ::chmod((src_ + "RO.TXT").c_str(), 0444);
    for (const char* command : {"zip -qr ../attr.zip .", "tar cf ../attr.tar ."}) {
        SCOPED_TRACE(command);
        Mounted m(make(std::string(command).find("zip") != std::string::npos ? "attr.zip" : "attr.tar", command));
        ASSERT_TRUE(m.status.ok()) << m.reason;
        const dos::VolumeEntry old = m.look("OLD.TXT");
        // touch took the time as local time, while tar stores seconds since the epoch. The drive
        // has to bring them back to local time for these numbers to match.
        EXPECT_EQ(old.date, dos::packDate(2001, 2, 3));
        EXPECT_EQ(old.time, dos::packTime(4, 5, 6));
        EXPECT_EQ(old.attributes, dos::AttrArchive);
        const dos::VolumeEntry d = m.look("\\D");
        EXPECT_EQ(d.attributes, dos::AttrDirectory);
        EXPECT_EQ(d.date, dos::packDate(2001, 2, 3));
        EXPECT_EQ(m.look("RO.TXT").attributes, dos::AttrArchive | dos::AttrReadOnly);
        // The leading dot goes from the short name and comes back as the hidden attribute. With
        // the dot gone, the name still gets its "~1".
        EXPECT_EQ(m.look("HIDDEN~1").attributes, dos::AttrArchive | dos::AttrHidden);
        const dos::Result<int> h = m.ops().open(m.self(), "OLD.TXT", dos::OpenMode::Read);
        ASSERT_TRUE(h.ok());
        uint16_t date = 0, time = 0;
        // The date read by an open handle must be the one that look gave for the path.
        EXPECT_TRUE(m.ops().handleDateTime(m.self(), h.value(), &date, &time).ok());
        EXPECT_EQ(date, old.date);
        EXPECT_EQ(time, old.time);
        EXPECT_TRUE(m.ops().close(m.self(), h.value()).ok());
    }
}

TEST_F(ArchiveDrive, EveryChangeIsWriteProtected) {
    source("F.TXT", "f");
    source("D/G.TXT", "g");
    Mounted m(make("games.zip", "zip -qr ../games.zip ."));
    ASSERT_TRUE(m.status.ok()) << m.reason;
    // Reference and pointer are taken once so that the table below can stay one call to a line.
    // They remain good as long as m does.
    const dos::VolumeOps& ops = m.ops();
    void* self = m.self();
    // Opened for reading, which is allowed, to have a real handle for the writes: they must be
    // refused for the drive's sake and not for a bad handle.
    const dos::Result<int> h = ops.open(self, "F.TXT", dos::OpenMode::Read);
    ASSERT_TRUE(h.ok());
    struct Change {
        const char* what;
        dos::DosError error;
    };
    // The calls are made while the table is built, in the order of its rows, and the loop below
    // looks at their answers afterwards. F.TXT and D are there, so an error for a missing name
    // cannot hide the one wanted. The "cut" row writes 0 bytes, which in DOS truncates the file at
    // the current place.
    const Change changes[] = {
        {"create", ops.create(self, "NEW.TXT", 0).error()},
        {"create over", ops.create(self, "F.TXT", 0).error()},
        {"open to write", ops.open(self, "F.TXT", dos::OpenMode::Write).error()},
        {"open to read and write", ops.open(self, "F.TXT", dos::OpenMode::ReadWrite).error()},
        {"write", ops.write(self, h.value(), "x", 1).error()},
        {"cut", ops.write(self, h.value(), "", 0).error()},
        {"set date", ops.setHandleDateTime(self, h.value(), 0, 0).error()},
        {"rename", ops.rename(self, "F.TXT", "E.TXT").error()},
        {"remove", ops.remove(self, "F.TXT").error()},
        {"make directory", ops.makeDirectory(self, "E").error()},
        {"remove directory", ops.removeDirectory(self, "D").error()},
        {"set attributes", ops.setAttributes(self, "F.TXT", dos::AttrReadOnly).error()},
    };
    for (const Change& c : changes) {
        EXPECT_EQ(c.error, dos::DosError::WriteProtected) << c.what;
        EXPECT_EQ(dos::lastError(), dos::DosError::WriteProtected) << c.what;
    }
    // A handle that is not open is told before the write protection is. So it is with a second
    // close, and with a read that asks for nothing and gives no buffer.
    EXPECT_EQ(ops.write(self, 99, "x", 1).error(), dos::DosError::InvalidHandle);
    EXPECT_TRUE(ops.close(self, h.value()).ok());
    EXPECT_EQ(ops.close(self, h.value()).error(), dos::DosError::InvalidHandle);
    EXPECT_EQ(ops.read(self, h.value(), nullptr, 0).error(), dos::DosError::InvalidHandle);
    EXPECT_EQ(m.names(""), (Names{"D\\", "F.TXT"}));  // nothing changed
    EXPECT_TRUE(ops.flush(self).ok());
    dos::VolumeInfo info;
    ASSERT_TRUE(ops.info(self, &info).ok());
    // Free space is 0, so a program that checks for room gives up early. The label is the
    // archive's file name in capitals without its extension. The two files of 1 byte each fill one
    // cluster apiece, and the directory D adds nothing, which makes two clusters.
    EXPECT_TRUE(info.writeProtected);
    EXPECT_EQ(info.freeBytes, 0u);
    EXPECT_STREQ(info.label, "GAMES");
    EXPECT_EQ(info.totalBytes, 2u * info.clusterBytes);
}

TEST_F(ArchiveDrive, TooManyOpenFiles) {
    source("F.TXT", "f");
    Mounted m(make("one.tar", "tar cf ../one.tar F.TXT"));
    ASSERT_TRUE(m.status.ok()) << m.reason;
    std::vector<int> handles;
    // The handles are all on the same file: the limit counts opens and not files. They are kept so
    // that they stay open until the refusal is seen, then closed one by one.
    for (int i = 0; i < dos::MaxArchiveHandles; ++i) {
        const dos::Result<int> h = m.ops().open(m.self(), "F.TXT", dos::OpenMode::Read);
        ASSERT_TRUE(h.ok());
        handles.push_back(h.value());
    }
    EXPECT_EQ(m.ops().open(m.self(), "F.TXT", dos::OpenMode::Read).error(), dos::DosError::TooManyOpenFiles);
    for (int h : handles) EXPECT_TRUE(m.ops().close(m.self(), h).ok());
}

TEST_F(ArchiveDrive, DamagedArchivesAreRefused) {
    source("BIG.DAT", randomBytes(20000, 3));
    source("SMALL.TXT", "small");
    // Stored without compression, so 5000 bytes in is well within the 20000 of BIG.DAT. The cut
    // takes away the rest of the data, SMALL.TXT and the directory of members that a zip has at
    // its end.
    const std::string zip = make("s.zip", "zip -q0 ../s.zip BIG.DAT SMALL.TXT");
    const std::string tar = make("s.tar", "tar cf ../s.tar BIG.DAT SMALL.TXT");
    const std::string lzh = make("s.lzh", "jlha c ../s.lzh BIG.DAT SMALL.TXT");
    const std::string tgz = make("s.tgz", "tar czf ../s.tgz BIG.DAT SMALL.TXT");
    struct Case {
        const char* name;
        std::string content;
        dos::DosError error;
    };
    // The damage differs by row: data cut short, a compressed stream cut in half, a tar cut at 300
    // bytes and so inside its first 512-byte header, and files that were never archives or are
    // empty. All give the same error, which tells damage from a file that is missing.
    const Case cases[] = {
        {"cut.zip", readHost(zip).substr(0, 5000), dos::DosError::InvalidData},
        {"cut.tar", readHost(tar).substr(0, 5000), dos::DosError::InvalidData},
        {"cut.lzh", readHost(lzh).substr(0, 5000), dos::DosError::InvalidData},
        {"cut.tgz", readHost(tgz).substr(0, readHost(tgz).size() / 2), dos::DosError::InvalidData},
        {"header.tar", readHost(tar).substr(0, 300), dos::DosError::InvalidData},
        {"garbage.zip", randomBytes(4096, 9), dos::DosError::InvalidData},
        {"text.lzh", "this is not an archive\n", dos::DosError::InvalidData},
        {"empty.zip", "", dos::DosError::InvalidData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeHost(dir_ + c.name, c.content);
        Mounted m(dir_ + c.name);
        EXPECT_EQ(m.status.error(), c.error);
        EXPECT_FALSE(m.volume);
        // The reason is shown to a user who may have several drives, so it must name the file it
        // speaks of.
        EXPECT_NE(m.reason.find(c.name), std::string::npos) << m.reason;
    }
    Mounted missing(dir_ + "missing.zip");
    EXPECT_EQ(missing.status.error(), dos::DosError::FileNotFound);
    EXPECT_NE(missing.reason.find("missing.zip"), std::string::npos);
    // A directory is refused as well. Which error it gives is left open here.
    Mounted directory(dir_);
    EXPECT_TRUE(directory.status.failed());
}

TEST_F(ArchiveDrive, DamagedDataFailsWhenRead) {
    // Stored data stands in the zip as it is, so it can be found and changed in the file. The name
    // Q.DAT has a single Q; the first run of four is therefore the start of the data.
    const std::string data(30000, 'Q');
    source("Q.DAT", data);
    const std::string zip = make("q.zip", "zip -q0 ../q.zip Q.DAT");
    std::string bytes = readHost(zip);
    const size_t at = bytes.find("QQQQ");
    ASSERT_NE(at, std::string::npos);
    // 20000 lies inside the 30000 bytes, so the headers stay whole and the mount below succeeds.
    // The sizes stay right as well, which leaves the checksum as the one thing that can show the
    // change.
    bytes[at + 20000] = 'X';  // the stored data no longer matches its CRC
    writeHost(zip, bytes);
    Mounted m(zip);
    ASSERT_TRUE(m.status.ok()) << m.reason;
    const dos::Result<int> h = m.ops().open(m.self(), "Q.DAT", dos::OpenMode::Read);
    ASSERT_TRUE(h.ok());
    std::vector<char> buffer(data.size());
    // Asks for the whole file in one read. The checksum is known to be wrong only when the last
    // byte has been gone through, and the read must then fail rather than hand over the bytes.
    EXPECT_EQ(m.ops().read(m.self(), h.value(), buffer.data(), buffer.size()).error(), dos::DosError::ReadFault);
    EXPECT_TRUE(m.ops().close(m.self(), h.value()).ok());
}

TEST_F(ArchiveDrive, LinksAndMembersAddedAgain) {
    source("F.TXT", "first");
    source("G.TXT", "gee");
    // H.TXT is named after G.TXT in the tar command, so tar stores G.TXT with the data and H.TXT
    // as a link to it.
    ASSERT_EQ(::link((src_ + "G.TXT").c_str(), (src_ + "H.TXT").c_str()), 0);
    ASSERT_EQ(::symlink("G.TXT", (src_ + "S.TXT").c_str()), 0);
    const std::string archive = make("l.tar", "tar cf ../l.tar F.TXT G.TXT H.TXT S.TXT");
    // F.TXT again, with other data: extracting would leave the later one, and so does the drive.
    writeHost(src_ + "F.TXT", "second, longer");
    // Appends to the archive, so it now has two members named F.TXT, the older one first.
    run("cd '" + src_ + "' && tar rf ../l.tar F.TXT");
    Mounted m(archive);
    ASSERT_TRUE(m.status.ok()) << m.reason;
    // The hard link H.TXT holds no data of its own in the tar: it reads G.TXT's. The symbolic link is left out.
    EXPECT_EQ(m.names(""), (Names{"F.TXT", "G.TXT", "H.TXT"}));
    EXPECT_EQ(m.content("F.TXT"), "second, longer");
    EXPECT_EQ(m.look("F.TXT").size, 14u);
    EXPECT_EQ(m.content("H.TXT"), "gee");
    EXPECT_EQ(m.look("H.TXT").size, 3u);
    // S.TXT alone. The first F.TXT is replaced by the later one and is not counted as left out.
    EXPECT_EQ(dos::archiveMembersLeftOut(m.volume), 1u);
}

// libarchive's writer, opened by name as the drives open its reader: the test program links no
// libarchive either.
struct ArchiveWriter {
// One list of functions, expanded twice below: once to declare a pointer for each, once to look
// each up. A function added here gets both, so no pointer can be declared and then forgotten in
// open().
#define KOB_WRITER_FUNCTIONS(X)                                                                               \
    X(archive_write_new) X(archive_write_set_format_7zip) X(archive_write_open_filename) X(archive_entry_new) \
    X(archive_entry_set_pathname_utf8) X(archive_entry_set_filetype) X(archive_entry_set_perm)                \
    X(archive_entry_set_size) X(archive_entry_set_mtime) X(archive_write_header) X(archive_error_string)      \
    X(archive_write_data) X(archive_entry_free) X(archive_write_close) X(archive_write_free)
// The type comes from the declaration in libarchive's header. decltype does not evaluate its
// operand, so no reference to the function itself reaches the linker.
#define KOB_WRITER_POINTER(name) decltype(&::name) name = nullptr;
    KOB_WRITER_FUNCTIONS(KOB_WRITER_POINTER)
#undef KOB_WRITER_POINTER
    bool open() {
        // The handle is not kept and the library is not closed, since the pointers are good only
        // while it stays loaded. Call open() before any of them; until then they are null.
        void* handle = ::dlopen(dos::ArchiveLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
// Gives up at the first name the library does not have, so true means that every pointer is set.
#define KOB_WRITER_RESOLVE(name)                                           \
    name = reinterpret_cast<decltype(name)>(::dlsym(handle, #name)); \
    if (!name) return false;
        KOB_WRITER_FUNCTIONS(KOB_WRITER_RESOLVE)
#undef KOB_WRITER_RESOLVE
        return true;
    }
};

TEST_F(ArchiveDrive, SevenZipWrittenByLibarchive) {
    // No 7z tool here: libarchive writes the archive (solid LZMA, names in UTF-16 inside), under a UTF-8
    // locale so that it takes the names as they are given.
    const std::string big = randomBytes(300 * 1024, 5);
    const std::pair<std::string, std::string> files[] = {
        {"README", "read me"},
        {"\u30c7\u30a3\u30ec\u30af\u30c8\u30ea/\u9577\u3044\u540d\u524d\u306e\u30d5\u30a1\u30a4\u30eb.txt",
         big},
    };
    const std::string path = dir_ + "x.7z";
    ArchiveWriter w;
    ASSERT_TRUE(w.open()) << ::dlerror();
    // Just the character type part of the locale is needed. uselocale sets it for this thread
    // alone and returns the one that was in force, which is put back before the archive is
    // mounted, so the drive reads the names without this help.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_TRUE(utf8);
    const locale_t previous = uselocale(utf8);
    struct archive* a = w.archive_write_new();
    ASSERT_EQ(w.archive_write_set_format_7zip(a), ARCHIVE_OK);
    ASSERT_EQ(w.archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& [name, data] : files) {
        struct archive_entry* e = w.archive_entry_new();
        w.archive_entry_set_pathname_utf8(e, name.c_str());
        w.archive_entry_set_filetype(e, AE_IFREG);
        w.archive_entry_set_perm(e, 0644);
        // The size is declared before the header is written, and the data that follows must be
        // just as long.
        w.archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        w.archive_entry_set_mtime(e, 1000000000, 0);
        EXPECT_EQ(w.archive_write_header(a, e), ARCHIVE_OK) << w.archive_error_string(a);
        EXPECT_EQ(w.archive_write_data(a, data.data(), data.size()), static_cast<la_ssize_t>(data.size()));
        w.archive_entry_free(e);
    }
    // The archive is complete only after close, so its result is checked; free then lets go of the
    // writer. The locale object is freed last, once the thread no longer uses it.
    EXPECT_EQ(w.archive_write_close(a), ARCHIVE_OK);
    w.archive_write_free(a);
    uselocale(previous);
    freelocale(utf8);

    Mounted m(path);
    ASSERT_TRUE(m.status.ok()) << m.reason;
    // A short name has eight bytes before the extension. These characters take two bytes each in
    // Shift-JIS, so three of them make six and "~1" fills the rest.
    const std::string dir = "\u30c7\u30a3\u30ec~1";             // "ディレ~1"
    const std::string file = "\u9577\u3044\u540d~1.TXT";          // "長い名~1.TXT"
    EXPECT_EQ(m.names(""), (Names{"README", dir + "\\"}));
    // names() takes its path in Shift-JIS but returns UTF-8, so a name it gave has to be converted
    // before it is used as a path.
    EXPECT_EQ(m.names(sjis::fromUtf8(dir)), Names{file});
    EXPECT_EQ(m.content("README"), "read me");
    EXPECT_TRUE(m.content(sjis::fromUtf8(dir + "\\" + file), 7777) == big);
    EXPECT_EQ(m.look("README").date, dos::stampFromHost(1000000000).date);
}

// The drives open libarchive when the first archive is mounted: neither the program nor this test program
// has it among their libraries, and an archive mounted is read through the library opened.
TEST_F(ArchiveDrive, LibarchiveIsOpenedNotLinked) {
    // The link in /proc is read in this process, where it is the test program. Inside the shell
    // command it would name another program.
    for (const std::string& program :
         {std::string(KOB_BINARY_DIR) + "/kob", std::filesystem::read_symlink("/proc/self/exe").string()}) {
        int status = -1;
        const std::string libraries = testsupport::runCommand("ldd '" + program + "'", status);
        ASSERT_EQ(status, 0) << program;
        // Shows that ldd did list the libraries, so that the missing name in the next check means
        // something.
        EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
        EXPECT_EQ(libraries.find("libarchive"), std::string::npos) << program << "\n" << libraries;
    }
    source("A.TXT", "a file");
    Mounted m(make("a.zip", "zip -q ../a.zip A.TXT"));
    ASSERT_TRUE(m.status.ok()) << m.reason;
    EXPECT_EQ(m.content("A.TXT"), "a file");
    // RTLD_NOLOAD gives a handle only when the library is already in the process, so a handle here
    // shows that the mount loaded it. Comparing an address from it with the drive's own pointer
    // shows that the drive calls this very library.
    void* opened = ::dlopen(dos::ArchiveLibraryName, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(dos::archiveLibrary().archive_read_next_header),
              ::dlsym(opened, "archive_read_next_header"));
    ::dlclose(opened);
}

// A library that cannot be opened leaves the archive not ready, with the file and the loader's reason;
// the one in use stays so, and an archive mounts again once the name is the library's.
TEST_F(ArchiveDrive, WithoutTheLibraryAnArchiveIsNotReady) {
    source("A.TXT", "a file");
    const std::string zip = make("a.zip", "zip -q ../a.zip A.TXT");
    const std::string missing = "libkob-no-such-archive.so.0";
    // The name holds for the whole process and not for one mount, so it has to be set back before
    // the test ends, or later tests could not mount.
    dos::setArchiveLibraryName(missing);
    {
        Mounted m(zip);
        EXPECT_EQ(m.status.error(), dos::DosError::NotReady);
        EXPECT_FALSE(m.volume);
        // rfind with position 0 looks just at the start of the text, so this asks whether the
        // reason begins with the file and the library. The loader's own words follow and differ
        // between systems, so they are not pinned.
        EXPECT_EQ(m.reason.rfind(zip + ": archives cannot be read: " + missing + ": ", 0), 0u) << m.reason;
        // A file that is not there says so before any library is asked for.
        Mounted gone(dir_ + "gone.zip");
        EXPECT_EQ(gone.status.error(), dos::DosError::FileNotFound) << gone.reason;
    }
    dos::setArchiveLibraryName("");
    Mounted m(zip);
    ASSERT_TRUE(m.status.ok()) << m.reason;
    EXPECT_EQ(m.content("A.TXT"), "a file");
}
