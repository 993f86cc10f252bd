// The directory viewer with directories of the sizes real users have: reading, sorting and the first paint
// of 2,000, 20,000 and 100,000 entries, and a page step and a jump to the end in the 100,000-entry list.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/session.h"
#include "files/doslayer.h"
#include "platform/dos/drives.h"
#include "platform/machine/farheap.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/textlayer.h"
#include "viewer/install.h"
#include "viewer/keys.h"
#include "viewer/layout.h"
#include "viewer/viewer.h"
#include "window/colours.h"
#include "window/hooks.h"
#include "window/input.h"
#include "window/pictures.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/dialog.h"
#include "wm/frame.h"

using namespace kob;
namespace fs = std::filesystem;

namespace {

// A directory of n empty files with 8.3 names under the system's temporary directory, made once.
std::string directoryOf(int n) {
    const std::string dir = (fs::temp_directory_path() / ("kob_viewer_bench_" + std::to_string(n))).string();
    if (fs::exists(dir + "/done")) return dir;
    fs::create_directories(dir);
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "/F%07d.TXT", i);
        const int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
    }
    ::close(::open((dir + "/done").c_str(), O_CREAT | O_WRONLY, 0644));
    return dir;
}

// The window system with frames, the message window and the pictures, and drive A: on the directory.
bool startShellParts(const std::string& dir) {
    heap::setBudget(1ull << 30);
    text::reset();
    kbd::reset();
    win::resetColourRoles();
    if (win::startWindowSystem(4) != 0) return false;
    win::installWindowSystemServices({.frame = wm::frameProcedure});
    win::Window* mw = win::createWindow(win::desktop(), {.x = 184, .y = 176, .width = 300, .height = 48, .border = 2,
                                                         .foreColour = 11, .backColour = 15, .grid = win::GridCells,
                                                         .flags = win::WindowFlag::Hidden});
    wm::setMessageWindow(mw);
    win::setFixedWindowCount(1);
    win::loadPictures(KOB_PICTURES);
    if (!core::allocateSessionBuffers()) return false;
    dos::setDriveMap("A=" + dir);
    if (!files::changeDirectory("A:\\")) return false;
    core::setStartDirectory("A:\\");
    core::DesktopServices services;
    viewer::fillDesktopServices(services);
    core::installDesktopServices(services);
    return true;
}

void stopShellParts() {
    win::setFlags(win::screenRecord(), win::WindowFlag::Hidden);
    while (win::Window* v = win::findChildByType(win::desktop(), win::WindowType::Viewer, 0)) viewer::destroyViewer(v);
    wm::setMessageWindow(nullptr);
    win::shutDownWindowSystem();
}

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
BENCHMARK(BM_OpenReadSortPaint)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
        if (viewer::entryNumber(*s, s->cursor) + s->perLine * s->lines > s->entryCount) {
            state.PauseTiming();
            s->cursor = viewer::entryAt(*s, 1);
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
        if (s->cursor != viewer::entryAt(*s, s->entryCount)) state.SkipWithError("not at the end");
        prefixed(ScanR);
        state.ResumeTiming();
    }
    stopShellParts();
}
BENCHMARK(BM_JumpToTheEndOf100000)->Unit(benchmark::kMillisecond);

}  // namespace
