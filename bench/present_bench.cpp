// Presenting one changed full screen through the SDL window: compose, texture upload, scaled copy, present.
// Runs on the display in DISPLAY when there is one (Xvfb, a desktop), else on SDL's offscreen driver.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/machine/graphics.h"
#include "platform/frontend/sdl_frontend.h"
#include "platform/machine/textlayer.h"

namespace {

void drawSomething() {
    kob::gfx::init();
    for (int i = 0; i < 16; ++i) kob::gfx::fillBox(i * 40, 0, i * 40 + 39, 399, i);
    kob::text::reset();
    const char line[] = "Kob present benchmark: a full text row over the graphics planes, 80 columns wide!!";
    for (int row = 1; row <= 25; row += 2) {
        kob::text::gotoXY(1, row);
        kob::text::putString(line, 80);
    }
}

void BM_PresentFullScreen(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!(display && *display) && !std::getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    kob::sdl::Options options;
    options.scale = static_cast<int>(state.range(0));
    std::string error;
    kob::sdl::Presenter* presenter = kob::sdl::openPresenter(options, error);
    if (!presenter) {
        state.SkipWithError(error.c_str());
        SDL_Quit();
        return;
    }
    drawSomething();
    for (auto _ : state) kob::sdl::presentFrame(presenter);
    state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + " " + kob::sdl::rendererName(presenter) + ", window " +
                   std::to_string(options.scale) + "x");
    kob::sdl::closePresenter(presenter);
    SDL_Quit();
}
BENCHMARK(BM_PresentFullScreen)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
