// Directory searches: the label and host name order, attribute sets, dot entries, hidden and system bits, recycled
// searches, Japanese names, deep walks and long directories.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "base/sjis.h"
#include "platform/dos/attr.h"
#include "platform/dos/error.h"
#include "platform/dos/search.h"
#include "support/dostree.h"

using namespace kob;

namespace {

struct Found {
    std::string name;
    uint8_t attribute;
    uint32_t size;
    dos::ListedKind listed;
};

std::vector<Found> findAll(const char* pattern, uint8_t attributes,
                           dos::SearchDetail detail = dos::SearchDetail::Full) {
    std::vector<Found> out;
    dos::FindData data;
    for (dos::Status r = dos::findFirst(pattern, attributes, &data, detail); r.ok(); r = dos::findNext(&data))
        out.push_back({data.name, data.attribute, data.size, data.listed});
    return out;
}

std::vector<std::string> names(const std::vector<Found>& found) {
    std::vector<std::string> out;
    for (const Found& f : found) out.push_back(f.name);
    return out;
}

class DosSearch : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mapDrives("A=a", "A=MYDISK");
        tree.write("a/zeta.txt", "12345");
        tree.write("a/Alpha.doc", "");
        tree.write("a/.profile", "p");
        tree.makeDir("a/work");
        tree.write("a/work/inner.c", "int x;");
    }
    testsupport::DosTree tree;
};

}  // namespace

TEST_F(DosSearch, RootListsTheLabelFirstThenHostNameOrder) {
    auto all = findAll("A:\\*.*", dos::AttrAll);
    // Byte order of host names: ".profile" < "Alpha.doc" < "work" < "zeta.txt".
    EXPECT_EQ(names(all), (std::vector<std::string>{"MYDISK", "PROFIL~1", "ALPHA.DOC", "WORK", "ZETA.TXT"}));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].attribute, dos::AttrVolume);
    EXPECT_EQ(all[1].attribute, dos::AttrHidden | dos::AttrArchive);
    EXPECT_EQ(all[3].attribute, dos::AttrDirectory);
    EXPECT_EQ(all[4].attribute, dos::AttrArchive);
    EXPECT_EQ(all[4].size, 5u);
    EXPECT_EQ(all[3].size, 0u);
}

// DOS has 32 bits for a size: a larger file shows 0xFFFFFFFF there, and its whole size beside it.
// The files are sparse, so they take no disk.
TEST_F(DosSearch, SizesFrom4GiBOnKeepTheirWholeSizeBesideTheDosOne) {
    struct Row {
        const char* host;
        const char* dos;
        uint64_t size;
        uint32_t dosSize;
    };
    const Row rows[] = {
        {"big0.dat", "BIG0.DAT", 0xFFFFFFFFull, 0xFFFFFFFFu},
        {"big1.dat", "BIG1.DAT", 1ull << 32, 0xFFFFFFFFu},
        {"big2.dat", "BIG2.DAT", (1ull << 32) + 3, 0xFFFFFFFFu},
        {"big3.dat", "BIG3.DAT", 5ull << 40, 0xFFFFFFFFu},
    };
    tree.makeDir("a/big");
    for (const Row& r : rows) {
        tree.write(std::string("a/big/") + r.host, "");
        ASSERT_EQ(::truncate(tree.path(std::string("a/big/") + r.host).c_str(), static_cast<off_t>(r.size)), 0);
    }
    dos::FindData data;
    size_t k = 0;
    for (dos::Status found = dos::findFirst("A:\\BIG\\*.DAT", 0, &data); found.ok();
         found = dos::findNext(&data), ++k) {
        ASSERT_LT(k, std::size(rows));
        EXPECT_STREQ(data.name, rows[k].dos);
        EXPECT_EQ(data.size, rows[k].dosSize) << data.name;
        EXPECT_EQ(data.fullSize, rows[k].size) << data.name;
    }
    EXPECT_EQ(k, std::size(rows));
}

TEST_F(DosSearch, AttributeSetDecidesWhatIsFound) {
    EXPECT_EQ(names(findAll("A:\\*.*", 0)), (std::vector<std::string>{"ALPHA.DOC", "ZETA.TXT"}));
    EXPECT_EQ(names(findAll("A:\\*.*", dos::AttrDirectory)),
              (std::vector<std::string>{"ALPHA.DOC", "WORK", "ZETA.TXT"}));
    EXPECT_EQ(names(findAll("A:\\*.*", dos::AttrVolume)), (std::vector<std::string>{"MYDISK"}));
    EXPECT_EQ(names(findAll("A:\\*.TXT", dos::AttrAll)), (std::vector<std::string>{"ZETA.TXT"}));
    EXPECT_EQ(names(findAll("A:\\zeta.txt", 0)), (std::vector<std::string>{"ZETA.TXT"}));
    dos::FindData data;
    EXPECT_TRUE(dos::findFirst("A:\\*.XYZ", dos::AttrAll, &data).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::FileNotFound);
    EXPECT_TRUE(dos::findFirst("A:\\NOWHERE\\*.*", dos::AttrAll, &data).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::PathNotFound);
}

