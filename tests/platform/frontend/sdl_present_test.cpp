// Presenting through the window's framebuffer (SDL's offscreen driver, no display needed): after any
// sequence of drawings, frames that send only the changed rectangles leave exactly the scaled picture of
// a full composition in the window, at whole and fractional scales.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "platform/frontend/sdl_frontend.h"
#include "platform/machine/compose.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"

using namespace kob;

namespace {

class SdlPresent : public ::testing::TestWithParam<sdl::Aspect> {
protected:
    void SetUp() override {
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        gfx::init();
        text::reset();
        mouse::hostSetPresent(true);
        mouse::reset();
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

    // The window must hold the full composition, each screen pixel filling its share of the placement.
    void expectWindowMatches(const std::string& step) {
        int w = 0, h = 0, pitch = 0;
        const uint32_t* window = sdl::windowPixels(presenter, w, h, pitch);
        ASSERT_NE(window, nullptr);
        screen::compose(full.get());
        const sdl::Placement pl = sdl::placeScreen(w, h, GetParam());
        for (int y = 0; y < screen::Height; ++y) {
            const int top = pl.y + y * pl.height / screen::Height, bottom = pl.y + (y + 1) * pl.height / screen::Height;
            for (int x = 0; x < screen::Width; ++x) {
                const int left = pl.x + x * pl.width / screen::Width, right = pl.x + (x + 1) * pl.width / screen::Width;
                const uint32_t want = full[y * screen::Width + x];
                for (int wy = top; wy < bottom; ++wy)
                    for (int wx = left; wx < right; ++wx)
                        if ((window[wy * pitch + wx] & 0xFFFFFF) != want)
                            FAIL() << step << ": window " << wx << "," << wy << " for screen " << x << "," << y;
            }
        }
    }

    sdl::Presenter* presenter = nullptr;
    std::unique_ptr<uint32_t[]> full = std::make_unique<uint32_t[]>(screen::Width * screen::Height);
};

}  // namespace

TEST_P(SdlPresent, PartialFramesAddUpToTheFullPicture) {
    std::mt19937 random(1220);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    static uint8_t shape[64];
    for (uint8_t& b : shape) b = static_cast<uint8_t>(pick(0, 255));
    mouse::setCursorShape(0, 0, shape);
    mouse::show();
    ASSERT_TRUE(sdl::presentFrame(presenter, true));
    expectWindowMatches("first");
    EXPECT_FALSE(sdl::presentFrame(presenter, false));  // nothing changed: nothing presented
    gfx::fillBox(620, 390, 639, 399, 12);  // the far corner, in one small rectangle
    ASSERT_TRUE(sdl::presentFrame(presenter, false));
    expectWindowMatches("corner");
    for (int step = 0; step < 25; ++step) {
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
    ASSERT_TRUE(pl.x > 0 || pl.y > 0);
    const auto* pixels = static_cast<const uint32_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const bool inPicture = x >= pl.x && x < pl.x + pl.width && y >= pl.y && y < pl.y + pl.height;
            if (!inPicture && (pixels[y * (s->pitch / 4) + x] & 0xFFFFFF) != 0) FAIL() << "bar pixel " << x << "," << y;
        }
}
