// Whole runs of the shell on the headless machine: the default desktop with a
// memory window and a ticking clock, moving the clock, minimising the memory window, Quit with Y, and a second start into the same
// desktop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/apps.h"
#include "core/desktopfile.h"
#include "startup/startup.h"
#include "core/session.h"
#include "platform/frontend/headless.h"
#include "support/child.h"
#include "window/window.h"

using namespace kob;

namespace {

struct Saved {
    win::WindowType type;
    int32_t x, y;
    win::WindowFlag flags;
};

std::vector<Saved> records(const std::string& path) {
    std::vector<Saved> out;
    const std::string bytes = testsupport::readFile(path);
    if (bytes.size() < core::DesktopHeaderBytes) return out;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const int count = core::getWord(p + core::HeaderRecordCount);
    for (int i = 0; i < count; ++i) {
        const size_t at = core::DesktopHeaderBytes + size_t(i) * core::CommonPartBytes;
        if (at + core::CommonPartBytes > bytes.size()) break;
        const core::CommonPart c = core::readCommonPart(p + at);
        out.push_back({c.type, c.x, c.y, c.flags});
    }
    return out;
}

testsupport::ChildResult runScript(const std::string& dir, const std::string& name, const std::string& script) {
    const std::string path = dir + name + ".txt";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    return testsupport::runInChild(
        [&] {
            setenv("KOBDAT", dir.c_str(), 1);
            setenv("KOBCFG", KOB_BINARY_DIR, 1);
            setenv("KOBIGD", KOB_BINARY_DIR, 1);
            setenv("KOBDRIVES", ("A=" + dir).c_str(), 1);
            char program[] = "kob";
            char* argv[] = {program, nullptr};
            return runHeadlessScript(path.c_str(), startup::shellMain, 1, argv);
        },
        dir, 60);
}

TEST(AccessoryDesktop, StartMoveTheClockQuitAndStartAgainIntoTheSameDesktop) {
    const std::string dir = testsupport::makeTempDirectory("accdesktop");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/accessories_run";
    testsupport::ChildResult r = runScript(dir, "first",
                                           "time 10:20:30\n"
                                           "wait 150\n"
                                           "snap " + shot + "1\n"
                                           "move 580 24\n"  // the clock's title bar
                                           "press left\n"
                                           "move 380 124\n"
                                           "release left\n"
                                           "wait 10\n"
                                           "click left 624 72\n"  // activates the memory window
                                           "wait 50\n"
                                           "click left 624 72\n"  // its minimise button
                                           "wait 50\n"
                                           "snap " + shot + "1b\n"
                                           "key ESC\n"  // the clock's system menu: it is in front again
                                           "key Q\n"    // Quit
                                           "key Y\n");  // Y:end
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, core::ExitEnd) << r.err;
    const std::string first = testsupport::readFile(shot + "1.txt");
    EXPECT_NE(first.find("10:20:31"), std::string::npos) << first;
    EXPECT_NE(first.find("bytes free"), std::string::npos) << first;

    const std::vector<Saved> saved = records(dir + "kob.dat");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].type, win::WindowType::Memory);  // minimised, so at the back
    EXPECT_TRUE(win::has(saved[0].flags, win::WindowFlag::Minimised));
    EXPECT_EQ(saved[0].x, 8);  // the first picture place
    EXPECT_EQ(saved[0].y, 32);
    EXPECT_EQ(saved[1].type, win::WindowType::Clock);  // in front, so last
    EXPECT_EQ(saved[1].x, 336);
    EXPECT_EQ(saved[1].y, 128);

    r = runScript(dir, "second",
                  "wait 20\n"
                  "snap " + shot + "2\n"
                  "key ESC\n"
                  "key Q\n"
                  "key Q\n");  // Q:change this time
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, core::ExitChange) << r.err;
    const std::vector<Saved> again = records(dir + "kob.dat");
    ASSERT_EQ(again.size(), 2u);
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].type, saved[i].type);
        EXPECT_EQ(again[i].x, saved[i].x);
        EXPECT_EQ(again[i].y, saved[i].y);
        EXPECT_EQ(again[i].flags, saved[i].flags);
    }
}

}  // namespace
