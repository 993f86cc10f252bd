// A whole session of the real program, twice: start, move the clock, minimise the memory window, end
// with "Y:end", start again into the same desktop. On the headless machine and in the SDL window under
// a private Xvfb driven by real X input.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

using namespace kob::testsupport;

namespace {

const std::string kBinary = std::string(KOB_BINARY_DIR) + "/kob";

struct WindowRecord {
    int type, flags, x, y, width, height;
};

// The records of a desktop file: after the 154-byte header, 248 bytes for a viewer, 24 for an accessory.
std::vector<WindowRecord> desktopRecords(const std::string& path) {
    const std::string data = readFile(path);
    auto word = [&](size_t at) {
        return static_cast<int>(static_cast<int16_t>(static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8)));
    };
    std::vector<WindowRecord> records;
    if (data.size() < 154) return records;
    const int count = word(104);
    size_t r = 154;
    for (int i = 0; i < count && r + 24 <= data.size(); ++i) {
        records.push_back({word(r), word(r + 2), word(r + 4), word(r + 6), word(r + 8), word(r + 10)});
        r += word(r) == 1 ? 248 : 24;
    }
    return records;
}

std::string environmentFor(const std::string& work) {
    return "KOBDAT=" + work + " KOBCFG=" + std::string(KOB_BINARY_DIR) + " KOBDRIVES='A=" + work + "' ";
}

int runScript(const std::string& work, const std::string& name, const std::string& script) {
    std::ofstream(work + name + ".kob") << script;
    int status = 0;
    runCommand("cd " + work + " && " + environmentFor(work) + "timeout 60 " + kBinary + " --headless " + name +
                   ".kob 2>" + work + name + ".err",
               status);
    return status;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

// The clock starts at the top right behind the viewer: a first click brings it to the front, then its
// title bar is dragged from (580, 20) to (300, 200). The memory
// window's minimise button is at (624, 70): the first click brings it to the front, the second minimises.
const char* const kFirstSession = R"(time 10:20:30
wait 50
click left 580 20
wait 10
move 580 20
press left
move 400 150
wait 10
move 300 200
wait 10
release left
wait 50
click left 624 70
wait 30
click left 624 70
wait 30
snap first
key ESC
wait 10
key Q
wait 10
key Y
wait 10
)";

TEST(Session, HeadlessEndAndStartAgainIntoTheSameDesktop) {
    const std::string work = makeTempDirectory("session-headless");
    ASSERT_EQ(runScript(work, "one", kFirstSession), 111) << readFile(work + "one.err");

    const auto saved = desktopRecords(work + "kob.dat");
    ASSERT_EQ(saved.size(), 3u);
    // Back to front: the minimised memory window, the viewer, the clock, which was active at the end.
    EXPECT_EQ(saved[0].type, 13);
    EXPECT_NE(saved[0].flags & 0x04, 0);
    EXPECT_EQ(saved[1].type, 1);
    EXPECT_EQ(saved[2].type, 14);
    EXPECT_EQ(saved[2].flags & 0x04, 0);
    EXPECT_LT(saved[2].x, 320);  // moved left from the top-right corner
    EXPECT_GT(saved[2].y, 150);  // and down

    // The second start shows the same desktop as the first run's last snapshot.
    ASSERT_EQ(runScript(work, "two", "wait 10\nsnap second\nkey ESC\nwait 10\nkey Q\nwait 10\nkey Q\nwait 10\n"), 99)
        << readFile(work + "two.err");
    const auto first = lines(readFile(work + "first.txt"));
    const auto second = lines(readFile(work + "second.txt"));
    ASSERT_EQ(first.size(), 25u);
    ASSERT_EQ(second.size(), 25u);
    // The clock's title at the same cells; the viewer beside it lists the files the runs made, and
    // the memory window's picture lies under the viewer (the records below show it minimised).
    bool clockSeen = false;
    for (size_t row = 0; row < first.size(); ++row) {
        const size_t at = first[row].find("dclock");
        if (at == std::string::npos) continue;
        clockSeen = true;
        EXPECT_EQ(first[row].substr(at, 6), second[row].substr(at, 6)) << "row " << row;
    }
    EXPECT_TRUE(clockSeen);
    // "Q:change" wrote the desktop again: the same windows at the same places.
    const auto again = desktopRecords(work + "kob.dat");
    ASSERT_EQ(again.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(again[i].type, saved[i].type);
        EXPECT_EQ(again[i].flags, saved[i].flags);
        EXPECT_EQ(again[i].x, saved[i].x);
        EXPECT_EQ(again[i].y, saved[i].y);
    }
}

// The same session in the SDL window, with xdotool's real X input at twice the size.
class SdlSession : public XWindowTest {
protected:
    // Starts the shell in a window and waits until it is mapped; the window id.
    std::string start(const std::string& work) {
        child_ = startChild(
            [&] {
                setenv("DISPLAY", server_.name().c_str(), 1);
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("SDL_VIDEODRIVER");
                setenv("KOB_SCALE", "2", 1);
                setenv("KOBDAT", work.c_str(), 1);
                setenv("KOBCFG", KOB_BINARY_DIR, 1);
                setenv("KOBDRIVES", ("A=" + work).c_str(), 1);
                execl(kBinary.c_str(), kBinary.c_str(), static_cast<char*>(nullptr));
                return 127;
            },
            work, 120);
        std::string id = x("xdotool search --sync --onlyvisible --name '^Kob$'");
        id = id.substr(0, id.find('\n'));
        x("xdotool sleep 1");  // the desktop painted and the main loop waiting
        return id;
    }
    // Screen pixel to window pixel at twice the size.
    static std::string at(int sx, int sy) { return std::to_string(sx * 2 + 1) + " " + std::to_string(sy * 2 + 1); }
    int finish() {
        ChildResult result = waitChild(child_);
        child_.pid = -1;
        EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        return result.code;
    }
};

