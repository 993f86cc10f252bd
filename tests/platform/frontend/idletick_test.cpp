// The idle default desktop on the headless machine, on simulated time: the clock's text changes at the start
// of every second, and in such a second nothing else on the screen does (an idle second costs only its
// digits).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>

#include "support/pngread.h"
#include "support/shellchild.h"

using namespace kob;

namespace {

constexpr int CellWidth = 8, CellHeight = 16;
constexpr int Seconds = 5;

// Where "HH:MM:S" of the time shown starts in a snapshot's text rows; false when it is not there.
bool findTime(const std::string& rows, const std::string& time, int& column, int& row) {
    std::istringstream lines(rows);
    std::string line;
    for (row = 0; std::getline(lines, line); ++row) {
        const size_t at = line.find(time);
        if (at != std::string::npos) {
            column = static_cast<int>(at);  // the clock's row is ASCII up to the time
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(IdleDesktop, TheClockChangesAtEverySecondAndNothingElseDoes) {
    const std::string dir = testsupport::makeTempDirectory("idletick");
    testsupport::ShellChild shell;
    shell.dir = dir;
    shell.disk = dir + "disk";
    ::mkdir(shell.disk.c_str(), 0755);
    // The start settles first; then a look half a second into each second: the clock's tick comes just
    // after a second begins, as the wait sleeps until the program's next wake.
    std::string script = "time 10:20:30\nwait 350\n";
    for (int i = 0; i < Seconds; ++i) script += "snap " + dir + "tick" + std::to_string(i) + "\nwait 100\n";
    const std::string path = dir + "idle.kob";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const testsupport::ChildResult r = testsupport::runShellScript(shell, path);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;

    testsupport::Picture before;
    for (int i = 0; i < Seconds; ++i) {
        const std::string shot = dir + "tick" + std::to_string(i);
        const std::string rows = testsupport::readFile(shot + ".txt");
        const std::string shown = "10:20:3" + std::to_string(3 + i);
        int column = 0, row = 0;
        ASSERT_TRUE(findTime(rows, shown, column, row)) << "second " << i << ": no " << shown << " in\n" << rows;
        testsupport::Picture now;
        ASSERT_TRUE(testsupport::readPng(shot + ".png", now)) << shot;
        if (i > 0) {
            // Only the last digit of the seconds changed: its cell, and no other pixel.
            const int left = (column + 7) * CellWidth, top = row * CellHeight;
            int changed = 0, outside = 0;
            for (int y = 0; y < now.height; ++y)
                for (int x = 0; x < now.width; ++x) {
                    if (now.at(x, y) == before.at(x, y)) continue;
                    ++changed;
                    if (x < left || x >= left + CellWidth || y < top || y >= top + CellHeight) ++outside;
                }
            EXPECT_GT(changed, 0) << "second " << i << ": the clock's digit did not change on the screen";
            EXPECT_EQ(outside, 0) << "second " << i << ": pixels changed outside the clock's digit";
        }
        before = now;
    }
}
