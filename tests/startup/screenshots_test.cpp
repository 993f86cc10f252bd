// The README's pictures: every docs/NAME.png it shows is made by the scripts in docs/screenshots/ on the
// headless machine, and the checked-in picture still shows what those scripts draw today (else: make
// screenshots). A few changed digits (the free memory moves whenever an allocation changes) are allowed;
// a window more or less, a new colour or a moved dialog are not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/child.h"
#include "support/pngread.h"

using namespace kob::testsupport;
namespace fs = std::filesystem;

namespace {

std::set<std::string> picturesShownByTheReadme() {
    std::ifstream in(std::string(KOB_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    std::set<std::string> names;
    const std::regex image(R"(!\[[^\]]*\]\(docs/([A-Za-z0-9_-]+\.png)\))");
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), image); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// Two lines of eight digits in the 8 x 16 font are at most 2 x 8 x 128 pixels.
constexpr size_t MaxDifferingPixels = 2048;

TEST(Screenshots, TheReadmesPicturesAreWhatTheScriptsDrawToday) {
    const std::set<std::string> shown = picturesShownByTheReadme();
    ASSERT_TRUE(shown.count("desktop.png")) << "the README opens with the desktop";
    const std::string out = makeTempDirectory("screenshots");
    int status = -1;
    const std::string log =
        runCommand(std::string(KOB_SOURCE_DIR) + "/tools/screenshots.sh " KOB_BINARY_DIR " " + out + " 2>&1", status);
    ASSERT_EQ(status, 0) << log;
    for (const std::string& name : shown) {
        SCOPED_TRACE(name);
        Picture made, checkedIn;
        ASSERT_TRUE(readPng(out + name, made)) << "no script in docs/screenshots/ takes this snapshot";
        ASSERT_TRUE(readPng(std::string(KOB_SOURCE_DIR) + "/docs/" + name, checkedIn));
        ASSERT_EQ(made.width, 640);
        ASSERT_EQ(made.height, 400);
        ASSERT_EQ(made.pixels.size(), checkedIn.pixels.size());
        size_t differing = 0;
        for (size_t i = 0; i < made.pixels.size(); ++i) differing += made.pixels[i] != checkedIn.pixels[i];
        EXPECT_LE(differing, MaxDifferingPixels) << "docs/" << name << " is stale: run make screenshots";
    }
    fs::remove_all(out);
}

}  // namespace