TEST_F(SdlSession, MoveMinimiseEndAndStartAgain) {
    ASSERT_TRUE(haveProgram("xdotool")) << "xdotool is not installed (make test-deps installs it)";
    std::string error;
    ASSERT_TRUE(startXvfb(server_, 30000, error)) << error;
    const std::string work = makeTempDirectory("session-sdl");

    std::string w = start(work);
    ASSERT_FALSE(w.empty());
    x("xdotool mousemove --window " + w + " " + at(580, 20) + " sleep 0.3 click 1 sleep 0.5");  // to the front
    x("xdotool mousemove --window " + w + " " + at(580, 20) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove --window " +
      w + " " + at(400, 150) + " sleep 0.3 mousemove --window " + w + " " + at(300, 200) + " sleep 0.3 mouseup 1");
    x("xdotool sleep 0.5 mousemove --window " + w + " " + at(624, 70) + " sleep 0.3 click 1 sleep 0.6 click 1 sleep 0.6");
    x("xdotool windowfocus " + w);
    x("xdotool key Escape sleep 0.4 key q sleep 0.4 key y");
    ASSERT_EQ(finish(), 111);

    const auto saved = desktopRecords(work + "kob.dat");
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].type, 13);
    EXPECT_NE(saved[0].flags & 0x04, 0) << "the memory window was minimised";
    EXPECT_EQ(saved[1].type, 1);
    EXPECT_EQ(saved[2].type, 14);
    EXPECT_LT(saved[2].x, 320);
    EXPECT_GT(saved[2].y, 150);

    // Started again, the clock is where it was left: its title bar answers a drag there.
    w = start(work);
    ASSERT_FALSE(w.empty());
    const int clockX = saved[2].x + saved[2].width / 2, clockY = saved[2].y - 8;
    x("xdotool mousemove --window " + w + " " + at(clockX, clockY) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove --window " +
      w + " " + at(clockX, clockY + 64) + " sleep 0.3 mouseup 1 sleep 0.5");
    x("xdotool windowfocus " + w);
    x("xdotool key Escape sleep 0.4 key q sleep 0.4 key q");
    ASSERT_EQ(finish(), 99);
    const auto again = desktopRecords(work + "kob.dat");
    ASSERT_EQ(again.size(), 3u);
    EXPECT_NE(again[0].flags & 0x04, 0) << "still minimised after the restart";
    EXPECT_EQ(again[2].x, saved[2].x);
    EXPECT_EQ(again[2].y, saved[2].y + 64);
}

}  // namespace

namespace {

int headerWord(const std::string& data, size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8));
}
void putWord(std::string& data, size_t at, int value) {
    data[at] = static_cast<char>(value & 0xFF);
    data[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// A desktop file with the given mickey ratio and a memory window and a clock at their usual places.
std::string desktopWithMickeyRatio(int ratio) {
    std::string data(154 + 2 * 24, '\0');
    putWord(data, 4, ratio);
    putWord(data, 6, 200);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) putWord(data, 8 + 32 * c + 2 * i, 10);
    putWord(data, 104, 2);
    const int roles[24] = {13, 0, 13, 15, 5, 7, 0, 7, 15, 8, 13, 15, 5, 0, 5, 15, 0, 15, 15, 7, 0, 9, 11, 4};
    for (int i = 0; i < 24; ++i) putWord(data, 106 + 2 * i, roles[i]);
    const int windows[2][5] = {{13, 472, 80, 160, 16}, {14, 536, 32, 96, 16}};
    for (int i = 0; i < 2; ++i) {
        const size_t r = 154 + 24 * i;
        putWord(data, r, windows[i][0]);
        putWord(data, r + 2, 0x10);  // decorated
        for (int f = 1; f < 5; ++f) putWord(data, r + 2 + 2 * f, windows[i][f]);
    }
    return data;
}

// A mickey ratio of 8 from the desktop file halves the pointer's speed against the host cursor's.
TEST_F(SdlSession, TheMickeyRatioSetsThePointerSpeed) {
    ASSERT_TRUE(haveProgram("xdotool")) << "xdotool is not installed (make test-deps installs it)";
    std::string error;
    ASSERT_TRUE(startXvfb(server_, 30000, error)) << error;
    const std::string work = makeTempDirectory("speed-sdl");
    std::ofstream(work + "kob.dat", std::ios::binary) << desktopWithMickeyRatio(8);
    const std::string w = start(work);
    ASSERT_FALSE(w.empty());
    // Into the window at (320, 200), then 100 host pixels right twice: 50 screen pixels, 25 at ratio 8.
    x("xdotool mousemove --window " + w + " " + at(320, 200) + " sleep 0.3 mousemove_relative 100 0 sleep 0.3 " +
      "mousemove_relative 100 0 sleep 0.3");
    x("xdotool windowfocus " + w + " sleep 0.3 key Escape sleep 0.4 key q sleep 0.4 key y");
    ASSERT_EQ(finish(), 111);
    const std::string data = readFile(work + "kob.dat");
    ASSERT_GE(data.size(), 154u);
    EXPECT_EQ(headerWord(data, 4), 8);
    EXPECT_EQ(headerWord(data, 0), 370);  // at the default speed it would be 420
    EXPECT_EQ(headerWord(data, 2), 200);
}

}  // namespace
