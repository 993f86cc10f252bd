// The text-snapshot check of the tests themselves: a matching reference passes, a different or missing one
// fails with the rows shown and leaves the dump beside it, and no reference is ever written unasked.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/machine/textlayer.h"
#include "support/child.h"
#include "support/golden.h"

using namespace kob;
using testsupport::readFile;

namespace {

std::string referencePath(const std::string& name) {
    return std::string(KOB_SOURCE_DIR) + "/tests/" + KOB_TEST_FOLDER + "/golden/" + name + ".txt";
}
std::string dumpPath(const std::string& name) {
    return std::string(KOB_BINARY_DIR) + "/golden/" + KOB_TEST_FOLDER + "/" + name + ".actual.txt";
}

void writeAt(int column, int row, const char* text) {
    text::gotoXY(column + 1, row + 1);
    text::putString(text, static_cast<int>(std::strlen(text)));
}

class TextSnapshot : public ::testing::Test {
protected:
    std::string savedUpdate;
    bool hadUpdate = false;
    void SetUp() override {
        // The update switch of a developer's shell must not turn these checks into writes.
        if (const char* v = std::getenv("KOB_UPDATE_GOLDEN")) {
            hadUpdate = true;
            savedUpdate = v;
        }
        unsetenv("KOB_UPDATE_GOLDEN");
        text::reset();
        writeAt(2, 1, "Probe of the text snapshot");
        writeAt(10, 3, "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45");  // katakana "window" in Shift-JIS
    }
    void TearDown() override {
        if (hadUpdate) setenv("KOB_UPDATE_GOLDEN", savedUpdate.c_str(), 1);
        text::reset();
    }
};

TEST_F(TextSnapshot, MatchingReferencePasses) {
    testsupport::expectTextSnapshot("textsnapshot_probe");
    EXPECT_FALSE(std::filesystem::exists(dumpPath("textsnapshot_probe")));
}

// A reference of its own (the probe's screen): the matching test, run beside it, removes the probe's dump.
TEST_F(TextSnapshot, ADifferentScreenFailsWithTheRowAndLeavesTheDump) {
    writeAt(2, 1, "Changed");
    EXPECT_NONFATAL_FAILURE(testsupport::expectTextSnapshot("textsnapshot_changed"),
                            "row  1 reference |  Probe of the text snapshot|");
    EXPECT_EQ(readFile(dumpPath("textsnapshot_changed")), testsupport::textDump());
    // The reference stays as it was.
    EXPECT_NE(readFile(referencePath("textsnapshot_changed")), testsupport::textDump());
    std::filesystem::remove(dumpPath("textsnapshot_changed"));
}

TEST_F(TextSnapshot, AMissingReferenceFailsAndIsNotWritten) {
    EXPECT_NONFATAL_FAILURE(testsupport::expectTextSnapshot("textsnapshot_never_kept"), "no reference");
    EXPECT_FALSE(std::filesystem::exists(referencePath("textsnapshot_never_kept")));
    EXPECT_EQ(readFile(dumpPath("textsnapshot_never_kept")), testsupport::textDump());
    std::filesystem::remove(dumpPath("textsnapshot_never_kept"));
}

TEST(TextDump, TwentyFiveRowsWithoutTrailingBlanks) {
    text::reset();
    const std::string dump = testsupport::textDump();
    EXPECT_EQ(dump, std::string(25, '\n'));
}

}  // namespace
