// Programs on the screen: a child writing 10 MB of text through the terminal beside libvterm alone parsing the
// same bytes, and the time from running "&true" to the "Hit any key" prompt on the screen.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/runcommand.h"
#include "platform/machine/farheap.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/textlayer.h"
#include "platform/terminal/terminal.h"
#include "window/colours.h"
#include "window/hooks.h"
#include "window/window.h"
#include "wm/dialog.h"

using namespace kob;

namespace {

constexpr size_t BigBytes = 10 * 1024 * 1024;

const std::string& bigText() {
    static std::string text = [] {
        std::string t;
        t.reserve(BigBytes + 128);
        for (int line = 0; t.size() < BigBytes; ++line)
            t += "line " + std::to_string(line) + " the quick brown fox jumps over the lazy dog 0123456789\n";
        t.resize(BigBytes);
        return t;
    }();
    return text;
}

const std::string& bigFile() {
    static std::string path = [] {
        std::string p = "/tmp/kob-bench-big.txt";
        std::ofstream(p, std::ios::binary) << bigText();
        return p;
    }();
    return path;
}

int ignoreDamage(VTermRect, void*) { return 1; }

// libvterm alone: the same bytes in the same 64 KB pieces, damage taken once per piece.
void BM_VtermAloneParse10MB(benchmark::State& state) {
    const std::string& text = bigText();
    for (auto _ : state) {
        VTerm* vt = vterm_new(term::Rows, term::Columns);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        VTermScreenCallbacks callbacks{};
        callbacks.damage = ignoreDamage;
        vterm_screen_set_callbacks(screen, &callbacks, nullptr);
        vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCREEN);
        vterm_screen_reset(screen, 1);
        for (size_t at = 0; at < text.size(); at += 64 * 1024) {
            vterm_input_write(vt, text.data() + at, std::min<size_t>(64 * 1024, text.size() - at));
            vterm_screen_flush_damage(screen);
        }
        vterm_free(vt);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_VtermAloneParse10MB)->Unit(benchmark::kMillisecond);

// The shell's terminal: a real "cat" of the same text on a pseudo-terminal, drawn on the text layer.
void BM_TerminalCat10MB(benchmark::State& state) {
    const std::string& path = bigFile();
    text::reset();
    for (auto _ : state) {
        term::begin();
        benchmark::DoNotOptimize(term::run({"cat", path}, "", nullptr));
        term::end();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigBytes));
}
BENCHMARK(BM_TerminalCat10MB)->Unit(benchmark::kMillisecond);

// Notes when the prompt is on the screen and answers it.
class PromptWatcher : public host::FrontEnd {
public:
    void poll() override {}
    void idle() override {
        if (!seen && text::rowUtf8(0).find("Hit any key") != std::string::npos) {
            seen = true;
            at = std::chrono::steady_clock::now();
            kbd::hostPush(keyWordFor(ScanSpace, 0));
        }
    }
    void delay(int) override {}
    bool seen = false;
    std::chrono::steady_clock::time_point at;
};

void BM_TrueToPrompt(benchmark::State& state) {
    heap::setBudget(64ull * 1024 * 1024);
    text::reset();
    win::resetColourRoles();
    win::startWindowSystem(4);
    win::Window* message = win::createWindow(win::desktop(), {.x = 184, .y = 176, .width = 300, .height = 48, .border = 2,
                                                              .foreColour = 11, .backColour = 15, .grid = win::GridCells,
                                                              .flags = win::WindowFlag::Hidden});
    wm::setMessageWindow(message);
    win::setFixedWindowCount(1);
    char dir[] = "/tmp/kob-bench-XXXXXX";
    if (!mkdtemp(dir)) return;
    setenv("KOBDAT", (std::string(dir) + "/").c_str(), 1);
    PromptWatcher watcher;
    host::install(&watcher);
    for (auto _ : state) {
        watcher.seen = false;
        const auto start = std::chrono::steady_clock::now();
        core::runCommand("&true");
        state.SetIterationTime(std::chrono::duration<double>(watcher.at - start).count());
    }
    host::install(nullptr);
    wm::setMessageWindow(nullptr);
    win::shutDownWindowSystem();
}
BENCHMARK(BM_TrueToPrompt)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
