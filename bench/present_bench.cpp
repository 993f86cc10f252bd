// Presenting through the SDL window: a full screen (compose, scale or upload, present) and an idle frame
// that changes only the clock's eight digits, behind other windows (its text only) and in front (its
// background filled again too).
// Runs on the display in DISPLAY when there is one (Xvfb, a desktop), else on SDL's offscreen driver.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/machine/damage.h"

#include "platform/machine/graphics.h"
#include "platform/frontend/sdl_presenter.h"
#include "platform/machine/textlayer.h"

namespace {

// Times presentFrame on a real presenter, with the picture held in the global graphics planes and
// text layer. Each benchmark calls openForBench, then drawSomething, presents in its loop and ends
// with closeForBench. The full-screen case marks everything damaged before each present, while the
// clock case presents once untimed and then rewrites only text. When openForBench returns null,
// the skip is already reported and nothing is left to close.
void drawSomething() {
    kob::gfx::init();
    for (int i = 0; i < 16; ++i) kob::gfx::fillBox(i * 40, 0, i * 40 + 39, 399, i);
    kob::text::reset();
    const char line[] = "Kob present benchmark: a full text row over the graphics planes, 80 columns wide!!";
    for (int row = 1; row <= 25; row += 2) {
        kob::text::gotoXY(1, row);
        // The literal has 82 characters, so a length of 80 drops the two exclamation marks and
        // ends the row at column 80.
        kob::text::putString(line, 80);
    }
}

kob::sdl::Presenter* openForBench(benchmark::State& state, int scale) {
    const char* display = std::getenv("DISPLAY");
    // SDL picks its driver in SDL_Init, so this has to come first; a driver already named in
    // SDL_VIDEODRIVER is kept.
    if (!(display && *display) && !std::getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return nullptr;
    }
    kob::sdl::Options options;
    options.scale = scale;
    std::string error;
    kob::sdl::Presenter* presenter = kob::sdl::openPresenter(options, error);
    if (!presenter) {
        state.SkipWithError(error.c_str());
        SDL_Quit();
        return nullptr;
    }
    state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + " " + kob::sdl::rendererName(presenter) + ", window " +
                   std::to_string(scale) + "x");
    return presenter;
}

void closeForBench(kob::sdl::Presenter* presenter) {
    kob::sdl::closePresenter(presenter);
    SDL_Quit();
}

void BM_PresentFullScreen(benchmark::State& state) {
    kob::sdl::Presenter* presenter = openForBench(state, static_cast<int>(state.range(0)));
    if (!presenter) return;
    drawSomething();
    for (auto _ : state) {
        // Nothing is drawn inside the loop, so the damage has to be made afresh for each pass.
        kob::damage::markAll();
        kob::sdl::presentFrame(presenter, true);
    }
    closeForBench(presenter);
}
BENCHMARK(BM_PresentFullScreen)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_PresentClockDigits(benchmark::State& state) {
    kob::sdl::Presenter* presenter = openForBench(state, static_cast<int>(state.range(0)));
    if (!presenter) return;
    drawSomething();
    // Takes up what drawSomething drew, which would otherwise fall into the first timed frame.
    kob::sdl::presentFrame(presenter, true);
    const char* digits[2] = {"12:34:56", "12:34:57"};
    int tick = 0;
    for (auto _ : state) {
        kob::text::gotoXY(70, 1);
        // The index goes 1, 0, 1, so the first pass writes 12:34:57 over the text row and later
        // passes change only the last digit.
        kob::text::putString(digits[tick ^= 1], 8);
        kob::sdl::presentFrame(presenter, false);
    }
    closeForBench(presenter);
}
BENCHMARK(BM_PresentClockDigits)->Arg(2)->Unit(benchmark::kMicrosecond);

// The clock in front: each tick fills its whole background again (12 cells in the colour they have) and
// writes the digits over it; only the cell whose digit changed is sent.
void BM_PresentClockInFront(benchmark::State& state) {
    kob::sdl::Presenter* presenter = openForBench(state, static_cast<int>(state.range(0)));
    if (!presenter) return;
    drawSomething();
    kob::sdl::presentFrame(presenter, true);
    const char* digits[2] = {"  12:34:56  ", "  12:34:57  "};
    int tick = 0;
    for (auto _ : state) {
        kob::gfx::fillBox(544, 16, 639, 31, 15);
        kob::text::gotoXY(69, 2);
        kob::text::putString(digits[tick ^= 1], 12);
        kob::sdl::presentFrame(presenter, false);
    }
    closeForBench(presenter);
}
BENCHMARK(BM_PresentClockInFront)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
