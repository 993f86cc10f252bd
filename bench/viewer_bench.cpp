// The directory viewer with directories of the sizes real users have: reading, sorting and the first paint
// of 2,000, 20,000, 100,000 and 300,000 entries, a page step and a jump to the end in the 100,000-entry
// list, and the memory a viewer on 100,000 and 300,000 entries keeps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/machine/keyboard.h"
#include "viewer/keys.h"
#include "viewer/layout.h"
#include "viewer/viewer.h"
#include "viewer_shell.h"
#include "window/hooks.h"
#include "window/input.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"

using namespace kob;
using bench::directoryOf;
using bench::startShellParts;
using bench::stopShellParts;

namespace {

// Repaints one viewer, with the whole screen's record as target and not the viewer itself.
void paint(win::Window* v) {
    win::setTarget(win::screenRecord(), win::TargetMode::Client);
    win::fullRepaint(v);
}

void BM_OpenReadSortPaint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string dir = directoryOf(n);
    if (!startShellParts(dir)) {
        state.SkipWithError("cannot start");
        return;
    }
    for (auto _ : state) {
        win::Window* v = viewer::openViewerWindow(nullptr, 0, nullptr, nullptr);
        if (!v) {
            state.SkipWithError("cannot open a viewer");
            break;
        }
        paint(v);
        state.PauseTiming();
        state.counters["entries"] = viewer::stateOf(v)->entryCount;
        viewer::destroyViewer(v);
        state.ResumeTiming();
    }
    stopShellParts();
}
BENCHMARK(BM_OpenReadSortPaint)->Arg(2000)->Arg(20000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_PageForwardIn100000(benchmark::State& state) {
    const std::string dir = directoryOf(100000);
    if (!startShellParts(dir)) {
        state.SkipWithError("cannot start");
        return;
    }
    win::Window* v = viewer::openViewerWindow(nullptr, 0, nullptr, nullptr);
    viewer::ViewerState* s = viewer::stateOf(v);
    paint(v);
    for (auto _ : state) {
        viewer::moveCursor(*s, viewer::Move::PageForward);
        if (s->cursor + s->perLine * s->lines > s->entryCount) {
            state.PauseTiming();
            s->cursor = 1;
            s->fileList->scrollY = 0;
            state.ResumeTiming();
        }
    }
    stopShellParts();
}
BENCHMARK(BM_PageForwardIn100000)->Unit(benchmark::kMillisecond);

// ^Q C: the offset to the end, the last entry as cursor and the list repainted; ^Q R back to the top.
void BM_JumpToTheEndOf100000(benchmark::State& state) {
    const std::string dir = directoryOf(100000);
    if (!startShellParts(dir)) {
        state.SkipWithError("cannot start");
        return;
    }
    win::Window* v = viewer::openViewerWindow(nullptr, 0, nullptr, nullptr);
    viewer::ViewerState* s = viewer::stateOf(v);
    paint(v);
    auto prefixed = [&](uint8_t second) {
        kbd::hostPush(keyWordFor(second, 0));
        win::input().key = keyWordFor(ScanQ, ShiftCtrl);
        win::input().shift = ShiftCtrl;
        win::setTarget(v, win::TargetMode::Client);
        win::send(v, win::inputMessage(win::Msg::Key));
    };
    for (auto _ : state) {
        prefixed(ScanC);
        state.PauseTiming();
        if (s->cursor != s->entryCount) state.SkipWithError("not at the end");
        prefixed(ScanR);
        state.ResumeTiming();
    }
    stopShellParts();
}
BENCHMARK(BM_JumpToTheEndOf100000)->Unit(benchmark::kMillisecond);

// The memory of v viewers on one directory of n entries, from viewer_memory (a process of its own): per
// entry, the heap bytes of the name table and of the viewers' entries, and what both add to the resident
// set; in megabytes, the measuring process's and the real program's resident set (one viewer) with the
// viewers open.
void BM_ViewerMemory(benchmark::State& state) {
    const std::string command =
        std::string(KOB_VIEWER_MEMORY) + " " + std::to_string(state.range(0)) + " " + std::to_string(state.range(1));
    unsigned entries = 0;
    double names = 0, list = 0, resident = 0, total = 0, peak = 0, program = 0, namesMs = 0, listMs = 0;
    int got = 0;
    for (auto _ : state) {
        FILE* out = ::popen(command.c_str(), "r");
        if (!out) break;
        got = std::fscanf(out, "%u %lf %lf %lf %lf %lf %lf %lf %lf", &entries, &names, &list, &resident, &total,
                          &peak, &program, &namesMs, &listMs);
        if (::pclose(out) != 0) got = 0;
    }
    if (got != 9 || entries == 0) {
        state.SkipWithError("the viewer could not be measured");
        return;
    }
    const double n = entries;
    state.counters["entries"] = n;
    state.counters["names_B"] = names / n;
    state.counters["entries_B"] = list / n;
    state.counters["resident_B"] = resident / n;
    state.counters["total_MB"] = total / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["program_MB"] = program / 1e6;
    state.counters["names_ms"] = namesMs;
    state.counters["list_ms"] = listMs;
}
BENCHMARK(BM_ViewerMemory)
    ->Args({100000, 1})
    ->Args({300000, 1})
    ->Args({100000, 14})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
