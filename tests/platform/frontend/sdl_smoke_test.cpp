// The SDL front end: the scaled screen area and pointer mapping, the message without a display, and real input under
// a private Xvfb.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "platform/frontend/inputdemo.h"
#include "platform/frontend/sdl_frontend.h"
#include "support/child.h"
#include "support/pngread.h"
#include "support/xvfb.h"
#include "support/xwindow.h"

using namespace kob;
using namespace kob::testsupport;

namespace {

TEST(SdlPlacement, LargestWholeMultipleCentred) {
    const struct {
        int w, h;
        sdl::Aspect aspect;
        sdl::Placement expected;
    } cases[] = {
        {1280, 800, sdl::Aspect::Square, {0, 0, 1280, 800}},
        {1300, 820, sdl::Aspect::Square, {10, 10, 1280, 800}},
        {1920, 1080, sdl::Aspect::Square, {320, 140, 1280, 800}},
        {640, 400, sdl::Aspect::Square, {0, 0, 640, 400}},
        {1279, 1000, sdl::Aspect::Square, {319, 300, 640, 400}},
        {500, 300, sdl::Aspect::Square, {10, 0, 480, 300}},  // smaller than 1x: a fraction
        {1280, 960, sdl::Aspect::FourThree, {0, 0, 1280, 960}},
        {1280, 800, sdl::Aspect::FourThree, {320, 160, 640, 480}},
        {0, 0, sdl::Aspect::Square, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        sdl::Placement p = sdl::placeScreen(c.w, c.h, c.aspect);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

// The first window: the largest whole scale that fits the usable area with a title bar's room above it.
TEST(SdlPlacement, TheFirstWindowTakesTheLargestScaleThatFits) {
    const struct {
        int w, h;
        sdl::Aspect aspect;
        int scale;
    } cases[] = {
        {1280, 1024, sdl::Aspect::Square, 2},   {1920, 1080, sdl::Aspect::Square, 2},
        {1920, 1053, sdl::Aspect::Square, 2},   {2560, 1440, sdl::Aspect::Square, 3},
        {3840, 2160, sdl::Aspect::Square, 5},   {3840, 2048, sdl::Aspect::Square, 5},
        {3200, 2160, sdl::Aspect::Square, 5},   {3840, 2047, sdl::Aspect::Square, 4},
        {1366, 768, sdl::Aspect::Square, 1},    {1279, 1024, sdl::Aspect::Square, 1},
        {1280, 847, sdl::Aspect::Square, 1},    {1280, 848, sdl::Aspect::Square, 2},
        {640, 400, sdl::Aspect::Square, 1},     {320, 200, sdl::Aspect::Square, 1},
        {0, 0, sdl::Aspect::Square, 1},         {1920, 1080, sdl::Aspect::FourThree, 2},
        {1920, 1007, sdl::Aspect::FourThree, 1}, {15360, 8640, sdl::Aspect::Square, 8},
        {3199, 2160, sdl::Aspect::Square, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sdl::fittingScale(c.w, c.h, c.aspect), c.scale)
            << c.w << "x" << c.h << (c.aspect == sdl::Aspect::FourThree ? " 4:3" : "");
}

TEST(SdlPlacement, AreaPointsToScreenPixels) {
    const sdl::Placement plain{0, 0, 1280, 800}, boxed{320, 140, 1280, 800}, tall{0, 0, 1280, 960};
    const struct {
        sdl::Placement p;
        int ax, ay, sx, sy;
    } cases[] = {
        {plain, 0, 0, 0, 0},        {plain, 1279, 799, 639, 399}, {plain, 201, 101, 100, 50},
        {boxed, 0, 0, 0, 0},        {boxed, 319, 139, 0, 0},      {boxed, 520, 240, 100, 50},
        {boxed, 1919, 1079, 639, 399}, {boxed, 5000, -5, 639, 0}, {tall, 0, 959, 0, 399},
        {tall, 0, 480, 0, 200},     {tall, 3, 2, 1, 0},
    };
    for (const auto& c : cases) {
        int sx = -1, sy = -1;
        sdl::areaToScreen(c.p, c.ax, c.ay, sx, sy);
        EXPECT_EQ(sx, c.sx) << c.ax << "," << c.ay;
        EXPECT_EQ(sy, c.sy) << c.ax << "," << c.ay;
    }
}

TEST(SdlPlacement, ScreenPixelsBackToAreaPoints) {
    for (const sdl::Placement p : {sdl::Placement{0, 0, 1280, 800}, sdl::Placement{320, 140, 1280, 800},
                                   sdl::Placement{0, 0, 1280, 960}, sdl::Placement{0, 0, 640, 400}}) {
        for (const auto& s : {std::pair{0, 0}, std::pair{639, 399}, std::pair{100, 50}, std::pair{321, 7}}) {
            int ax = -1, ay = -1, sx = -1, sy = -1;
            sdl::screenToArea(p, s.first, s.second, ax, ay);
            sdl::areaToScreen(p, ax, ay, sx, sy);
            EXPECT_EQ(sx, s.first) << p.width << " " << s.first;
            EXPECT_EQ(sy, s.second) << p.height << " " << s.second;
        }
    }
}

TEST(SdlPointerSpeed, HostMotionInScreenPixelsKeepingTheFractions) {
    const sdl::Placement twice{0, 0, 1280, 800};
    sdl::PointerSpeed speed;
    int mx = -1, my = -1;
    speed.motion(twice, 100, 100, mx, my);  // the first motion only says where the cursor is
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
    const struct {
        int ax, ay, mx, my;
    } steps[] = {{103, 100, 1, 0}, {104, 99, 1, 0}, {104, 97, 0, -1}, {84, 97, -10, 0}, {85, 98, 0, 0}, {86, 100, 1, 1}};
    for (const auto& s : steps) {
        speed.motion(twice, s.ax, s.ay, mx, my);
        EXPECT_EQ(mx, s.mx) << s.ax << "," << s.ay;
        EXPECT_EQ(my, s.my) << s.ax << "," << s.ay;
    }
    speed.reset();
    speed.motion(twice, 500, 500, mx, my);
    EXPECT_EQ(mx, 0);
}

int runDemoInWindow() {
    char name[] = "kob";
    char* argv[] = {name, nullptr};
    return runSdl(inputDemo, 1, argv);
}

TEST(SdlWindow, WithoutADisplaySaysHowToRunIt) {
    // No display at all, and a DISPLAY with no server behind it (SDL would fall back to its invisible
    // offscreen driver there).
    for (const char* display : {static_cast<const char*>(nullptr), ":65001"}) {
        SCOPED_TRACE(display ? display : "no DISPLAY");
        auto result = runInChild(
            [&] {
                if (display)
                    setenv("DISPLAY", display, 1);
                else
                    unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("SDL_VIDEODRIVER");
                return runDemoInWindow();
            },
            makeTempDirectory("kob_sdl"), 60);
        ASSERT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.code, sdl::NoDisplayExitCode);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find("kob: no display found"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("xvfb-run"), std::string::npos) << result.err;
    }
}

// Channel levels of one pixel.
int red(uint32_t rgb) { return (rgb >> 16) & 0xFF; }
int green(uint32_t rgb) { return (rgb >> 8) & 0xFF; }
int blue(uint32_t rgb) { return rgb & 0xFF; }

// The input demo in a window of a private Xvfb, driven with real X input through xdotool.
class SdlDemoWindow : public XWindowTest {
protected:
    void TearDown() override {
        for (RunningChild* helper : {&spy_, &manager_}) {
            if (helper->pid <= 0) continue;
            kill(helper->pid, SIGKILL);
            waitChild(*helper);
            helper->pid = -1;
        }
        XWindowTest::TearDown();
    }

    // Starts the server (a screen of width x height), a window manager when asked, and the demo
    // (KOB_SCALE=scale, none when null); true once its window is mapped and the demo has drawn.
    bool open(const char* scale, const char* aspect, int width = 1280, int height = 1024, bool manager = false) {
        if (!haveProgram("xdotool")) {
            ADD_FAILURE() << "xdotool is not installed (make test-deps installs it)";
            return false;
        }
        std::string error;
        if (!startXvfb(server_, 30000, error, width, height)) {
            ADD_FAILURE() << error;
            return false;
        }
        dir_ = makeTempDirectory("kob_sdl");
        if (manager && !startManager()) return false;
        child_ = startChild(
            [&] {
                setenv("DISPLAY", server_.name().c_str(), 1);
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("SDL_VIDEODRIVER");
                setenv("KOB_DEMO_LOG", "1", 1);
                if (scale)
                    setenv("KOB_SCALE", scale, 1);
                else
                    unsetenv("KOB_SCALE");
                if (aspect)
                    setenv("KOB_ASPECT", aspect, 1);
                else
                    unsetenv("KOB_ASPECT");
                return runDemoInWindow();
            },
            dir_, 120);
        if (child_.pid <= 0) return false;
        int status = 0;
        window_ = x("xdotool search --sync --onlyvisible --name '^Kob$'", status);
        window_ = window_.substr(0, window_.find('\n'));
        EXPECT_EQ(status, 0) << window_;
        return status == 0 && expectLine("pointer");
    }

    bool expectLine(const std::string& needle) {
        bool found = waitForLine(child_, needle, 30000, seen_);
        EXPECT_TRUE(found) << "no \"" << needle << "\" in:\n" << seen_;
        return found;
    }
    void expectWindowSize(int width, int height) {
        int status = 0;
        std::string info = x("xwininfo -id " + window_, status);
        EXPECT_NE(info.find("Width: " + std::to_string(width) + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Height: " + std::to_string(height) + "\n"), std::string::npos) << info;
    }
    // The window's place on the server's screen and its size.
    void expectWindowAt(int x0, int y0, int width, int height) {
        int status = 0;
        const std::string info = x("xwininfo -id " + window_, status);
        EXPECT_NE(info.find("Absolute upper-left X:  " + std::to_string(x0) + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Absolute upper-left Y:  " + std::to_string(y0) + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Width: " + std::to_string(width) + "\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Height: " + std::to_string(height) + "\n"), std::string::npos) << info;
    }
    // Ends the demo and the server, for a test that starts another.
    void closeAll() {
        escape();
        stopXvfb(server_);
        seen_.clear();
    }
    // Ends the demo with ESC and checks that it exited with 0.
    void escape() {
        x("xdotool key Escape");
        ChildResult result = waitChild(child_);
        EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE((seen_ + result.out).find("exit 0"), std::string::npos) << seen_ << result.out;
    }

    // Openbox on the private server; true once it manages the screen (it runs its start-up command then).
    bool startManager() {
        if (!haveProgram("openbox")) {
            ADD_FAILURE() << "openbox is not installed (make test-deps installs it)";
            return false;
        }
        const std::string display = server_.name();
        manager_ = startChild(
            [&] {
                setenv("DISPLAY", display.c_str(), 1);
                setenv("HOME", dir_.c_str(), 1);  // no user's configuration
                execlp("openbox", "openbox", "--sm-disable", "--startup", "echo manager ready",
                       static_cast<char*>(nullptr));
                return 127;
            },
            dir_, 120);
        std::string said;
        const bool ready = manager_.pid > 0 && waitForLine(manager_, "manager ready", 30000, said);
        EXPECT_TRUE(ready) << said;
        return ready;
    }
    // Reports the demo window's size changes (xev's ConfigureNotify lines), for waiting on the server.
    bool spyOnWindow() {
        if (!haveProgram("xev")) {
            ADD_FAILURE() << "xev is not installed (make test-deps installs x11-utils)";
            return false;
        }
        const std::string display = server_.name(), window = window_;
        spy_ = startChild(
            [&] {
                setenv("DISPLAY", display.c_str(), 1);
                execlp("xev", "xev", "-id", window.c_str(), "-event", "structure", static_cast<char*>(nullptr));
                return 127;
            },
            dir_, 120);
        return spy_.pid > 0;
    }
    // Waits until the window manager has given the window this size: told by the spy, or read off the
    // server, for a change made before the spy had started listening.
    void expectResizedTo(int width, int height) {
        std::string spied, info;
        const std::string size = "width " + std::to_string(width) + ", height " + std::to_string(height) + ",";
        const std::string shown = "Width: " + std::to_string(width) + "\n";
        const std::string shownHeight = "Height: " + std::to_string(height) + "\n";
        for (int round = 0; round < 120; ++round) {
            int status = 0;
            info = x("xwininfo -id " + window_, status);
            if (info.find(shown) != std::string::npos && info.find(shownHeight) != std::string::npos) return;
            if (waitForLine(spy_, size, 250, spied)) return;
        }
        ADD_FAILURE() << "no " << size << " in:\n" << spied << "\nand the server shows:\n" << info;
    }

    std::string dir_, window_, seen_;
    RunningChild manager_, spy_;
};

// Keys typed through the host layout, pointer motion scaled from window to screen pixels, a click through
// the double-click test, a screenshot of the presented frame, ESC ends.
TEST_F(SdlDemoWindow, TakesRealInputUnderXvfb) {
    ASSERT_TRUE(haveProgram("import")) << "ImageMagick's import is not installed (make test-deps installs it)";
    ASSERT_TRUE(open("2", nullptr));
    expectWindowSize(1280, 800);

    // Window pixel (201, 101) at twice the size is screen pixel (100, 50).
    x("xdotool mousemove --window " + window_ + " 201 101");
    expectLine("pointer 100 50 0");
    int status = 0;
    x("xdotool windowfocus " + window_, status);  // without a window manager the pointer gives the focus anyway
    // On a US host keyboard "*" and ":" are shifted keys; they must reach the program as the JIS keys.
    x("xdotool type --delay 20 'a*:'");
    expectLine("key 1D61");
    expectLine("key 272A");
    expectLine("key 273A");
    x("xdotool key F1");
    expectLine("key 6200");
    // xdotool's press and release come together; the program must still see the button down.
    x("xdotool click 1");
    expectLine("click left 100 50 single");
    // The wheel's notches where the pointer is: up, down and a tilt to the left (one at a time: two that
    // came together would add up to none).
    x("xdotool click 4");
    expectLine("wheel 0 1 at 100 50");
    x("xdotool click 5");
    expectLine("wheel 0 -1 at 100 50");
    x("xdotool click 6");
    expectLine("wheel -1 0 at 100 50");
    // XFER, NFER, STOP and COPY.
    x("xdotool key Henkan_Mode Muhenkan Pause Print");
    expectLine("key 3500");
    expectLine("key 5100");
    expectLine("key 6000");
    expectLine("key 6100");

    // The presented frame: the blue background and the red box, at twice the size.
    std::string shot = dir_ + "window.png";
    x("import -window " + window_ + " " + shot);
    Picture picture;
    EXPECT_TRUE(readPng(shot, picture)) << shot;
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 800);
    if (picture.width == 1280 && picture.height == 800) {
        uint32_t background = picture.at(2 * 4, 2 * 180);
        EXPECT_GT(blue(background), 2 * std::max(red(background), green(background))) << std::hex << background;
        uint32_t box = picture.at(2 * 100, 2 * 260);
        EXPECT_GT(red(box), 2 * std::max(green(box), blue(box))) << std::hex << box;
    }
    escape();
}

// Without KOB_SCALE the window is the largest whole scale that fits the display with room for a title bar.
TEST_F(SdlDemoWindow, TheFirstWindowFitsTheDisplay) {
    const struct {
        int displayWidth, displayHeight;
        const char* aspect;
        int width, height;
    } cases[] = {
        {2560, 1440, nullptr, 1920, 1200},
        {1024, 768, nullptr, 640, 400},
        {1920, 1080, "4:3", 1280, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.displayWidth) + "x" + std::to_string(c.displayHeight));
        ASSERT_TRUE(open(nullptr, c.aspect, c.displayWidth, c.displayHeight));
        expectWindowSize(c.width, c.height);
        closeAll();
    }
}

// ALT+RETURN takes the window over the whole display, the picture at the largest whole scale in the middle
// with black bars and the pointer mapped there, and back to the window where it was; the program never
// sees the RETURN. (Xvfb has no window manager: the window does it itself.)
TEST_F(SdlDemoWindow, AltReturnGoesFullScreenAndBack) {
    ASSERT_TRUE(haveProgram("import")) << "ImageMagick's import is not installed (make test-deps installs it)";
    ASSERT_TRUE(open("2", nullptr, 1920, 1080));
    expectWindowAt(320, 140, 1280, 800);  // centred
    int status = 0;
    x("xdotool windowfocus " + window_, status);
    // Each key after the toggle says that the program has taken it.
    x("xdotool key alt+Return key F2");
    expectLine("key 6300");
    expectWindowAt(0, 0, 1920, 1080);
    // 1920 x 1080 holds twice the screen at (320, 140).
    x("xdotool mousemove --window " + window_ + " 721 441");
    expectLine("pointer 200 150 0");
    const std::string shot = dir_ + "full.png";
    x("import -window root " + shot);
    Picture picture;
    EXPECT_TRUE(readPng(shot, picture)) << shot;
    EXPECT_EQ(picture.width, 1920);
    EXPECT_EQ(picture.height, 1080);
    if (picture.width == 1920 && picture.height == 1080) {
        EXPECT_EQ(picture.at(100, 540) & 0xFFFFFF, 0u);   // the bar on the left
        EXPECT_EQ(picture.at(960, 1070) & 0xFFFFFF, 0u);  // and below
        uint32_t background = picture.at(320 + 2 * 4, 140 + 2 * 180);
        EXPECT_GT(blue(background), 2 * std::max(red(background), green(background))) << std::hex << background;
        uint32_t box = picture.at(320 + 2 * 100, 140 + 2 * 260);
        EXPECT_GT(red(box), 2 * std::max(green(box), blue(box))) << std::hex << box;
    }

    x("xdotool key alt+Return key F3");
    expectLine("key 6400");
    expectWindowAt(320, 140, 1280, 800);
    x("xdotool mousemove --window " + window_ + " 203 103");
    expectLine("pointer 101 51 0");
    EXPECT_EQ(seen_.find("key 1C"), std::string::npos) << seen_;
    escape();
}

// With a window manager ALT+RETURN asks it for the full screen, and back.
TEST_F(SdlDemoWindow, AltReturnAsksTheWindowManager) {
    ASSERT_TRUE(open("2", nullptr, 1920, 1080, true));
    ASSERT_TRUE(spyOnWindow());
    int status = 0;
    x("xdotool windowfocus " + window_, status);
    x("xdotool key alt+Return");
    expectResizedTo(1920, 1080);
    x("xdotool mousemove --window " + window_ + " 721 441");  // twice the screen at (320, 140)
    expectLine("pointer 200 150 0");
    EXPECT_NE(x("xprop -id " + window_ + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
    x("xdotool key alt+Return");
    expectResizedTo(1280, 800);
    x("xdotool mousemove --window " + window_ + " 203 103");
    expectLine("pointer 101 51 0");
    EXPECT_EQ(x("xprop -id " + window_ + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
    EXPECT_EQ(seen_.find("key 1C"), std::string::npos) << seen_;
    escape();
}

// Input that queued up while the program was busy comes in order: the press is seen where it happened,
// not where the pointer went afterwards (a drag started late would otherwise miss its title bar).
TEST_F(SdlDemoWindow, InputQueuedWhileBusyKeepsThePressWhereItHappened) {
    ASSERT_TRUE(open("2", nullptr));
    x("xdotool mousemove --window " + window_ + " 201 101");
    expectLine("pointer 100 50 0");
    ASSERT_EQ(kill(child_.pid, SIGSTOP), 0);
    x("xdotool mousemove --window " + window_ + " 401 301 mousedown 1 mousemove --window " + window_ +
      " 601 401 mouseup 1");
    ASSERT_EQ(kill(child_.pid, SIGCONT), 0);
    expectLine("pointer 200 150 1");
    expectLine("click left 200 150 ");  // single or moved, as the release and the motion fall in the steps
    expectLine("pointer 300 200 0");
    escape();
}

// At 4:3 the 400 rows fill 480 window rows per scale step; a resized window letterboxes the largest
// whole multiple and the pointer follows the placement.
TEST_F(SdlDemoWindow, FourThreeAndResizeMapThePointer) {
    ASSERT_TRUE(open("1", "4:3"));
    expectWindowSize(640, 480);
    x("xdotool mousemove --window " + window_ + " 100 120");
    expectLine("pointer 100 100 0");

    // 1280 x 1000 holds 1280 x 960 at (0, 20), with bars above and below. The window goes to the corner
    // first, so that the whole of it lies on the 1280 x 1024 server screen.
    x("xdotool windowmove --sync " + window_ + " 0 0");
    x("xdotool windowsize --sync " + window_ + " 1280 1000");
    expectWindowSize(1280, 1000);
    x("xdotool mousemove --window " + window_ + " 400 500");
    expectLine("pointer 200 200 0");
    x("xdotool mousemove --window " + window_ + " 10 990");  // in the bars: the nearest edge
    expectLine("pointer 5 399 0");
    x("xdotool mousemove --window " + window_ + " 10 5");
    expectLine("pointer 5 0 0");
    escape();
}

}  // namespace
