// Whole runs of the shell on the headless machine: the default desktop with a
// memory window, a ticking clock and a viewer, moving the clock, minimising the memory window, Quit with Y, and a
// second start into the same desktop; a scrolled Window Map and changed colours that come back after Y:end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accessories/windowmap.h"
#include "core/apps.h"
#include "core/desktopfile.h"
#include "startup/startup.h"
#include "core/session.h"
#include "platform/frontend/headless.h"
#include "settings/palette.h"
#include "support/child.h"
#include "support/pngread.h"
#include "window/colours.h"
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
    size_t at = core::DesktopHeaderBytes;
    for (int i = 0; i < count; ++i) {
        if (at + core::CommonPartBytes > bytes.size()) break;
        const core::CommonPart c = core::readCommonPart(p + at);
        out.push_back({c.type, c.x, c.y, c.flags});
        const core::Application* app = core::applicationByType(c.type);
        if (!app || app->recordLength == 0) break;
        at += app->recordLength;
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
            // The viewer lists an empty drive of its own, so the files of the runs do not show in it.
            const std::string disk = dir + "disk";
            ::mkdir(disk.c_str(), 0755);
            setenv("KOBDRIVES", ("A=" + disk).c_str(), 1);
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
                                           "click left 580 24\n"  // the clock comes in front of the viewer
                                           "wait 10\n"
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
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].type, win::WindowType::Memory);  // minimised, so at the back
    EXPECT_TRUE(win::has(saved[0].flags, win::WindowFlag::Minimised));
    EXPECT_EQ(saved[0].x, 8);  // the first picture place
    EXPECT_EQ(saved[0].y, 32);
    EXPECT_EQ(saved[1].type, win::WindowType::Viewer);  // the default viewer stays between them
    EXPECT_EQ(saved[2].type, win::WindowType::Clock);  // in front, so last
    EXPECT_EQ(saved[2].x, 336);
    EXPECT_EQ(saved[2].y, 128);

    r = runScript(dir, "second",
                  "wait 20\n"
                  "snap " + shot + "2\n"
                  "key ESC\n"
                  "key Q\n"
                  "key Q\n");  // Q:change this time
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, core::ExitChange) << r.err;
    const std::vector<Saved> again = records(dir + "kob.dat");
    ASSERT_EQ(again.size(), 3u);
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].type, saved[i].type);
        EXPECT_EQ(again[i].x, saved[i].x);
        EXPECT_EQ(again[i].y, saved[i].y);
        EXPECT_EQ(again[i].flags, saved[i].flags);
    }
}

}  // namespace