// A name without wildcards is looked up in the directory: in either case, cut to 8.3 as the match cuts
// it, with the label still found as a pattern finds it.
TEST_F(DosSearch, APlainNameFindsItsOneEntry) {
    tree.write("a/work/longfile.txt", "long");
    for (int i = 0; i < 50; ++i) tree.write("a/work/N" + std::to_string(i) + ".TXT", "");
    EXPECT_EQ(names(findAll("A:\\WORK\\n7.txt", dos::AttrAll)), (std::vector<std::string>{"N7.TXT"}));
    EXPECT_EQ(names(findAll("A:\\WORK\\LONGFILENAME.TXT", 0)), (std::vector<std::string>{"LONGFILE.TXT"}));
    EXPECT_EQ(names(findAll("A:\\work", dos::AttrAll)), (std::vector<std::string>{"WORK"}));
    EXPECT_EQ(names(findAll("A:\\MYDISK", dos::AttrAll)), (std::vector<std::string>{"MYDISK"}));
    auto work = findAll("A:\\WORK", dos::AttrAll);
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].attribute, dos::AttrDirectory);
    EXPECT_TRUE(findAll("A:\\WORK", 0).empty());  // a directory is not found without its bit
    dos::FindData data;
    EXPECT_TRUE(dos::findFirst("A:\\WORK\\N50.TXT", dos::AttrAll, &data).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::FileNotFound);
}

TEST_F(DosSearch, SubdirectoryStartsWithDotEntries) {
    auto all = findAll("A:\\WORK\\*.*", dos::AttrAll);
    EXPECT_EQ(names(all), (std::vector<std::string>{".", "..", "INNER.C"}));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].attribute, dos::AttrDirectory);
    EXPECT_EQ(all[1].attribute, dos::AttrDirectory);
    EXPECT_EQ(all[2].size, 6u);
}

TEST_F(DosSearch, StoredHiddenAndSystemBitsHideEntries) {
    if (::setxattr(tree.path("a/zeta.txt").c_str(), "user.DOSATTRIB", "0x6", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    EXPECT_EQ(names(findAll("A:\\*.*", 0)), (std::vector<std::string>{"ALPHA.DOC"}));
    EXPECT_EQ(names(findAll("A:\\*.*", dos::AttrHidden)), (std::vector<std::string>{"PROFIL~1", "ALPHA.DOC"}));
    auto all = findAll("A:\\Z*.*", dos::AttrAll);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].attribute, dos::AttrHidden | dos::AttrSystem);
}

TEST_F(DosSearch, AKindSearchTellsDirectoriesOnlyAndStillHidesWhatItMust) {
    const bool xattrs = ::setxattr(tree.path("a/zeta.txt").c_str(), "user.DOSATTRIB", "0x6", 4, 0) == 0;
    ASSERT_EQ(::chmod(tree.path("a/Alpha.doc").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("work", tree.path("a/tolink").c_str()), 0);
    ASSERT_EQ(::symlink("zeta.txt", tree.path("a/tofile").c_str()), 0);
    // Every attribute asked for: all entries, with only the directory bit; a link as what it reaches.
    auto all = findAll("A:\\*.*", dos::AttrAll & ~dos::AttrVolume, dos::SearchDetail::Kind);
    ASSERT_EQ(names(all), (std::vector<std::string>{"PROFIL~1", "ALPHA.DOC", "TOFILE", "TOLINK", "WORK", "ZETA.TXT"}));
    const uint8_t kinds[] = {0, 0, 0, dos::AttrDirectory, dos::AttrDirectory, 0};
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].attribute, kinds[i]) << all[i].name;
    EXPECT_EQ(all[2].size, 5u);  // looked at
    // What the listing called each entry: a link is neither a plain file nor a directory.
    using dos::ListedKind;
    const ListedKind listed[] = {ListedKind::PlainFile, ListedKind::PlainFile, ListedKind::Unknown,
                                 ListedKind::Unknown,   ListedKind::Directory, ListedKind::PlainFile};
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].listed, listed[i]) << all[i].name;
    // Without hidden and system asked for, the bits decide what is found: read as in a full search.
    EXPECT_EQ(names(findAll("A:\\*.*", dos::AttrDirectory, dos::SearchDetail::Kind)),
              (xattrs ? std::vector<std::string>{"ALPHA.DOC", "TOLINK", "WORK"}
                      : std::vector<std::string>{"ALPHA.DOC", "TOFILE", "TOLINK", "WORK", "ZETA.TXT"}));
    ::chmod(tree.path("a/Alpha.doc").c_str(), 0644);
}

