// Directory searches: the label and host name order, attribute sets, dot entries, hidden and system bits, recycled
// searches, Japanese names and deep walks.
#include <gtest/gtest.h>

#include <sys/xattr.h>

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
};

std::vector<Found> findAll(const char* pattern, uint8_t attributes) {
    std::vector<Found> out;
    dos::FindData data;
    for (int r = dos::findFirst(pattern, attributes, &data); r == 0; r = dos::findNext(&data))
        out.push_back({data.name, data.attribute, data.size});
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

TEST_F(DosSearch, AttributeSetDecidesWhatIsFound) {
    EXPECT_EQ(names(findAll("A:\\*.*", 0)), (std::vector<std::string>{"ALPHA.DOC", "ZETA.TXT"}));
    EXPECT_EQ(names(findAll("A:\\*.*", dos::AttrDirectory)),
              (std::vector<std::string>{"ALPHA.DOC", "WORK", "ZETA.TXT"}));
    EXPECT_EQ(names(findAll("A:\\*.*", dos::AttrVolume)), (std::vector<std::string>{"MYDISK"}));
    EXPECT_EQ(names(findAll("A:\\*.TXT", dos::AttrAll)), (std::vector<std::string>{"ZETA.TXT"}));
    EXPECT_EQ(names(findAll("A:\\zeta.txt", 0)), (std::vector<std::string>{"ZETA.TXT"}));
    dos::FindData data;
    EXPECT_EQ(dos::findFirst("A:\\*.XYZ", dos::AttrAll, &data), -1);
    EXPECT_EQ(dos::lastError(), dos::DosError::FileNotFound);
    EXPECT_EQ(dos::findFirst("A:\\NOWHERE\\*.*", dos::AttrAll, &data), -1);
    EXPECT_EQ(dos::lastError(), dos::DosError::PathNotFound);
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

TEST_F(DosSearch, AbandonedSearchesAreRecycled) {
    // Far more searches than slots, none finished: the newest still work, the oldest find no more.
    std::vector<dos::FindData> open(100);
    for (auto& d : open) ASSERT_EQ(dos::findFirst("A:\\*.*", dos::AttrAll, &d), 0);
    EXPECT_EQ(dos::findNext(&open.back()), 0);
    EXPECT_EQ(dos::findNext(&open.front()), -1);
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
    for (auto& d : open) ASSERT_EQ(dos::findFirst("A:\\*.*", dos::AttrAll, &d), 0);
    for (auto& d : open) EXPECT_EQ(dos::findNext(&d), 0);
    for (auto& d : open) dos::findClose(&d);
}
