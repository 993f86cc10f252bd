// Cost of the screen's hot paths: composing a full screen and filling the whole screen with one colour.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/sjis.h"
#include "platform/machine/compose.h"
#include "platform/machine/graphics.h"
#include "platform/machine/textlayer.h"

using namespace kob;

namespace {

void BM_ComposeFullScreen(benchmark::State& state) {
    gfx::init();
    text::reset();
    for (int i = 0; i < 16; ++i) gfx::fillBox(i * 40, 0, i * 40 + 39, 399, i);
    std::string line = sjis::fromUtf8("ファイル名 ABCDEFGHIJ 拡張子 0123456789 新しい順 abcdefghij ");
    for (int row = 1; row <= text::Rows; ++row) {
        text::setAttribute(row);
        text::gotoXY(1, row);
        text::putString(line.data(), static_cast<int>(line.size()));
    }
    auto pixels = std::make_unique<uint32_t[]>(screen::Width * screen::Height);
    for (auto _ : state) {
        screen::compose(pixels.get());
        benchmark::DoNotOptimize(pixels[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeFullScreen);

void BM_FillBoxFullScreen(benchmark::State& state) {
    gfx::init();
    int colour = 0;
    for (auto _ : state) {
        gfx::fillBox(0, 0, gfx::ScreenWidth - 1, gfx::ScreenHeight - 1, colour);
        colour = (colour + 1) & 15;
        benchmark::DoNotOptimize(gfx::planeData(0)[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillBoxFullScreen);

// An unaligned box, as window repaints mostly are: partial bytes at both ends of each row.
void BM_FillBoxUnaligned(benchmark::State& state) {
    gfx::init();
    for (auto _ : state) {
        gfx::fillBox(3, 5, 405, 305, 9);
        benchmark::DoNotOptimize(gfx::planeData(0)[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillBoxUnaligned);

}  // namespace
