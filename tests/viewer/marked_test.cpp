// The marked list: twenty paths, no duplicates under any owner, removal only by the owner that added it.
#include <gtest/gtest.h>

#include <string>

#include "viewer/marked.h"

namespace kob::viewer {
namespace {

class Marked : public ::testing::Test {
protected:
    void SetUp() override { clearMarked(); }
    void TearDown() override { clearMarked(); }
};

TEST_F(Marked, TheTwentyFirstPathIsRefused) {
    for (int i = 1; i <= 21; ++i) addMarked(7, ("A:\\F" + std::to_string(i) + ".TXT").c_str());
    EXPECT_EQ(markedCount(), MarkedSlots);
    EXPECT_STREQ(markedSlot(20)->path, "A:\\F20.TXT");
    EXPECT_EQ(markedSlot(21), nullptr);
}

TEST_F(Marked, APathIsHeldOnceAndOnlyItsOwnerRemovesIt) {
    addMarked(7, "A:\\X.TXT");
    addMarked(9, "A:\\X.TXT");
    EXPECT_EQ(markedCount(), 1);
    removeMarked(9, "A:\\X.TXT");
    EXPECT_EQ(markedCount(), 1);
    removeMarked(7, "A:\\X.TXT");
    EXPECT_EQ(markedCount(), 0);
}

TEST_F(Marked, RemovalClosesTheGapAndLongPathsAreCut) {
    addMarked(1, "A:\\1");
    addMarked(1, "A:\\2");
    addMarked(1, "A:\\3");
    removeMarked(1, "A:\\2");
    ASSERT_EQ(markedCount(), 2);
    EXPECT_STREQ(markedSlot(2)->path, "A:\\3");
    const std::string longPath = "A:\\" + std::string(120, 'X');
    addMarked(1, longPath.c_str());
    EXPECT_EQ(std::string(markedSlot(3)->path).size(), MarkedPathBytes - 1);
    removeMarked(1, longPath.c_str());
    EXPECT_EQ(markedCount(), 2);
}

}  // namespace
}  // namespace kob::viewer
