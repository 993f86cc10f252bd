// Kob's own cost of a frame: the idle frame (the clock's digits rewritten, behind other windows and in
// front) and a full repaint of the desktop with 8, 16 and 32 decorated windows, each through the window
// system and the screen composer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "platform/machine/clock.h"
#include "platform/machine/compose.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "settings/palette.h"
#include "window/colours.h"
#include "window/hooks.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/defaulthandler.h"
#include "wm/frame.h"

using namespace kob;

namespace {

// Times drawing and composing without presenting the result. startDesktop resets the global
// machine layers, starts the window system on them and creates the windows; repaintDesktop redraws
// from the desktop down, and screen::update has a composer take up what changed. The idle case
// repaints once before timing and then touches only the text layer, while the full case repaints
// in every pass. Both close the composer first and shut the window system down last.
constexpr int DesktopColour = 4;

bool startDesktop(int windows) {
    heap::setBudget(64ull * 1024 * 1024);
    gfx::init();
    text::reset();
    clock::useVirtual(true);
    mouse::hostSetPresent(true);
    mouse::reset();
    win::resetColourRoles();
    settings::setDefaultPalette();
    if (win::startWindowSystem(DesktopColour) != 0) return false;
    win::installWindowSystemServices({.frame = wm::frameProcedure});
    for (int i = 0; i < windows; ++i) {
        char title[24];  // "Window " and any int
        std::snprintf(title, sizeof title, "Window %d", i + 1);
        win::Window* w = win::createWindow(win::desktop(), {.x = 8 + (i % 16) * 24,
                                                            .y = 8 + (i % 16) * 16 + (i / 16) * 8,
                                                            .width = 320,
                                                            .height = 200,
                                                            .foreColour = 0,
                                                            .backColour = 15,
                                                            .grid = win::GridCells,
                                                            .flags = win::WindowFlag::Decorated,
                                                            .title = title,
                                                            .frameStyle = win::FrameStyle::None});
        if (!w) return false;
        win::setHandler(w, wm::defaultHandler);
    }
    return true;
}

// Sets the target on every call, so callers need not care where earlier drawing left it.
void repaintDesktop() {
    win::setTarget(win::desktop(), win::TargetMode::FrameColumns);
    win::fullRepaint(win::desktop());
}

// The idle frame of the default desktop: eight digits of the clock change, the composer takes them.
void BM_IdleFrameClockDigits(benchmark::State& state) {
    if (!startDesktop(2)) {
        state.SkipWithError("the window system did not start");
        return;
    }
    repaintDesktop();
    screen::Composer* composer = screen::openComposer();
    screen::Changes changes{};
    screen::update(composer, changes);
    const char* digits[2] = {"12:34:56", "12:34:57"};
    int tick = 0;
    text::setWindow(1, 1, text::Columns, text::Rows);  // the repaint left the last window's
    for (auto _ : state) {
        text::gotoXY(70, 1);
        text::putString(digits[tick ^= 1], 8);
        screen::update(composer, changes);
        benchmark::DoNotOptimize(changes.count);
    }
    screen::closeComposer(composer);
    win::shutDownWindowSystem();
}
BENCHMARK(BM_IdleFrameClockDigits)->Unit(benchmark::kMicrosecond);

// The idle frame with the clock in front: its background filled again in the colour it has, then the
// digits. `changed_px` is what the update reports as changed (and a front end sends).
void BM_IdleFrameClockInFront(benchmark::State& state) {
    if (!startDesktop(2)) {
        state.SkipWithError("the window system did not start");
        return;
    }
    repaintDesktop();
    screen::Composer* composer = screen::openComposer();
    screen::Changes changes{};
    screen::update(composer, changes);
    const char* digits[2] = {"  12:34:56  ", "  12:34:57  "};
    int tick = 0;
    long long changed = 0;
    text::setWindow(1, 1, text::Columns, text::Rows);  // the repaint left the last window's
    for (auto _ : state) {
        gfx::fillBox(544, 0, 639, 15, 15);
        text::gotoXY(69, 1);
        text::putString(digits[tick ^= 1], 12);
        screen::update(composer, changes);
        for (int i = 0; i < changes.count; ++i) changed += changes.rects[i].width() * changes.rects[i].height();
    }
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
    screen::closeComposer(composer);
    win::shutDownWindowSystem();
}
BENCHMARK(BM_IdleFrameClockInFront)->Unit(benchmark::kMicrosecond);

// Everything repainted: the desktop and all its windows redrawn, then composed.
void BM_FullRepaint(benchmark::State& state) {
    if (!startDesktop(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the window system did not start");
        return;
    }
    // No update is made before the loop: every pass repaints everything, so the first one needs no
    // special start.
    screen::Composer* composer = screen::openComposer();
    screen::Changes changes{};
    for (auto _ : state) {
        repaintDesktop();
        screen::update(composer, changes);
        benchmark::DoNotOptimize(changes.count);
    }
    state.SetLabel(std::to_string(state.range(0)) + " windows");
    screen::closeComposer(composer);
    // The function runs again for each window count, and startDesktop must then find no windows
    // left from the previous run.
    win::shutDownWindowSystem();
}
BENCHMARK(BM_FullRepaint)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
