// Presenting the screen: after any sequence of drawings, frames that send only the changed rectangles leave
// exactly the scaled picture of a full composition in the window, black bars around it. Through the
// window's framebuffer on SDL's offscreen driver (whole and fractional scales), and under a private Xvfb
// where the X server scales at whole scales and the framebuffer takes over below them, read back from the
// server.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "platform/frontend/sdl_presenter.h"
#include "platform/frontend/sdl_xrender.h"
#include "platform/machine/compose.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "support/xvfb.h"

// Last: the X headers define macros (None, Bool, Status) that other headers use as names.
#include <SDL_syswm.h>

using namespace kob;

namespace {

// The machine's screen and a full composition of it to compare the window with.
class PresentTest : public ::testing::Test {
protected:
    void setUpMachine() {
        gfx::init();
        text::reset();
        mouse::hostSetPresent(true);
        mouse::reset();
    }

    // One random drawing: a box, a line, text, the pointer moved or a box inverted.
    void drawRandomly() {
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        switch (pick(0, 4)) {
            case 0: gfx::fillBox(pick(0, 639), pick(0, 399), pick(0, 639), pick(0, 399), pick(0, 15)); break;
            case 1: gfx::line(pick(0, 639), pick(0, 399), pick(0, 639), pick(0, 399), pick(0, 15)); break;
            case 2:
                text::gotoXY(pick(1, 70), pick(1, 25));
                text::setAttribute(pick(1, 7));
                text::putString("Kob 12:34", 9);
                break;
            case 3: mouse::hostMoveTo(pick(0, 639), pick(0, 399)); break;
            case 4: gfx::invertBox(pick(0, 639), pick(0, 399), pick(0, 639), pick(0, 399)); break;
        }
    }

    void showRandomPointer() {
        static uint8_t shape[64];
        for (uint8_t& b : shape) b = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
        mouse::setCursorShape(0, 0, shape);
        mouse::show();
    }

    // The window (width x height, of which the top left readWidth x readHeight are given) must hold the full
    // composition, each screen pixel filling its share of the placement, and black around it.
    void expectPixels(const std::string& step, const uint32_t* window, int pitch, int width, int height, int readWidth,
                      int readHeight, sdl::Aspect aspect) {
        screen::compose(full.get());
        const sdl::Placement pl = sdl::placeScreen(width, height, aspect);
        for (int y = 0; y < screen::Height; ++y) {
            const int top = pl.y + y * pl.height / screen::Height, bottom = pl.y + (y + 1) * pl.height / screen::Height;
            for (int x = 0; x < screen::Width; ++x) {
                const int left = pl.x + x * pl.width / screen::Width, right = pl.x + (x + 1) * pl.width / screen::Width;
                const uint32_t want = full[y * screen::Width + x];
                for (int wy = top; wy < std::min(bottom, readHeight); ++wy)
                    for (int wx = left; wx < std::min(right, readWidth); ++wx)
                        if ((window[wy * pitch + wx] & 0xFFFFFF) != want)
                            FAIL() << step << ": window " << wx << "," << wy << " for screen " << x << "," << y
                                   << std::hex << ": " << window[wy * pitch + wx] << " instead of " << want;
            }
        }
        for (int y = 0; y < readHeight; ++y)
            for (int x = 0; x < readWidth; ++x) {
                const bool inPicture = x >= pl.x && x < pl.x + pl.width && y >= pl.y && y < pl.y + pl.height;
                if (!inPicture && (window[y * pitch + x] & 0xFFFFFF) != 0) FAIL() << step << ": bar pixel " << x << "," << y;
            }
    }

    std::mt19937 random{1220};
    sdl::Presenter* presenter = nullptr;
    std::unique_ptr<uint32_t[]> full = std::make_unique<uint32_t[]>(screen::Width * screen::Height);
};

class SdlPresent : public PresentTest, public ::testing::WithParamInterface<sdl::Aspect> {
protected:
    void SetUp() override {
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        setUpMachine();
        sdl::Options options;
        options.scale = 2;
        options.aspect = GetParam();
        std::string error;
        presenter = sdl::openPresenter(options, error);
        ASSERT_NE(presenter, nullptr) << error;
        ASSERT_STREQ(sdl::rendererName(presenter), "window surface");
    }
    void TearDown() override {
        sdl::closePresenter(presenter);
        mouse::reset();
        SDL_Quit();
    }

