// The program's own start-up plugs the parts into each other: each row drives the real shell on the
// headless machine through one meeting of two parts (a drop on the colour settings, a drop on a directory
// of the dragging viewer, a palette file opened from the list, a double click on the desktop), so a hook
// that start-up leaves out fails its row. The parts alone are tested with stand-ins in their own folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/pngread.h"
#include "support/shellchild.h"

using namespace kob;
using namespace kob::testsupport;

namespace {

// A colour setting file: "color", 16 palette entries, 24 role colours; `extra` bytes more make it too long.
std::string colourSetting(int red, int green, int blue, size_t extra = 0) {
    std::string bytes = "color";
    for (int i = 0; i < 16; ++i) bytes += {static_cast<char>(red), static_cast<char>(green), static_cast<char>(blue)};
    for (int i = 0; i < 24; ++i) bytes += static_cast<char>(i % 16);
    return bytes + std::string(extra, '\0');
}

// The 48 bytes of a palette file.
std::string paletteFile(int red, int green, int blue) { return colourSetting(red, green, blue).substr(5, 48); }

constexpr uint32_t Red = 0xFF0000, Blue = 0x0000FF;
constexpr int DesktopX = 8, DesktopY = 392;  // a point of the desktop that no window of the rows covers

// The drive lists, in the default viewer's first row, DST, BLUE.RGB, FIXTURE (the label), GOOD.COL, and
// in its second LONG.COL; the points are inside the icons.
constexpr const char* DstIcon = "24 72";
constexpr const char* BlueIcon = "128 72";
constexpr const char* GoodIcon = "336 72";
constexpr const char* LongIcon = "24 120";

struct ShellRun {
    std::string dir, disk, shot;
};

// Opens "color" from the Run menu's line input and drags its title bar down to the lower half of the
// screen, then brings the viewer back to the front with a click on its title bar.
const std::string ColourWindowBelow =
    "key R\nkey 0\nwait 5\ntype color\nkey RETURN\nwait 20\n"
    "move 200 24\npress left\nwait 10\nmove 200 150\nwait 5\nmove 200 264\nwait 5\nrelease left\nwait 20\n"
    "click left 300 20\nwait 20\n";

// Presses on the point, holds, moves over `to` and lets go.
std::string drag(const std::string& from, const std::string& to) {
    return "move " + from + "\npress left\nwait 30\nmove 200 200\nwait 5\nmove " + to + "\nwait 5\nrelease left\nwait 20\n";
}

uint32_t desktopColour(const ShellRun& run) {
    Picture p;
    if (!readPng(run.shot + ".png", p)) return 0xFFFFFFFF;
    return p.at(DesktopX, DesktopY);
}

struct Row {
    const char* name;
    std::string script;  // after the start; a snapshot follows
    std::function<void(const ShellRun&)> check;
};

TEST(Wiring, EveryMeetingOfTwoPartsWorksAfterTheProgramsOwnStart) {
    const Row rows[] = {
        {"a colour setting file dropped on the colour settings loads it",
         ColourWindowBelow + drag(GoodIcon, "400 360"),
         [](const ShellRun& run) { EXPECT_EQ(desktopColour(run), Red); }},
        {"a file of 78 bytes dropped on the colour settings is refused",
         ColourWindowBelow + drag(LongIcon, "400 360"),
         [](const ShellRun& run) {
             EXPECT_NE(desktopColour(run), Red);
             EXPECT_NE(desktopColour(run), 0xFFFFFFFFu);
         }},
        {"a file dropped on a directory of its own viewer is copied there after the question",
         drag(BlueIcon, DstIcon) + "key RETURN\nwait 30\n",
         [](const ShellRun& run) { EXPECT_EQ(readFile(run.disk + "dst/blue.rgb"), paletteFile(0, 0, 15)); }},
        {"a palette file opened with Return sets the palette",
         "key RIGHT\nkey RETURN\nwait 30\n",
         [](const ShellRun& run) { EXPECT_EQ(desktopColour(run), Blue); }},
        {"a double click on the desktop opens the Task List",
         "dclick left 400 330\nwait 30\n",
         [](const ShellRun& run) { EXPECT_NE(readFile(run.shot + ".txt").find("Task List"), std::string::npos); }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShellRun run;
        run.dir = makeTempDirectory("wiring");
        run.disk = run.dir + "disk/";
        run.shot = std::string(KOB_BINARY_DIR) + "/startup_wiring" + std::to_string(n++);
        ::mkdir(run.disk.c_str(), 0755);
        ::mkdir((run.disk + "dst").c_str(), 0755);
        std::ofstream(run.disk + "blue.rgb", std::ios::binary) << paletteFile(0, 0, 15);
        std::ofstream(run.disk + "good.col", std::ios::binary) << colourSetting(15, 0, 0);
        std::ofstream(run.disk + "long.col", std::ios::binary) << colourSetting(15, 0, 0, 1);
        const std::string script = run.dir + "script.kob";
        std::ofstream(script) << "wait 20\n" << row.script << "snap " << run.shot << "\n";
        ShellChild shell;
        shell.dir = run.dir;
        shell.disk = run.disk;
        const ChildResult r = runShellScript(shell, script);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.code, 0) << r.err;
        row.check(run);
    }
}

}  // namespace