namespace {

constexpr int ChangedEntry = 12;
constexpr uint16_t ChangedLevels[3] = {1, 2, 3};

// A desktop file with a memory window and a clock at their default places, palette entry 12 changed and
// the root-window role on it.
std::string changedColoursDesktop() {
    std::string bytes(core::DesktopHeaderBytes + 2 * core::CommonPartBytes, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    core::putWord(p + core::HeaderMickeyRatio, 4);
    core::putWord(p + core::HeaderDoubleClickTime, 200);
    for (int i = 0; i < core::PaletteEntries; ++i) {
        const settings::PaletteEntry& e = settings::DefaultPalette[i];
        const bool changed = i == ChangedEntry;
        core::putWord(p + core::HeaderRed + 2 * i, changed ? ChangedLevels[0] : e.red);
        core::putWord(p + core::HeaderGreen + 2 * i, changed ? ChangedLevels[1] : e.green);
        core::putWord(p + core::HeaderBlue + 2 * i, changed ? ChangedLevels[2] : e.blue);
    }
    core::putWord(p + core::HeaderRecordCount, 2);
    for (int i = 0; i < core::DesktopRoleCount; ++i)
        core::putWord(p + core::HeaderColourRoles + 2 * i,
                      static_cast<uint16_t>(i == win::RoleRootWindow ? ChangedEntry : win::defaultColourRole(i)));
    const struct {
        win::WindowType type;
        int16_t x, y, width;
    } windows[] = {{win::WindowType::Memory, 472, 80, 160}, {win::WindowType::Clock, 536, 32, 96}};
    for (int i = 0; i < 2; ++i) {
        uint8_t* r = p + core::DesktopHeaderBytes + i * core::CommonPartBytes;
        core::putWord(r + core::RecordType, static_cast<uint16_t>(windows[i].type));
        core::putWord(r + core::RecordFlags, win::bitsOf(win::WindowFlag::Decorated));
        core::putWord(r + core::RecordX, static_cast<uint16_t>(windows[i].x));
        core::putWord(r + core::RecordY, static_cast<uint16_t>(windows[i].y));
        core::putWord(r + core::RecordWidth, static_cast<uint16_t>(windows[i].width));
        core::putWord(r + core::RecordHeight, 16);
    }
    return bytes;
}

// The text rows of a snapshot, without the memory window's (its count may differ between runs).
std::vector<std::string> rowsWithoutMemory(const std::string& text) {
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(start, end - start);
        rows.push_back(row.find("bytes free") == std::string::npos ? row : "(memory)");
        start = end + 1;
    }
    return rows;
}

TEST(AccessoryDesktop, AScrolledWindowMapAndChangedColoursComeBackAfterYEnd) {
    const std::string dir = testsupport::makeTempDirectory("mapdesktop");
    const std::string shot = std::string(KOB_BINARY_DIR) + "/accessories_mapsession";
    {
        FILE* f = std::fopen((dir + "kob.dat").c_str(), "wb");
        const std::string bytes = changedColoursDesktop();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    testsupport::ChildResult r = runScript(dir, "first",
                                           "time 10:20:30\n"
                                           "wait 20\n"
                                           "key ESC SHIFT CTRL\n"  // the Window Map
                                           "wait 20\n"
                                           "key RIGHT\n"
                                           "key DOWN\n"
                                           "wait 20\n"
                                           "snap " + shot + "1\n"
                                           "key ESC\n"  // the map's system menu
                                           "key Q\n"
                                           "key Y\n");
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.code, core::ExitEnd) << r.err;

    const std::string saved = testsupport::readFile(dir + "kob.dat");
    // The memory window and the clock as restored, the viewer opened because the file had none, the map.
    constexpr size_t ViewerRecordBytes = 248;
    ASSERT_EQ(saved.size(),
              core::DesktopHeaderBytes + 2 * core::CommonPartBytes + ViewerRecordBytes + acc::WindowMapRecordBytes);
    const auto* p = reinterpret_cast<const uint8_t*>(saved.data());
    EXPECT_EQ(core::getWord(p + core::HeaderRecordCount), 4);
    EXPECT_EQ(core::getWord(p + core::HeaderRed + 2 * ChangedEntry), ChangedLevels[0]);
    EXPECT_EQ(core::getWord(p + core::HeaderBlue + 2 * ChangedEntry), ChangedLevels[2]);
    EXPECT_EQ(core::getWord(p + core::HeaderColourRoles + 2 * win::RoleRootWindow), ChangedEntry);
    const uint8_t* map = p + core::DesktopHeaderBytes + 2 * core::CommonPartBytes + ViewerRecordBytes;  // in front
    EXPECT_EQ(core::getSigned(map + core::RecordType), static_cast<int16_t>(win::WindowType::WindowMap));
    EXPECT_EQ(core::getSigned(map + acc::RecordScrollX), 64);
    EXPECT_EQ(core::getSigned(map + acc::RecordScrollY), 64);
    EXPECT_EQ(core::getSigned(map + core::RecordX), 240 + 64);  // it moved along with the view

    r = runScript(dir, "second",
                  "time 10:20:30\n"
                  "wait 60\n"
                  "snap " + shot + "2\n"
                  "key ESC\n"
                  "key Q\n"
                  "key Y\n");
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.code, core::ExitEnd) << r.err;
    EXPECT_EQ(testsupport::readFile(dir + "kob.dat").substr(0, core::HeaderRecordCount),
              saved.substr(0, core::HeaderRecordCount));
    EXPECT_EQ(testsupport::readFile(dir + "kob.dat").substr(core::HeaderRecordCount + 2),
              saved.substr(core::HeaderRecordCount + 2));

    const std::vector<std::string> first = rowsWithoutMemory(testsupport::readFile(shot + "1.txt"));
    EXPECT_EQ(rowsWithoutMemory(testsupport::readFile(shot + "2.txt")), first);
    testsupport::Picture a, b;
    ASSERT_TRUE(testsupport::readPng(shot + "1.png", a));
    ASSERT_TRUE(testsupport::readPng(shot + "2.png", b));
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    const uint32_t desktopColour = (ChangedLevels[0] * 17u << 16) | (ChangedLevels[1] * 17u << 8) | ChangedLevels[2] * 17u;
    EXPECT_EQ(a.at(8, 392), desktopColour);
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        if (y >= 16 && y < 32) continue;  // the memory window's line
        for (int x = 0; x < a.width; ++x) differing += a.at(x, y) != b.at(x, y);
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
