// Reading directories into the list: order under masks and sort keys, the dot entries, hidden, system and
// read-only files, the volume label, host names that need aliases, the icons, the title and failures.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include "base/sjis.h"
#include "files/doslayer.h"
#include "fixture.h"
#include "viewer/sort.h"

namespace kob::viewer::testing {
namespace {

using Names = std::vector<std::string>;

class Reading : public ViewerModel {};

TEST_F(Reading, RootListsDirectoriesFirstThenFilesAndTheLabelWithoutDotEntries) {
    tree.write("a/zeta.txt", "z");
    tree.write("a/alpha.c", "abc");
    tree.makeDir("a/sub");
    tree.makeDir("a/bin");
    ASSERT_EQ(readDirectory(s), 5);
    EXPECT_EQ(names(), (Names{"BIN", "SUB", "ALPHA.C", "FIXTURE", "ZETA.TXT"}));
    const FileEntry* label = named("FIXTURE");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->attributes & AttrLabel, AttrLabel);
    EXPECT_EQ(named("ALPHA.C")->size, 3u);
    EXPECT_EQ(s.cursor, 1u);
}

TEST_F(Reading, SubdirectoryListsTheSystemsDotDotAsADirectoryAndSkipsDot) {
    tree.makeDir("a/work/inner");
    tree.write("a/work/b.h", "");
    setPath("A:\\WORK");
    ASSERT_EQ(readDirectory(s), 3);
    EXPECT_EQ(names(), (Names{"..", "INNER", "B.H"}));
    EXPECT_EQ(named("..")->attributes & AttrDirectory, AttrDirectory);
}

TEST_F(Reading, MasksFilterFilesOnlyAndAFileMatchingTwoMasksIsListedTwice) {
    tree.makeDir("a/work/docs");
    tree.write("a/work/abc.c", "");
    tree.write("a/work/x.h", "");
    tree.write("a/work/y.txt", "");
    setPath("A:\\WORK");
    setMasks({"*.C", "A*.*"});
    s.sortKey = SortKey::None;  // reading order: directories, then mask by mask
    ASSERT_EQ(readDirectory(s), 4);
    EXPECT_EQ(names(), (Names{"..", "DOCS", "ABC.C", "ABC.C"}));
    EXPECT_EQ(std::string(s.title), "A:/WORK/*.C A*.* 4 dir/file(s) exist.");
}

TEST_F(Reading, HiddenSystemAndReadOnlyFilesAreListedWithTheirAttributes) {
    tree.write("a/.secret", "");
    tree.write("a/plain.txt", "");
    tree.write("a/sys.bin", "");
    tree.write("a/locked.txt", "");
    ASSERT_TRUE(files::setAttributes("A:\\LOCKED.TXT", AttrReadOnly).ok());
    const bool xattrs = ::setxattr(tree.path("a/sys.bin").c_str(), "user.probe", "1", 1, 0) == 0;
    if (xattrs) {
        ASSERT_TRUE(files::setAttributes("A:\\SYS.BIN", AttrSystem).ok());
    }
    ASSERT_EQ(readDirectory(s), 5);
    int hidden = 0;
    for (uint32_t k = 1; k <= s.entryCount; ++k) hidden += (entryAt(s, k)->attributes & AttrHidden) != 0;
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(named("LOCKED.TXT")->attributes & AttrReadOnly, AttrReadOnly);
    if (xattrs) {
        EXPECT_EQ(named("SYS.BIN")->attributes & AttrSystem, AttrSystem);
    }
}

TEST_F(Reading, LongAndJapaneseHostNamesGetEntriesUnderTheirDosNames) {
    tree.write("a/a very long host name.text", "");
    tree.write("a/日本語.txt", "");
    ASSERT_EQ(readDirectory(s), 3);  // with the label
    int aliases = 0;
    bool japanese = false;
    for (const std::string& n : names()) {
        aliases += n.find('~') != std::string::npos;
        japanese |= n == sjis::fromUtf8("日本語.TXT");
    }
    EXPECT_EQ(aliases, 1);
    EXPECT_TRUE(japanese);
}

TEST_F(Reading, ADirectoryThatCannotBeFoundHoldsOnlyTheSyntheticDotDot) {
    setPath("A:\\GONE");
    ASSERT_EQ(readDirectory(s), 1);
    const FileEntry* up = named("..");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->attributes, AttrDirectory | AttrArchive);
    EXPECT_EQ(up->date, 0);
    EXPECT_EQ(up->size, 0u);
}

TEST_F(Reading, ARootWithNothingMatchingGivesAnEmptyListWithoutCursor) {
    tree.write("a/readme.txt", "");
    setMasks({"*.C"});
    EXPECT_EQ(readDirectory(s), 0);
    EXPECT_EQ(s.cursor, 0u);
    EXPECT_EQ(std::string(s.title), "A:/*.C 0 dir/file(s) exist.");
}