    void expectWindowMatches(const std::string& step) {
        int w = 0, h = 0, pitch = 0;
        const uint32_t* window = sdl::windowPixels(presenter, w, h, pitch);
        ASSERT_NE(window, nullptr);
        expectPixels(step, window, pitch, w, h, w, h, GetParam());
    }
};

}  // namespace

TEST_P(SdlPresent, PartialFramesAddUpToTheFullPicture) {
    showRandomPointer();
    ASSERT_TRUE(sdl::presentFrame(presenter, true));
    expectWindowMatches("first");
    EXPECT_FALSE(sdl::presentFrame(presenter, false));  // nothing changed: nothing presented
    gfx::fillBox(620, 390, 639, 399, 12);  // the far corner, in one small rectangle
    ASSERT_TRUE(sdl::presentFrame(presenter, false));
    expectWindowMatches("corner");
    for (int step = 0; step < 25; ++step) {
        drawRandomly();
        sdl::presentFrame(presenter, false);
        expectWindowMatches("step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Aspects, SdlPresent, ::testing::Values(sdl::Aspect::Square, sdl::Aspect::FourThree));

// A window that is no whole multiple of the screen: after a whole frame the bars around the picture are
// black whatever the surface held before, and the picture is whole.
TEST_P(SdlPresent, WholeFrameBlackensTheBarsAroundThePicture) {
    SDL_Window* window = SDL_GetWindowFromID(1);  // the presenter's, the only window
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 1500, 1100);
    SDL_Surface* s = SDL_GetWindowSurface(window);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->format->BytesPerPixel, 4);
    SDL_FillRect(s, nullptr, 0x00A5A5A5);
    ASSERT_TRUE(sdl::presentFrame(presenter, true));
    expectWindowMatches("whole");
    const sdl::Placement pl = sdl::placeScreen(s->w, s->h, GetParam());
    EXPECT_TRUE(pl.x > 0 || pl.y > 0);
}

// The server scales where the placement is a whole multiple on both axes and RENDER's fixed-point 1 / scale
// still lands in every pixel's share (exact for powers of two, ever less so above).
TEST(ServerScale, WholeScalesTheFixedPointHits) {
    const struct {
        sdl::Placement placement;
        bool scales;
    } cases[] = {
        {{0, 0, 640, 400}, true},       {{0, 0, 1280, 800}, true},     {{10, 100, 1280, 800}, true},
        {{0, 0, 1920, 1200}, true},     {{0, 0, 8320, 5200}, true},    {{0, 0, 10240, 6400}, true},  // 13 and 16 times
        {{0, 0, 12800, 8000}, false},   // 20 times: 1/20 is too far off over 12,800 pixels
        {{0, 0, 640, 480}, false},      // 4:3: 1.2 times as tall
        {{0, 0, 3200, 2400}, true},     // 4:3 at five times: six times as tall
        {{0, 9, 500, 312}, false},      // below one
        {{32000, 0, 1280, 800}, false}, // beyond X's 16-bit coordinates
    };
    for (const auto& c : cases)
        EXPECT_EQ(sdl::serverCanScale(c.placement), c.scales) << c.placement.width << "x" << c.placement.height;
}

namespace {

// The presenter on a window of a private Xvfb, read back from the server through the libX11 SDL has loaded.
class XPresent : public PresentTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::startXvfb(server_, 30000, error)) << error;
        SDL_setenv("DISPLAY", server_.name().c_str(), 1);
        SDL_setenv("SDL_VIDEODRIVER", "x11", 1);
        // No session bus for SDL to look for (as the program's start does without one): libdbus would
        // start dbus-launch and keep what it read from it.
        SDL_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        setUpMachine();
        std::string openError;
        presenter = sdl::openPresenter(sdl::Options{}, openError);  // twice the size: 1280 x 800
        ASSERT_NE(presenter, nullptr) << openError;
        window_ = SDL_GetWindowFromID(1);
        ASSERT_NE(window_, nullptr);
        SDL_SetWindowPosition(window_, 0, 0);  // XGetImage reads only what lies on the server's screen
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
        display_ = info.info.x11.display;
        xwindow_ = info.info.x11.window;
        x11_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(x11_, nullptr);
        getImage_ = reinterpret_cast<decltype(getImage_)>(dlsym(x11_, "XGetImage"));
        createGc_ = reinterpret_cast<decltype(createGc_)>(dlsym(x11_, "XCreateGC"));
        setForeground_ = reinterpret_cast<decltype(setForeground_)>(dlsym(x11_, "XSetForeground"));
        fillRectangle_ = reinterpret_cast<decltype(fillRectangle_)>(dlsym(x11_, "XFillRectangle"));
        freeGc_ = reinterpret_cast<decltype(freeGc_)>(dlsym(x11_, "XFreeGC"));
        ASSERT_TRUE(getImage_ && createGc_ && setForeground_ && fillRectangle_ && freeGc_);
    }
    void TearDown() override {
        sdl::closePresenter(presenter);
        if (x11_) dlclose(x11_);
        mouse::reset();
        SDL_Quit();
        testsupport::stopXvfb(server_);
    }

    // The window as the server shows it (as much of it as lies on its 1280 x 1024 screen) must hold the picture.
    void expectWindowMatches(const std::string& step) {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        const int readWidth = std::min(w, ScreenWidth), readHeight = std::min(h, ScreenHeight);
        XImage* image = getImage_(display_, xwindow_, 0, 0, static_cast<unsigned>(readWidth),
                                  static_cast<unsigned>(readHeight), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr) << step;
        ASSERT_EQ(image->bits_per_pixel, 32);
        expectPixels(step, reinterpret_cast<const uint32_t*>(image->data), image->bytes_per_line / 4, w, h, readWidth,
                     readHeight, sdl::Aspect::Square);
        image->f.destroy_image(image);
    }

    // Paints the whole window grey from outside, so that bars left unpainted show.
    void paintGrey() {
        GC gc = createGc_(display_, xwindow_, 0, nullptr);
        setForeground_(display_, gc, 0xA5A5A5);
        fillRectangle_(display_, xwindow_, gc, 0, 0, 4096, 4096);
        freeGc_(display_, gc);
    }

    static constexpr int ScreenWidth = 1280, ScreenHeight = 1024;  // of testsupport::startXvfb
    testsupport::Xvfb server_;
    SDL_Window* window_ = nullptr;
    void* x11_ = nullptr;
    Display* display_ = nullptr;
    ::Window xwindow_ = 0;
    decltype(&XGetImage) getImage_ = nullptr;
    decltype(&XCreateGC) createGc_ = nullptr;
    decltype(&XSetForeground) setForeground_ = nullptr;
    decltype(&XFillRectangle) fillRectangle_ = nullptr;
    decltype(&XFreeGC) freeGc_ = nullptr;
};

}  // namespace