TEST_F(DosSearch, AbandonedSearchesAreRecycled) {
    // Far more searches than slots, none finished: the newest still work, the oldest find no more.
    std::vector<dos::FindData> open(100);
    for (auto& d : open) ASSERT_TRUE(dos::findFirst("A:\\*.*", dos::AttrAll, &d).ok());
    EXPECT_TRUE(dos::findNext(&open.back()).ok());
    EXPECT_TRUE(dos::findNext(&open.front()).failed());
    EXPECT_EQ(dos::lastError(), dos::DosError::NoMoreFiles);
    for (auto& d : open) dos::findClose(&d);
}

TEST_F(DosSearch, JapaneseNamesShowAsShiftJis) {
    tree.write("a/日本語.txt", "nihongo");
    std::string sjisName = sjis::fromUtf8("日本語.TXT");
    auto found = findAll("A:\\*.TXT", 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "ZETA.TXT");  // "z" sorts before the UTF-8 lead bytes
    EXPECT_EQ(found[1].name, sjisName);
    EXPECT_EQ(found[1].size, 7u);
    EXPECT_EQ(names(findAll(("A:\\" + sjis::fromUtf8("日本語.txt")).c_str(), 0)), std::vector<std::string>{sjisName});
}

TEST_F(DosSearch, AWalkAsDeepAsAPathAllowsKeepsEverySearch) {
    // "A:\" and one-letter directories fill an 80-byte path 38 levels deep, each level with its search
    // open; two more for a same-directory check on the way. None of them may lose its place.
    std::vector<dos::FindData> open(40);
    for (auto& d : open) ASSERT_TRUE(dos::findFirst("A:\\*.*", dos::AttrAll, &d).ok());
    for (auto& d : open) EXPECT_TRUE(dos::findNext(&d).ok());
    for (auto& d : open) dos::findClose(&d);
}

// A directory long enough to be looked at ahead on several threads gives every entry what a short one gives:
// stored bits, read only, directories, a link followed to its file, a dangling link, sizes, in host order.
TEST_F(DosSearch, ALongDirectoryGivesEveryEntryItsOwnAttributes) {
    constexpr int Count = 2500;
    tree.makeDir("a/big");
    bool xattrs = true;
    size_t plainFiles = 2;  // neither directories nor hidden: the links and the files below
    for (int i = 0; i < Count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "a/big/F%04d.TXT", i);
        if (i % 13 == 0) {
            tree.makeDir(name);
            continue;
        }
        tree.write(name, std::string(static_cast<size_t>(i % 50), 'x'));
        if (i % 7 != 0) ++plainFiles;
        if (i % 7 == 0 && ::setxattr(tree.path(name).c_str(), "user.DOSATTRIB", "0x22", 5, 0) != 0) xattrs = false;
        if (i % 11 == 0) ::chmod(tree.path(name).c_str(), 0444);
    }
    ASSERT_EQ(::symlink("F0001.TXT", tree.path("a/big/L.TXT").c_str()), 0);
    ASSERT_EQ(::symlink("NOWHERE", tree.path("a/big/M.TXT").c_str()), 0);
    const auto all = findAll("A:\\BIG\\*.*", dos::AttrAll);
    ASSERT_EQ(all.size(), static_cast<size_t>(Count + 4));  // ".", "..", the files and the two links
    for (int i = 0; i < Count; ++i) {
        const Found& f = all[static_cast<size_t>(i) + 2];
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.TXT", i);
        SCOPED_TRACE(name);
        ASSERT_EQ(f.name, name);
        if (i % 13 == 0) {
            EXPECT_EQ(f.attribute, dos::AttrDirectory);
            EXPECT_EQ(f.size, 0u);
            continue;
        }
        uint8_t expected = (xattrs && i % 7 == 0) ? (dos::AttrHidden | dos::AttrArchive) : dos::AttrArchive;
        if (i % 11 == 0) expected |= dos::AttrReadOnly;
        EXPECT_EQ(f.attribute, expected);
        EXPECT_EQ(f.size, static_cast<uint32_t>(i % 50));
    }
    EXPECT_EQ(all[Count + 2].name, "L.TXT");
    EXPECT_EQ(all[Count + 2].size, 1u);  // the file it names
    EXPECT_EQ(all[Count + 3].name, "M.TXT");
    EXPECT_EQ(all[Count + 3].attribute, dos::AttrArchive);
    // Files only, and a search given up half way does not disturb the next one.
    dos::FindData data;
    ASSERT_TRUE(dos::findFirst("A:\\BIG\\*.*", 0, &data).ok());
    dos::findClose(&data);
    EXPECT_EQ(findAll("A:\\BIG\\*.*", 0).size(), xattrs ? plainFiles : plainFiles + (Count + 6) / 7 - (Count + 90) / 91);
}