TEST_F(Reading, AnEmptyMaskSetReadsAsAllFiles) {
    tree.write("a/readme.txt", "");
    setMasks({});
    EXPECT_EQ(readDirectory(s), 2);
    EXPECT_EQ(std::string(s.masks[0]), "*.*");
    EXPECT_EQ(s.maskCount, 1);
}

TEST_F(Reading, OutOfMemoryFailsTheWholeReadingWithAnEmptyList) {
    for (int i = 0; i < 200; ++i) tree.write("a/f" + std::to_string(i) + ".txt", "");
    heap::setBudget(heap::usedBytes() + 4000);
    EXPECT_EQ(readDirectory(s), -1);
    EXPECT_EQ(s.entryCount, 0u);
    EXPECT_EQ(win::findControlByIndex(list, 1, 1), nullptr);
    heap::setBudget(256ull * 1024 * 1024);
}

TEST_F(Reading, TheIconFollowsTheNameBeforeTheDirectoryBit) {
    struct Case {
        const char* name;
        uint8_t attributes;
        win::Icon icon;
    };
    const Case cases[] = {
        {"PROG.EXE", AttrDirectory, win::Icon::Program}, {"RUN.BAT", 0, win::Icon::Batch},
        {"CMD.COM", 0, win::Icon::Program},              {"x.exe", 0, win::Icon::Program},
        {"DOCS", AttrDirectory, win::Icon::Directory},   {"README.TXT", 0, win::Icon::File},
        {"EXE", 0, win::Icon::File},
    };
    for (const Case& c : cases) EXPECT_EQ(iconFor(c.name, c.attributes), c.icon) << c.name;
}

TEST_F(Reading, TheTitleLeavesOutTheCountPast169CharactersAndAddsNoSeparatorToARoot) {
    setPath("A:\\");
    setMasks({"*.C", "*.H"});
    s.entryCount = 0;
    buildTitle(s);
    EXPECT_EQ(std::string(s.title), "A:/*.C *.H 0 dir/file(s) exist.");
    setPath("B:");
    buildTitle(s);
    EXPECT_EQ(std::string(s.title), "B:*.C *.H 0 dir/file(s) exist.");
    setPath("A:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG");
    setMasks({"AAAAAAAA.AAA", "BBBBBBBB.BBB", "CCCCCCCC.CCC", "DDDDDDDD.DDD", "EEEEEEEE.EEE", "FFFFFFFF.FFF",
              "GGGGGGGG.GGG", "HHHHHHHH.HHH", "IIIIIIII.III", "JJJJJJJJ.JJJ"});
    buildTitle(s);
    const std::string t = s.title;
    EXPECT_EQ(t.find("exist"), std::string::npos);
    EXPECT_LT(t.size(), TitleBytes);  // 70 + 130 bytes do not fit: the title is cut, never overrun
    EXPECT_EQ(t.rfind("A:/AAAAAAAA/", 0), 0u);
}

TEST_F(Reading, ReadingForgetsMarksAndCountsAndRemovingPathsUsesTheListsId) {
    tree.write("a/one.txt", "");
    ASSERT_GT(readDirectory(s), 0);
    addMarked(list->id, "A:\\ONE.TXT");
    addMarked(static_cast<uint16_t>(list->id + 1), "A:\\OTHER.TXT");
    s.markedCount = 1;
    removeViewerPaths(s);
    EXPECT_EQ(markedCount(), 1);
    EXPECT_STREQ(markedSlot(1)->path, "A:\\OTHER.TXT");
    readDirectory(s);
    EXPECT_EQ(s.markedCount, 0u);
}

// ---- sorting ----

class Sorting : public ViewerModel {
protected:
    void SetUp() override {
        ViewerModel::SetUp();
        tree.makeDir("a/w/zdir");
        tree.makeDir("a/w/adir");
        const struct {
            const char* name;
            int size;
            long time;
        } files[] = {
            {"readme", 30, 900000000}, {"makefile", 10, 800000000}, {"a.c", 20, 700000000},
            {"a.h", 40, 1000000000},   {"b.h", 5, 950000000},
        };
        for (const auto& f : files) {
            tree.write(std::string("a/w/") + f.name, std::string(static_cast<size_t>(f.size), 'x'));
            tree.setTime(std::string("a/w/") + f.name, f.time);
        }
        tree.setTime("a/w/zdir", 600000000);
        tree.setTime("a/w/adir", 650000000);
        tree.setTime("a", 500000000);  // the time of the ".." the system lists in A:\W
        setPath("A:\\W");
    }
};

