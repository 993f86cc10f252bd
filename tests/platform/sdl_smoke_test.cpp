#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "platform/inputdemo.h"
#include "platform/sdl_frontend.h"
#include "support/child.h"
#include "support/pngread.h"
#include "support/xvfb.h"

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

std::string x(const Xvfb& server, const std::string& command, int& status) {
    return runCommand("DISPLAY=" + server.name() + " timeout 60 " + command + " 2>&1", status);
}

// Channel levels of one pixel.
int red(uint32_t rgb) { return (rgb >> 16) & 0xFF; }
int green(uint32_t rgb) { return (rgb >> 8) & 0xFF; }
int blue(uint32_t rgb) { return rgb & 0xFF; }

// The window under a private Xvfb with real X input: keys typed through the host layout, pointer motion
// scaled from window to screen pixels, a click through the double-click test, a screenshot, ESC ends.
TEST(SdlWindow, TakesRealInputUnderXvfb) {
    ASSERT_TRUE(haveProgram("xdotool")) << "xdotool is not installed (make test-deps installs it)";
    ASSERT_TRUE(haveProgram("import")) << "ImageMagick's import is not installed (make test-deps installs it)";
    Xvfb server;
    std::string error;
    ASSERT_TRUE(startXvfb(server, 30000, error)) << error;
    // Whatever fails below, no server and no window outlive the test.
    struct Cleanup {
        Xvfb& server;
        RunningChild* child = nullptr;
        ~Cleanup() {
            if (child && child->pid > 0) {
                kill(child->pid, SIGKILL);
                waitChild(*child);
            }
            stopXvfb(server);
        }
    } cleanup{server};

    std::string dir = makeTempDirectory("kob_sdl");
    RunningChild child = startChild(
        [&] {
            setenv("DISPLAY", server.name().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setenv("KOB_DEMO_LOG", "1", 1);
            setenv("KOB_SCALE", "2", 1);
            unsetenv("KOB_ASPECT");
            return runDemoInWindow();
        },
        dir, 120);
    ASSERT_GT(child.pid, 0);
    cleanup.child = &child;

    std::string seen;
    int status = 0;
    std::string window = x(server, "xdotool search --sync --onlyvisible --name '^Kob$'", status);
    EXPECT_EQ(status, 0) << window;
    window = window.substr(0, window.find('\n'));
    bool ready = status == 0 && waitForLine(child, "pointer", 30000, seen);
    EXPECT_TRUE(ready) << seen;
    if (ready) {
        std::string info = x(server, "xwininfo -id " + window, status);
        EXPECT_NE(info.find("Width: 1280"), std::string::npos) << info;
        EXPECT_NE(info.find("Height: 800"), std::string::npos) << info;

        // Window pixel (201, 101) at twice the size is screen pixel (100, 50).
        x(server, "xdotool mousemove --window " + window + " 201 101", status);
        EXPECT_TRUE(waitForLine(child, "pointer 100 50 0", 30000, seen)) << seen;
        x(server, "xdotool windowfocus " + window, status);
        // On a US host keyboard "*" and ":" are shifted keys; they must reach the program as the JIS keys.
        x(server, "xdotool type --delay 20 'a*:'", status);
        EXPECT_TRUE(waitForLine(child, "key 1D61", 30000, seen)) << seen;
        EXPECT_TRUE(waitForLine(child, "key 272A", 30000, seen)) << seen;
        EXPECT_TRUE(waitForLine(child, "key 273A", 30000, seen)) << seen;
        x(server, "xdotool key F1", status);
        EXPECT_TRUE(waitForLine(child, "key 6200", 30000, seen)) << seen;
        x(server, "xdotool click 1", status);
        EXPECT_TRUE(waitForLine(child, "click left 100 50", 30000, seen)) << seen;

        // The presented frame: the blue background and the red box, at twice the size.
        std::string shot = dir + "window.png";
        std::string out = x(server, "import -window " + window + " " + shot, status);
        EXPECT_EQ(status, 0) << out;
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
        x(server, "xdotool key Escape", status);
    }
    ChildResult result = waitChild(child);
    EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE((seen + result.out).find("exit 0"), std::string::npos) << seen << result.out;
}

}  // namespace
