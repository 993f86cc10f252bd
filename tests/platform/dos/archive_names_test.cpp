// Member paths of archives: which text a name is in, its components, and the paths left out because
// they could reach outside the drive's tree; DOS names of a directory's members.
#include <gtest/gtest.h>

#include "base/sjis.h"
#include "platform/dos/archive_names.h"

using namespace kob;

namespace {

struct PathCase {
    const char* name;  // as libarchive gives it
    bool asBytes;      // one Latin-1 character per byte (the LZH reading)
    dos::MemberPathKind kind;
    std::vector<std::string> components;  // the bytes expected
    dos::NameText text;
    bool directory;
};

}  // namespace

TEST(ArchiveNames, MemberPaths) {
    using K = dos::MemberPathKind;
    using T = dos::NameText;
    const PathCase cases[] = {
        {"a/b.txt", false, K::Inside, {"a", "b.txt"}, T::Utf8, false},
        {"./a/./b/", false, K::Inside, {"a", "b"}, T::Utf8, true},
        {"dir\\file.txt", false, K::Inside, {"dir", "file.txt"}, T::Utf8, false},
        {"./", false, K::Root, {}, T::Utf8, true},
        {".", false, K::Root, {}, T::Utf8, false},
        {"/abs.txt", false, K::Unsafe, {}, T::Utf8, false},
        {"\\abs.txt", false, K::Unsafe, {}, T::Utf8, false},
        {"../up.txt", false, K::Unsafe, {}, T::Utf8, false},
        {"a/../../up.txt", false, K::Unsafe, {}, T::Utf8, false},
        {"a\\..\\up.txt", false, K::Unsafe, {}, T::Utf8, false},
        {"a//b.txt", false, K::Unsafe, {}, T::Utf8, false},
        {"C:\\x.txt", false, K::Unsafe, {}, T::Utf8, false},
        {"c:x.txt", false, K::Unsafe, {}, T::Utf8, false},
        {"", false, K::Unsafe, {}, T::Utf8, false},
        {"a/c:x.txt", false, K::Inside, {"a", "c:x.txt"}, T::Utf8, false},
        // UTF-8 as it stands; a backslash after a UTF-8 character separates.
        {"\xe8\xa1\xa8\xe7\xa4\xba/\xe3\x81\x81\\x", false, K::Inside,
         {"\xe8\xa1\xa8\xe7\xa4\xba", "\xe3\x81\x81", "x"}, T::Utf8, false},
        // Not UTF-8: Shift-JIS, where 0x5C after a lead byte is a trail byte ("表示\ソ").
        {"\x95\x5c\x8e\xa6\\\x83\x5c.TXT", false, K::Inside, {"\x95\x5c\x8e\xa6", "\x83\x5c.TXT"}, T::ShiftJis, false},
        // The LZH reading: bytes as Latin-1 characters, and the trail byte libarchive made a "/" put back.
        {"\xc2\x95/\xc2\x8e\xc2\xa6/\xc2\x83/\xc2\x83t\xc2\x83g.TXT", true, K::Inside,
         {"\x95\x5c\x8e\xa6", "\x83\x5c\x83t\x83g.TXT"}, T::ShiftJis, false},
        {"\xc2\x83\x65\xc2\x83X\xc2\x83g.TXT", true, K::Inside, {"\x83\x65\x83X\x83g.TXT"}, T::ShiftJis, false},
        // An LZH name that is UTF-8 and no Shift-JIS; and one its header's code page had converted.
        {"\xc3\xa3\xc2\x81\xc2\x82.txt", true, K::Inside, {"\xe3\x81\x82.txt"}, T::Utf8, false},
        {"\xe8\xa1\xa8.txt", true, K::Inside, {"\xe8\xa1\xa8.txt"}, T::Utf8, false},
    };
    for (const PathCase& c : cases) {
        dos::MemberPath path;
        EXPECT_EQ(dos::memberPath(c.name, c.asBytes, &path), c.kind) << c.name;
        if (c.kind == K::Unsafe) continue;
        EXPECT_EQ(path.components, c.components) << c.name;
        EXPECT_EQ(path.directory, c.directory) << c.name;
        if (c.kind == K::Inside) {
            EXPECT_EQ(path.text, c.text) << c.name;
        }
    }
}

TEST(ArchiveNames, DosNamesOfADirectory) {
    // Plain names upper-cased, aliases as a host directory numbers them (in byte order of the names), and
    // two names that read alike still apart.
    const std::vector<std::string> names = {"long file name.text", "readme.txt", "Long File Name.TEXT",
                                            "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.TXT", "a?b", "a?b"};
    const std::vector<std::string> dos = dos::dosNamesOf(names);
    const std::vector<std::string> expected = {"LONGFI~2.TEX", "README.TXT", "LONGFI~1.TEX",
                                               "\x83\x65\x83\x58\x83\x67.TXT", "A_B~1", "A_B~2"};
    EXPECT_EQ(dos, expected);
}

TEST(ArchiveNames, VolumePathsAndLabels) {
    EXPECT_EQ(dos::volumePathNames(""), std::vector<std::string>{});
    EXPECT_EQ(dos::volumePathNames("\\"), std::vector<std::string>{});
    EXPECT_EQ(dos::volumePathNames("\\games\\\x95\x5c\\start.bat"),
              (std::vector<std::string>{"GAMES", "\x95\x5c", "START.BAT"}));
    EXPECT_EQ(dos::volumePathNames("a/b"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(dos::archiveLabel("/tmp/x/games.lzh"), "GAMES");
    EXPECT_EQ(dos::archiveLabel("sources.tar.gz"), "SOURCES");
    EXPECT_EQ(dos::archiveLabel("/a/\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.zip"), "\x83\x65\x83\x58\x83\x67");
    EXPECT_EQ(dos::archiveLabel("/a/longarchivename.zip"), "LONGARCH");
    EXPECT_EQ(dos::archiveLabel("/a/my games.zip"), "");
    EXPECT_EQ(dos::archiveLabel("/a/.hidden.zip"), "");
}
