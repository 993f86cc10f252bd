// Every caller of the DOS calls works unchanged on any kind of drive: one table of calls (create, write,
// read, seek, dates, rename, replace, delete, directories, attributes, searches, identities, free space)
// run in the same order on a host directory and on a FAT image made by mkfs.fat and mcopy with the same
// files, each answer pinned and the same on both. And an entry of a volume is told by the entry, not by
// its name: a file another program put under the same name is another file after the volume is mounted
// again, and a delete of the file that was listed refuses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fat_helpers.h"
#include "platform/dos/attr.h"
#include "platform/dos/dirs.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/files.h"
#include "platform/dos/search.h"
#include "platform/dos/time.h"
#include "platform/dos/volumedrive.h"
#include "support/dostree.h"

using namespace kob;
using fattest::shell;
using fattest::shq;

namespace {

// What README.TXT holds until the step that replaces it; after that it is the 8 bytes "replaced",
// which is the size the searches further down expect.
const std::string Readme = "first line\r\nsecond line\r\n";
const std::string Data = fattest::patterned(3000, 5);

// Turns an error into words, so a whole step can be written as one line of text and compared as
// such. An error without words here shows as its number, and still differs from the expected
// answer.
std::string said(dos::DosError e) {
    switch (e) {
    case dos::DosError::None: return "ok";
    case dos::DosError::InvalidFunction: return "invalid function";
    case dos::DosError::FileNotFound: return "file not found";
    case dos::DosError::PathNotFound: return "path not found";
    case dos::DosError::AccessDenied: return "access denied";
    case dos::DosError::InvalidHandle: return "invalid handle";
    case dos::DosError::RemoveCurrentDirectory: return "current directory";
    case dos::DosError::NoMoreFiles: return "no more files";
    case dos::DosError::FileExists: return "file exists";
    default: return "error " + std::to_string(static_cast<int>(e));
    }
}
std::string said(const dos::Status& s) { return s.ok() ? "ok" : said(s.error()); }
// Two overloads because seeks answer a 64-bit position and opens, reads and writes an int. Either
// shows its number when it worked: a seek to 6 is "6".
std::string said(const dos::Result<int64_t>& r) { return r.ok() ? std::to_string(r.value()) : said(r.error()); }
std::string said(const dos::Result<int>& r) { return r.ok() ? std::to_string(r.value()) : said(r.error()); }

// The whole file, or why it cannot be read.
std::string contents(const std::string& path) {
    // An error comes back as words in place of the bytes, which lets a step show a missing file
    // with the same call that shows its content. A test file must therefore not hold such words
    // itself.
    const dos::Result<int> h = dos::openFile(path, dos::OpenMode::Read);
    if (h.failed()) return said(h.error());
    std::string bytes;
    char buffer[700];
    for (;;) {
        const dos::Result<int> n = dos::readFile(h.value(), buffer, sizeof buffer);
        if (n.failed()) return said(n.error());
        if (n.value() == 0) break;
        bytes.append(buffer, static_cast<size_t>(n.value()));
    }
    return bytes + (dos::closeFile(h.value()).ok() ? "" : " (close failed)");
}

// A new file of `bytes` made as a program makes one: create, write, close.
std::string put(const std::string& path, const std::string& bytes, bool exclusive = false) {
    // createNewFile refuses a name that is taken, while createFile writes over a file. The second
    // step tries both: the first answers "file exists", and a plain create on SUB "access denied",
    // as it is a directory.
    const dos::Result<int> h = exclusive ? dos::createNewFile(path) : dos::createFile(path);
    if (h.failed()) return said(h.error());
    // The count of a DOS write is 16 bits wide, so `bytes` may hold at most 65535. The largest
    // file made here has 20000.
    const dos::Result<int> written = dos::writeFile(h.value(), bytes.data(), static_cast<uint16_t>(bytes.size()));
    // Closed before the result of the write is looked at, so a failed write leaves no handle open
    // for the count at the end of the table test. If both fail, the write's error is the one
    // reported.
    const dos::Status closed = dos::closeFile(h.value());
    return written.failed() ? said(written.error()) : closed.failed() ? said(closed) : "ok";
}

// What a search finds: "NAME attributes size" for each, in byte order, or why it found nothing.
std::string found(const std::string& pattern, uint8_t attributes) {
    std::vector<std::string> names;
    dos::FindData d;
    dos::Status s = dos::findFirst(pattern, attributes, &d);
    if (s.failed()) return said(s);
    // Starts with the entry that findFirst already put in `d`, then lets findNext overwrite it.
    // Any failure of findNext ends the list, the normal end being "no more files".
    for (; s.ok(); s = dos::findNext(&d))
        names.push_back(std::string(d.name) + " " + std::to_string(d.attribute) + " " + std::to_string(d.size));
    // A host directory and a FAT directory list in different orders, so without the sort the same
    // entries would not give the same answer.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The attribute as a decimal number, the sum of its bits: 32 for archive, 16 for a directory, 34
// for archive and hidden.
std::string attributesOf(const std::string& path) {
    uint8_t a = 0;
    const dos::Status s = dos::getAttributes(path, &a);
    return s.ok() ? std::to_string(a) : said(s);
}

// A: a host directory, B: a 1.44 MB FAT12 image; both labelled GAMES and holding README.TXT (dated
// 2001-02-03 04:05:06), SUB\DATA.BIN and a hidden HIDDEN.SYS.
class EveryDrive : public ::testing::Test {
protected:
    void SetUp() override {
        // Two equal trees: "host" is drive A itself and will be changed by the steps, "files" is
        // what the image is filled from. The date is set after the write, which would have changed
        // it.
        for (const char* dir : {"host", "files"}) {
            const std::string d = dir;
            tree.makeDir(d + "/SUB");
            tree.write(d + "/README.TXT", Readme);
            tree.write(d + "/SUB/DATA.BIN", Data);
            tree.write(d + "/HIDDEN.SYS", "x");
            shell("touch -d '2001-02-03 04:05:06' " + shq(tree.path(d + "/README.TXT")));
        }
        image = fattest::makeImage(tree.root() + "/", "games.img", "-n GAMES", 1440);
        int status = 0;
        // mcopy -m keeps the files' dates and -s takes SUB with what is in it. The host files have
        // no hidden bit to copy, so mattrib sets it in the image.
        const std::string out = shell("cd " + shq(tree.path("files")) + " && mcopy -m -s -i " + shq(image) +
                                          " README.TXT SUB HIDDEN.SYS :: && mattrib -i " + shq(image) + " +h ::HIDDEN.SYS",
                                      &status);
        ASSERT_EQ(status, 0) << out;
        // The image carries its label from mkfs.fat; a host directory has none, so A is given
        // GAMES by the second argument. Both drives then answer a search for the label alike.
        ASSERT_TRUE(dos::setDriveMap("A=" + tree.path("host") + ";B=" + image, "A=GAMES"));
        // Done through the DOS call and so only after the drives are mapped. Archive is named
        // along with hidden because the call sets the whole attribute, and the image's file has
        // both: 2 + 32 = 34.
        ASSERT_TRUE(dos::setAttributes("A:\\HIDDEN.SYS", dos::AttrHidden | dos::AttrArchive).ok());
    }
    // Lets go of the image before `tree`, which holds the image file, is destroyed with the test
    // object.
    void TearDown() override { dos::unmountDriveVolumes(); }

    testsupport::DosTree tree;
    std::string image;
};

// Answers in the order of their calls, one word group after another (the operands of << are taken in
// order, those of + are not).
struct Answer {
    std::string text;
    // One space goes between two parts, none before the first. A part that starts with a space of
    // its own therefore shows two, as in the answer of the seek step.
    Answer& operator<<(const std::string& part) {
        if (!text.empty()) text += ' ';
        text += part;
        return *this;
    }
};

// One step of the table: its calls on the drive `d` ("A:" or "B:"), each answer in words, "|" between
// groups.
struct Step {
    // Shown by SCOPED_TRACE when the step fails.
    const char* what;
    // A plain function pointer, so the lambdas of the table can capture nothing: the drive comes
    // in as `d`, and all else a step needs must be on that drive.
    std::string (*call)(const std::string& d);
    const char* answer;
};

// The steps build on one another, so their order counts. NEW.TXT is made in the first, cut and
// dated in the next ones, renamed to SUB\MOVED.TXT and at last deleted; README.TXT is replaced
// half way. A step put in between must leave the drive as it found it, or the searches after it
// list something else.
const Step Steps[] = {
    {"make, write and read back a file",
     [](const std::string& d) { return (Answer{} << put(d + "\\NEW.TXT", "hello world") << contents(d + "\\NEW.TXT")).text; },
     "ok hello world"},
    {"a new file where the name is taken",
     [](const std::string& d) { return (Answer{} << put(d + "\\NEW.TXT", "x", true) << put(d + "\\SUB", "x")).text; },
     "file exists access denied"},
    {"seek and write in the middle, then cut at a position",
     [](const std::string& d) {
         const dos::Result<int> h = dos::openFile(d + "\\NEW.TXT", dos::OpenMode::ReadWrite);
         if (h.failed()) return said(h.error());
         const int f = h.value();
         // One more than the two bytes read, and zeroed, so that it ends as a C string when it
         // becomes part of the answer.
         char piece[3] = {};
         Answer a;
         // "hello world" is 11 bytes. WORLD written at 6 leaves the position at 11; 6 back from
         // the end is 5, where two bytes are " W". The write of 0 bytes at 5 cuts the file there,
         // so the end is then 5 and "hello" is left.
         a << said(dos::seekFile(f, 6, dos::SeekFrom::Start)) << said(dos::writeFile(f, "WORLD", 5))
           << said(dos::seekFile(f, 0, dos::SeekFrom::Current)) << said(dos::seekFile(f, -6, dos::SeekFrom::End))
           << said(dos::readFile(f, piece, 2)) << piece << "|" << said(dos::seekFile(f, 5, dos::SeekFrom::Start))
           << said(dos::writeFile(f, "", 0)) << said(dos::seekFile(f, 0, dos::SeekFrom::End))
           << said(dos::closeFile(f)) << "|" << contents(d + "\\NEW.TXT");
         return a.text;
     },
     "6 5 11 5 2  W | 5 0 5 ok | hello"},
    {"a date set by handle, read by handle and by search",
     [](const std::string& d) {
         // Open for reading is enough to set the date. The time has 0 seconds, so nothing is lost
         // to DOS's steps of two seconds.
         const dos::Result<int> h = dos::openFile(d + "\\NEW.TXT", dos::OpenMode::Read);
         if (h.failed()) return said(h.error());
         const dos::DosStamp set{dos::packDate(1999, 12, 31), dos::packTime(23, 58, 0)};
         dos::DosStamp got{};
         dos::FindData f;
         Answer a;
         // The search comes after the close, so it answers what the directory entry holds and not
         // what an open handle remembers.
         a << said(dos::setFileStamp(h.value(), set)) << said(dos::getFileStamp(h.value(), &got))
           << said(dos::closeFile(h.value())) << said(dos::findFirst(d + "\\NEW.TXT", 0, &f));
         const bool same = got.date == set.date && got.time == set.time && f.date == set.date && f.time == set.time;
         return (a << (same ? "same" : "differs")).text;
     },
     "ok ok ok ok same"},
    {"the date of a file as it was copied in",
     [](const std::string& d) {
         dos::FindData f;
         Answer a;
         a << said(dos::findFirst(d + "\\README.TXT", 0, &f));
         // README.TXT still has the date that touch gave it. The step that replaces the file comes
         // later and must stay after this one.
         const bool dated = f.date == dos::packDate(2001, 2, 3) && f.time == dos::packTime(4, 5, 6);
         return (a << (dated ? "2001-02-03 04:05:06" : "another date")).text;
     },
     "ok 2001-02-03 04:05:06"},
    {"rename within the drive, never over a name",
     [](const std::string& d) {
         // In turn: a move into another directory, a target that is taken, a source that is
         // missing, a target directory that is missing, and a file renamed to its own name in
         // capitals, which is not refused as taken. The contents at the end show that the second
         // rename left MOVED.TXT alone.
         Answer a;
         a << said(dos::renameFile(d + "\\NEW.TXT", d + "\\SUB\\MOVED.TXT"))
           << said(dos::renameFile(d + "\\README.TXT", d + "\\SUB\\MOVED.TXT"))
           << said(dos::renameFile(d + "\\NONE.TXT", d + "\\OTHER.TXT"))
           << said(dos::renameFile(d + "\\README.TXT", d + "\\NO\\README.TXT"))
           << said(dos::renameFile(d + "\\readme.txt", d + "\\README.TXT")) << "|"
           << contents(d + "\\SUB\\MOVED.TXT") << "|" << contents(d + "\\NEW.TXT");
         return a.text;
     },
     "ok access denied file not found path not found ok | hello | file not found"},
    {"a directory renamed only within its parent",
     [](const std::string& d) {
         // A file may move to another directory, as the step before shows, but a directory may
         // not. D1 is still in place after the refusal, so the rename to D2 and its removal work.
         Answer a;
         a << said(dos::makeDirectory(d + "\\D1")) << said(dos::renameFile(d + "\\D1", d + "\\SUB\\D1"))
           << said(dos::renameFile(d + "\\D1", d + "\\D2")) << said(dos::removeDirectory(d + "\\D2"));
         return a.text;
     },
     "ok access denied ok ok"},
    {"a finished copy takes the place of the file it replaces",
     [](const std::string& d) {
         // replaceFile takes the copy's name away: TMP1.$$$ is gone after it. With false as the
         // last argument a name that is taken is refused, and a directory cannot be replaced
         // either way. Both refusals leave TMP2.$$$ behind, as the delete at the end shows by
         // working.
         Answer a;
         a << put(d + "\\TMP1.$$$", "replaced", true) << said(dos::replaceFile(d + "\\TMP1.$$$", d + "\\README.TXT"))
           << "|" << contents(d + "\\README.TXT") << "|" << contents(d + "\\TMP1.$$$") << "|"
           << put(d + "\\TMP2.$$$", "again", true)
           << said(dos::replaceFile(d + "\\TMP2.$$$", d + "\\README.TXT", {}, false))
           << said(dos::replaceFile(d + "\\TMP2.$$$", d + "\\SUB"))
           << said(dos::deleteFile(d + "\\TMP2.$$$"));
         return a.text;
     },
     "ok ok | replaced | file not found | ok file exists access denied ok"},
    {"a read-only file is never written, replaced or deleted",
     [](const std::string& d) {
         const std::string file = d + "\\README.TXT";
         Answer a;
         // Setting read-only alone drops the archive bit, so the attribute reads 1. Opening to
         // write, creating over it, replacing and deleting are then all refused, and TMP3.$$$
         // outlives its failed replace. Setting 32 again at the end is needed by the steps that
         // follow, which change the file or expect that number.
         a << said(dos::setAttributes(file, dos::AttrReadOnly)) << attributesOf(file) << "|"
           << said(dos::openFile(file, dos::OpenMode::Write).status()) << put(file, "x") << "|"
           << put(d + "\\TMP3.$$$", "x", true) << said(dos::replaceFile(d + "\\TMP3.$$$", file))
           << said(dos::deleteFile(d + "\\TMP3.$$$")) << said(dos::deleteFile(file)) << "|"
           << said(dos::setAttributes(file, dos::AttrArchive)) << attributesOf(file) << "|" << contents(file);
         return a.text;
     },
     "ok 1 | access denied access denied | ok access denied ok access denied | ok 32 | replaced"},
    {"delete",
     [](const std::string& d) {
         Answer a;
         // The same file twice, to tell a file that is gone from a directory that never was: the
         // one is "file not found", the other "path not found". A directory and the root are
         // refused.
         a << said(dos::deleteFile(d + "\\SUB\\MOVED.TXT")) << said(dos::deleteFile(d + "\\SUB\\MOVED.TXT"))
           << said(dos::deleteFile(d + "\\NO\\X.TXT")) << said(dos::deleteFile(d + "\\SUB"))
           << said(dos::deleteFile(d + "\\"));
         return a.text;
     },
     "ok file not found path not found access denied access denied"},
    {"make and remove directories, one level, only an empty one",
     [](const std::string& d) {
         Answer a;
         // NEWDIR is refused while F.TXT is in it and goes once the file is deleted. Removing it
         // again is "file not found"; a file and the root are "access denied". Only the last part
         // of the path is made, so NO\X fails for want of NO.
         a << said(dos::makeDirectory(d + "\\NEWDIR")) << said(dos::makeDirectory(d + "\\NEWDIR"))
           << said(dos::makeDirectory(d + "\\NO\\X")) << "|" << put(d + "\\NEWDIR\\F.TXT", "f")
           << said(dos::removeDirectory(d + "\\NEWDIR")) << said(dos::deleteFile(d + "\\NEWDIR\\F.TXT"))
           << said(dos::removeDirectory(d + "\\NEWDIR")) << "|" << said(dos::removeDirectory(d + "\\NEWDIR"))
           << said(dos::removeDirectory(d + "\\README.TXT")) << said(dos::removeDirectory(d + "\\"));
         return a.text;
     },
     "ok access denied path not found | ok access denied ok ok | file not found access denied access denied"},
    {"the current directory is never removed",
     [](const std::string& d) {
         Answer a;
         // Goes back to the root before the second try. Were the step to end inside HERE, the
         // directory would stay and show up in the searches below.
         a << said(dos::makeDirectory(d + "\\HERE")) << said(dos::enterDirectory(d + "\\HERE"))
           << said(dos::removeDirectory(d + "\\HERE")) << said(dos::enterDirectory(d + "\\"))
           << said(dos::removeDirectory(d + "\\HERE"));
         return a.text;
     },
     "ok ok current directory ok ok"},
    {"attributes",
     [](const std::string& d) {
         Answer a;
         // SYSTEM and ARCHIVE make 4 + 32 = 36. The last call puts DATA.BIN back to 32, the number
         // the mask searches expect.
         a << attributesOf(d + "\\HIDDEN.SYS") << attributesOf(d + "\\SUB") << attributesOf(d + "\\NONE") << "|"
           << said(dos::setAttributes(d + "\\SUB\\DATA.BIN", dos::AttrSystem | dos::AttrArchive))
           << attributesOf(d + "\\SUB\\DATA.BIN") << said(dos::setAttributes(d + "\\SUB\\DATA.BIN", dos::AttrArchive));
         return a.text;
     },
     "34 16 file not found | ok 36 ok"},
    {"find first and next: every entry and the label",
     [](const std::string& d) { return found(d + "\\*.*", dos::AttrAll); },
     "GAMES 8 0, HIDDEN.SYS 34 1, README.TXT 32 8, SUB 16 0"},
    {"find first and next: what the attributes leave out",
     [](const std::string& d) {
         Answer a;
         // Plain files are found whatever is asked; the hidden and directory bits add entries to
         // them. The volume bit by itself is different and gives the label alone.
         a << found(d + "\\*.*", 0) << "|" << found(d + "\\*.*", dos::AttrDirectory) << "|"
           << found(d + "\\*.*", dos::AttrVolume) << "|" << found(d + "\\*.*", dos::AttrHidden);
         return a.text;
     },
     "README.TXT 32 8 | README.TXT 32 8, SUB 16 0 | GAMES 8 0 | HIDDEN.SYS 34 1, README.TXT 32 8"},
    {"find first and next: masks",
     [](const std::string& d) {
         Answer a;
         // "*." means names without an extension and so finds SUB but not README.TXT. A
         // subdirectory also lists "." and "..", which the root does not, and `sub` in lower case
         // reaches it.
         a << found(d + "\\*.TXT", dos::AttrAll) << "|" << found(d + "\\?EADME.*", 0) << "|"
           << found(d + "\\S*", dos::AttrDirectory) << "|" << found(d + "\\sub\\*.*", dos::AttrDirectory) << "|"
           << found(d + "\\SUB\\DATA.BIN", 0) << "|" << found(d + "\\*.", dos::AttrDirectory);
         return a.text;
     },
     "README.TXT 32 8 | README.TXT 32 8 | SUB 16 0 | . 16 0, .. 16 0, DATA.BIN 32 3000 | DATA.BIN 32 3000 | SUB 16 0"},
    {"find first: nothing there, no such directory",
     [](const std::string& d) {
         Answer a;
         // A file used as a directory is a missing path, as NO is. A path that ends in "\" has no
         // name to look for and answers "no more files".
         a << found(d + "\\NONE.*", dos::AttrAll) << "|" << found(d + "\\NO\\*.*", dos::AttrAll) << "|"
           << found(d + "\\README.TXT\\*.*", dos::AttrAll) << "|" << found(d + "\\", dos::AttrAll);
         return a.text;
     },
     "file not found | path not found | path not found | no more files"},
    {"the file listed is the file open, another file is another",
     [](const std::string& d) {
         dos::FindData f;
         dos::HostId listed, reading, other;
         Answer a;
         // Three ways to the same file must agree: what the search put in f.host, the identity
         // asked for by name, here in lower case, and that of an open handle. DATA.BIN is there to
         // show that the identities are not simply all equal.
         a << said(dos::findFirst(d + "\\README.TXT", 0, &f)) << said(dos::listedIdentity(d + "\\readme.txt", &listed));
         const dos::Result<int> h = dos::openFile(d + "\\README.TXT", dos::OpenMode::Read);
         if (h.failed()) return said(h.error());
         a << said(dos::handleIdentity(h.value(), "README.TXT", &reading)) << said(dos::closeFile(h.value()))
           << said(dos::listedIdentity(d + "\\SUB\\DATA.BIN", &other));
         a << (f.host == listed && listed == reading ? "same" : "not the same");
         return (a << (other == listed ? "same" : "another")).text;
     },
     "ok ok ok ok ok same another"},
    {"a directory by two paths is one",
     [](const std::string& d) {
         dos::EntryIdentity x, y, root;
         Answer a;
         // SUB and "SUB\." must give the same inode and device, and the root another inode, so a
         // program can notice that two paths lead to one place.
         a << said(dos::entryIdentity(d + "\\SUB", &x)) << said(dos::entryIdentity(d + "\\SUB\\.", &y))
           << said(dos::entryIdentity(d + "\\", &root));
         a << (x.directory && x.reachable && !x.link ? "directory" : "not a directory");
         a << (x.inode == y.inode && x.device == y.device ? "same" : "not the same");
         return (a << (x.inode == root.inode ? "same" : "another")).text;
     },
     "ok ok ok directory same another"},
    {"a delete only of what was looked at",
     [](const std::string& d) {
         const std::string file = d + "\\GOES.TXT";
         dos::HostId id;
         int64_t size = 0, modified = 0;
         Answer a;
         // The identity, size and date are taken as a listing would take them. A size off by one
         // is refused and the file stays; with the right values the second call deletes it, so
         // contents() finds nothing.
         a << put(file, "goes") << said(dos::listedIdentity(file, &id, &size, &modified));
         a << said(dos::deleteUnchanged(file, id, size + 1, modified)) << said(dos::deleteUnchanged(file, id, size, modified));
         return (a << contents(file)).text;
     },
     "ok ok access denied ok file not found"},
    {"what a host drive can do and a DOS disk cannot, answered alike",
     [](const std::string& d) {
         Answer a;
         a << said(dos::deleteLink(d + "\\README.TXT"));  // none here
         dos::Destination to;
         a << said(dos::resolveDestination(d + "\\COPY.TXT", &to)) << (dos::reachedByAlias(to) ? "alias" : "no alias");
         const dos::Result<int> in = dos::openFile(d + "\\README.TXT", dos::OpenMode::Read);
         const dos::Result<int> made = dos::createNewFile(d + "\\COPY.TXT");
         if (in.failed() || made.failed()) return (a << "cannot open").text;
         // The fast copy may not be available for a drive, and then a program copies through its
         // own buffer. Either answer is right, so both give the same words and the two drives can
         // still be compared.
         const int64_t copied = dos::copyBlock(in.value(), made.value(), 4);
         a << (copied == 4 || copied == dos::CopyBlockUnavailable ? "copied or through the buffer" : "failed");
         a << said(dos::copyHostMode(dos::FileStatus{}, made.value()));
         int64_t start = 0, end = 0;
         // README.TXT holds "replaced", 8 bytes, so from position 2 the data runs from 2 to 8.
         // This must work on a drive that cannot tell holes from data, too.
         a << said(dos::dataExtent(in.value(), 2, &start, &end)) << std::to_string(start) << std::to_string(end);
         a << said(dos::closeFile(in.value())) << said(dos::closeFile(made.value()))
           << said(dos::deleteFile(d + "\\COPY.TXT"));
         return a.text;
     },
     "access denied ok no alias copied or through the buffer ok ok 2 8 ok ok ok"},
    {"free space answered before and after a file takes some",
     [](const std::string& d) {
         // The call takes the drive as a number: 0 for "A:", 1 for "B:".
         const int drive = d[0] - 'A';
         uint64_t before = 0, after = 0;
         Answer a;
         const bool asked = dos::freeBytes64(drive, &before);
         a << put(d + "\\BIG.DAT", fattest::patterned(20000, 1));
         const bool again = dos::freeBytes64(drive, &after);
         // Just asks that both answers came and that there was room. The amounts differ between a
         // host disk and a floppy image, and other programs use the host disk too, so no number is
         // pinned.
         a << (asked && again && before > 0 ? "answered" : "not answered");
         return (a << said(dos::deleteFile(d + "\\BIG.DAT"))).text;
     },
     "ok answered ok"},
};

}  // namespace

TEST_F(EveryDrive, TheSameCallsGiveTheSameAnswersOnAHostDriveAndAnImage) {
    // Each step runs on both drives before the next begins. The host's answer is checked against
    // the table and the image's against the host's, so a message tells whether the two differ or
    // both have moved away from the table.
    for (const Step& step : Steps) {
        SCOPED_TRACE(step.what);
        const std::string onHost = step.call("A:");
        const std::string onImage = step.call("B:");
        EXPECT_EQ(onHost, step.answer) << "on the host drive";
        EXPECT_EQ(onImage, onHost) << "on the image";
    }
    // Each step has to close what it opens. A handle left over from any of them shows here.
    EXPECT_EQ(dos::openHandleCount(), 0);
    // The volumes are unmounted first, so that fsck reads the image as the drive leaves it and not
    // while it is in use.
    dos::unmountDriveVolumes();
    EXPECT_EQ(fattest::fsckFindings(image), "");
}

// The image holds FILE.TXT in its second cluster (the first is free: GONE.TXT was deleted) and an empty
// EMPTY.TXT; C: is a ZIP of the same two files. Each row lists a file, lets another program work on the
// image (mcopy -o, as the shell runs one) and mounts the volumes again, as the shell does after it.
TEST_F(EveryDrive, AFileReplacedUnderItsNameIsAnotherEntry) {
    tree.makeDir("put");
    tree.write("put/GONE.TXT", "gone");
    tree.write("put/FILE.TXT", "the old bytes\r\n");
    tree.write("put/EMPTY.TXT", "");
    // Both texts are 15 bytes and get the same date below. The replacement can thus not be told by
    // name, size or date.
    tree.write("put/NEW.TXT", "the new bytes\r\n");  // as long as the old, and of the same date
    for (const char* name : {"FILE.TXT", "EMPTY.TXT", "NEW.TXT"})
        shell("touch -d '2001-02-03 04:05:06' " + shq(tree.path(std::string("put/") + name)));
    const std::string disk = fattest::makeImage(tree.root() + "/", "disk.img", "", 1440);
    int status = 0;
    // GONE.TXT goes in first to take the first cluster and is then deleted, so that cluster is
    // free when FILE.TXT is written again and the new data can land somewhere else.
    std::string out = shell("cd " + shq(tree.path("put")) + " && mcopy -m -i " + shq(disk) +
                                " GONE.TXT FILE.TXT EMPTY.TXT :: && mdel -i " + shq(disk) +
                                " ::GONE.TXT && zip -q ../put.zip FILE.TXT EMPTY.TXT",
                            &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(dos::setDriveMap("A=" + tree.path("host") + ";B=" + disk + ";C=" + tree.path("put.zip")));
    const std::string newFile = shq(tree.path("put/NEW.TXT"));
    struct Row {
        const char* what;
        const char* path;
        std::string program;  // run on the image between the listing and the look; empty: none
        // Whether the entry must still count as the same one after the volumes are mounted again.
        bool unchanged;
    };
    // The rows without a program show that mounting again does not by itself change an identity,
    // for a file, an archive's member and an empty file that has no cluster. The last row gives
    // EMPTY.TXT data, so there the size changes as well.
    const Row rows[] = {
        {"a file left as it was", "B:\\FILE.TXT", "", true},
        {"an archive's file, mounted again", "C:\\FILE.TXT", "", true},
        {"an empty file left as it was", "B:\\EMPTY.TXT", "", true},
        {"a file replaced by one of the same size and date", "B:\\FILE.TXT",
         "mcopy -m -o -i " + shq(disk) + " " + newFile + " ::FILE.TXT", false},
        {"an empty file replaced by one with data", "B:\\EMPTY.TXT",
         "mcopy -m -o -i " + shq(disk) + " " + newFile + " ::EMPTY.TXT", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        dos::FindData listed;
        ASSERT_TRUE(dos::findFirst(r.path, 0, &listed).ok());
        dos::HostId id;
        int64_t size = 0, modified = 0;
        ASSERT_TRUE(dos::listedIdentity(r.path, &id, &size, &modified).ok());
        // The search and the question by name must agree before anything is changed, since the
        // delete below uses the identity from the search.
        ASSERT_EQ(id, listed.host);
        // The clusters FILE.TXT lies in, as mtools shows them, kept to prove later that the
        // replacement really moved the data.
        const std::string clustersBefore = shell("mshowfat -i " + shq(disk) + " ::FILE.TXT");
        if (!r.program.empty()) {
            out = shell(r.program, &status);
            ASSERT_EQ(status, 0) << out;
        }
        // The drive may hold what it read of the image before the other program changed it.
        // Mounting again makes it read the entries anew.
        dos::remountDriveVolumes();
        dos::HostId now;
        ASSERT_TRUE(dos::listedIdentity(r.path, &now).ok());
        EXPECT_EQ(now == id, r.unchanged);
        if (r.unchanged) continue;
        // Nothing but the entry tells it: the name, the size and the date are the old ones.
        int64_t nowSize = 0, nowModified = 0;
        ASSERT_TRUE(dos::listedIdentity(r.path, &now, &nowSize, &nowModified).ok());
        // EMPTY.TXT is left out of this check because it grew from 0 to 15 bytes.
        if (std::string(r.path) == "B:\\FILE.TXT") {
            EXPECT_EQ(nowSize, size);
            EXPECT_EQ(nowModified, modified);
            EXPECT_NE(shell("mshowfat -i " + shq(disk) + " ::FILE.TXT"), clustersBefore);
        }
        // The values are those of the old listing. The second call gives -1 and 0 for size and
        // date instead, and is refused as well, so it is the identity that stops it. The contents
        // after both show that the new file was not touched.
        EXPECT_EQ(dos::deleteUnchanged(r.path, listed.host, size, modified).error(), dos::DosError::AccessDenied);
        EXPECT_EQ(dos::deleteUnchanged(r.path, listed.host, -1, 0).error(), dos::DosError::AccessDenied);
        EXPECT_EQ(contents(r.path), "the new bytes\r\n");
    }
    // The file as it is now is what a delete of it takes.
    dos::HostId id;
    int64_t size = 0, modified = 0;
    // Asked anew, the identity is that of the file now there, and a delete with it goes through.
    // The refusals above were thus for the old identity and not for the file.
    ASSERT_TRUE(dos::listedIdentity("B:\\FILE.TXT", &id, &size, &modified).ok());
    EXPECT_TRUE(dos::deleteUnchanged("B:\\FILE.TXT", id, size, modified).ok());
    EXPECT_EQ(contents("B:\\FILE.TXT"), "file not found");
    dos::unmountDriveVolumes();
    EXPECT_EQ(fattest::fsckFindings(disk), "");
}