TEST_F(Sorting, EachKeySortsDirectoriesAndFilesApart) {
    struct Case {
        SortKey key;
        Names expected;
    };
    const Case cases[] = {
        {SortKey::Name, {"..", "ADIR", "ZDIR", "A.C", "A.H", "B.H", "MAKEFILE", "README"}},
        {SortKey::Extension, {"..", "ADIR", "ZDIR", "MAKEFILE", "README", "A.C", "A.H", "B.H"}},
        {SortKey::Newest, {"ADIR", "ZDIR", "..", "A.H", "B.H", "README", "MAKEFILE", "A.C"}},
        {SortKey::Oldest, {"..", "ZDIR", "ADIR", "A.C", "MAKEFILE", "README", "B.H", "A.H"}},
    };
    for (const Case& c : cases) {
        s.sortKey = c.key;
        ASSERT_EQ(readDirectory(s), 8);
        EXPECT_EQ(names(), c.expected) << "key " << static_cast<int>(c.key);
    }
}

TEST_F(Sorting, SizeKeysOrderFilesAndKeepDirectoriesFirst) {
    s.sortKey = SortKey::Largest;
    ASSERT_EQ(readDirectory(s), 8);
    Names n = names();
    EXPECT_EQ(Names(n.begin() + 3, n.end()), (Names{"A.H", "README", "A.C", "MAKEFILE", "B.H"}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(named(n[i])->attributes & AttrDirectory) << n[i];
    s.sortKey = SortKey::Smallest;
    sortList(s);
    n = names();
    EXPECT_EQ(Names(n.begin() + 3, n.end()), (Names{"B.H", "MAKEFILE", "A.C", "README", "A.H"}));
}

TEST_F(Sorting, TheCursorStaysOnItsItemAndMarksTravelWithTheRecords) {
    ASSERT_EQ(readDirectory(s), 8);
    const win::Control third = placedItem(s, 3);
    s.cursor = 3;
    auto numberOf = [&](const char* name) {
        for (uint32_t k = 1; k <= s.entryCount; ++k)
            if (entryAt(s, k) == named(name)) return k;
        return 0u;
    };
    s.marks[s.order[numberOf("A.C") - 1]] = EntryMarked;
    s.sortKey = SortKey::Newest;
    sortList(s);
    EXPECT_EQ(s.cursor, 3u);
    EXPECT_EQ(placedItem(s, 3).x, third.x);
    EXPECT_EQ(placedItem(s, 3).y, third.y);
    EXPECT_TRUE(entryMarked(s, numberOf("A.C")));
    EXPECT_EQ(entryAt(s, 8), named("A.C"));
}

TEST(Compare, ExtensionRulesAndSignedSizes) {
    auto entry = [](const char* name, uint32_t size = 0) {
        FileEntry e;
        std::snprintf(e.name, sizeof e.name, "%s", name);
        e.size = size;
        return e;
    };
    EXPECT_LT(compareEntries(SortKey::Extension, entry(".."), entry("A")), 0);
    EXPECT_LT(compareEntries(SortKey::Extension, entry("README"), entry("A.C")), 0);
    EXPECT_LT(compareEntries(SortKey::Extension, entry("A.C"), entry("A.H")), 0);
    EXPECT_LT(compareEntries(SortKey::Extension, entry("A.H"), entry("B.H")), 0);
    EXPECT_LT(compareEntries(SortKey::Name, entry(".."), entry("0")), 0);
    EXPECT_EQ(compareEntries(SortKey::Largest, entry("A", 5), entry("B", 5)), 0);
    // Sizes compare as signed 32-bit numbers: 3 GB counts as negative.
    EXPECT_GT(compareEntries(SortKey::Largest, entry("A", 0xC0000000u), entry("B", 1)), 0);
    EXPECT_EQ(compareEntries(SortKey::None, entry("A"), entry("B")), 0);
}

// ---- masks ----

TEST(MaskLine, SplitsOnBlanksKeepsTenAndCutsAtTwelve) {
    struct Case {
        const char* line;
        std::vector<std::string> masks;
    };
    const Case cases[] = {
        {"*.C  *.H", {"*.C", "*.H"}},
        {"   ", {}},
        {"1 2 3 4 5 6 7 8 9 10 11", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"ABCDEFGHIJKLMNOP.C", {"ABCDEFGHIJKL"}},
        {" *.* ", {"*.*"}},
    };
    for (const Case& c : cases) {
        ViewerState s;
        std::snprintf(s.masks[5], MaskBytes, "OLD");
        splitMaskLine(s, c.line);
        EXPECT_EQ(s.maskCount, c.masks.size()) << c.line;
        for (size_t i = 0; i < c.masks.size(); ++i) EXPECT_EQ(std::string(s.masks[i]), c.masks[i]) << c.line;
        for (size_t i = c.masks.size(); i < MaxMasks; ++i) EXPECT_EQ(s.masks[i][0], '\0') << c.line;
    }
}

}  // namespace
}  // namespace kob::viewer::testing