// At the default window the server scales: the program has no window framebuffer, and partial frames leave
// exactly the picture nearest scaling gives.
TEST_F(XPresent, ServerScalesPartialFramesExactly) {
    EXPECT_STREQ(sdl::rendererName(presenter), "x11 render");
    int w = 0, h = 0, pitch = 0;
    EXPECT_EQ(sdl::windowPixels(presenter, w, h, pitch), nullptr);
    showRandomPointer();
    ASSERT_TRUE(sdl::presentFrame(presenter, true));
    expectWindowMatches("first");
    for (int step = 0; step < 12; ++step) {
        drawRandomly();
        sdl::presentFrame(presenter, false);
        expectWindowMatches("step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
}

// Resized, the window is presented the way its size allows, switching at the next frame by itself: bars
// around a whole scale, three times (1/3 is no exact fixed-point number), below the screen's size through
// the framebuffer at a fraction, and back.
TEST_F(XPresent, ResizesSwitchTheWayAndStayExact) {
    showRandomPointer();
    ASSERT_TRUE(sdl::presentFrame(presenter, true));
    const struct {
        int w, h;
        const char* way;
    } sizes[] = {{1300, 1000, "x11 render"},
                 {1920, 1200, "x11 render"},
                 {600, 380, "window surface"},
                 {1280, 800, "x11 render"}};
    for (const auto& size : sizes) {
        const std::string name = std::to_string(size.w) + "x" + std::to_string(size.h);
        SDL_SetWindowSize(window_, size.w, size.h);
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        ASSERT_EQ(w, size.w);
        ASSERT_EQ(h, size.h);
        EXPECT_STREQ(sdl::rendererName(presenter), size.way) << name;
        paintGrey();
        gfx::invertBox(620, 390, 639, 399);  // a small change: the presenter makes a whole frame of it
        ASSERT_TRUE(sdl::presentFrame(presenter, false));
        expectWindowMatches(name);
        for (int step = 0; step < 3; ++step) {
            drawRandomly();
            sdl::presentFrame(presenter, false);
            expectWindowMatches(name + " step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
    }
}
