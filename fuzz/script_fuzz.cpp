// Fuzz target: a headless script of any content is read and parsed; every command it yields must hold
// values inside the ranges the machine relies on, and the text of a `type` must turn into key words
// the keyboard can carry. The commands then run on the headless machine with no program behind it (the
// keys are taken away as they come): waits are cut to half a second and snapshots left out, since a
// wait may ask for a day and a snapshot writes where the script says. The pointer must stay on the screen.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/frontend/headless.h"
#include "platform/frontend/script.h"
#include "platform/machine/clock.h"
#include "platform/machine/graphics.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"
#include "workdir.h"

using namespace kob;

namespace {

bool inside(int v, int low, int high) { return v >= low && v <= high; }

bool g_scriptEnded = false;
void scriptEnded() { g_scriptEnded = true; }
// Nothing here polls, so a key held for a poll finds the machine waiting: a fault of the script, noted
// and passed over.
void faultPassedOver(const std::string&) {}

bool valid(const script::Command& c) {
    switch (c.op) {
        case script::Op::Key: return (c.shift & ~(ShiftShift | ShiftCtrl)) == 0;
        case script::Op::Move:
            return inside(c.x, 0, gfx::ScreenWidth - 1) && inside(c.y, 0, gfx::ScreenHeight - 1);
        case script::Op::Press:
        case script::Op::Release: return c.button == mouse::ButtonLeft || c.button == mouse::ButtonRight;
        case script::Op::Click:
        case script::Op::DoubleClick:
            return (c.button == mouse::ButtonLeft || c.button == mouse::ButtonRight) &&
                   inside(c.x, 0, gfx::ScreenWidth - 1) && inside(c.y, 0, gfx::ScreenHeight - 1);
        case script::Op::Nudge:
            return inside(c.x, -script::MaxNudgeMickeys, script::MaxNudgeMickeys) &&
                   inside(c.y, -script::MaxNudgeMickeys, script::MaxNudgeMickeys);
        case script::Op::Wait: return inside(c.hundredths, 0, script::MaxWaitHundredths);
        case script::Op::Time: return inside(c.hour, 0, 23) && inside(c.minute, 0, 59) && inside(c.second, 0, 59);
        case script::Op::Snap: return !c.text.empty();
        case script::Op::Type: return true;
        case script::Op::Polls: return inside(c.polls, 1, script::MaxPolls);
        case script::Op::Wheel:
            // One axis, one to MaxWheelNotches notches.
            return (c.x == 0) != (c.y == 0) && inside(c.x, -mouse::MaxWheelNotches, mouse::MaxWheelNotches) &&
                   inside(c.y, -mouse::MaxWheelNotches, mouse::MaxWheelNotches);
        case script::Op::Signal: return c.signal == SIGTERM || c.signal == SIGHUP || c.signal == SIGINT;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::workDirectory("scr") + "script";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::vector<script::Command> commands;
    std::string error;
    if (!script::load(path.c_str(), commands, error)) {
        // "SCRIPT:LINE: message", naming the file
        if (error.compare(0, path.size() + 1, path + ":") != 0) __builtin_trap();
        return 0;
    }
    int lastLine = 0;
    std::vector<script::Command> runnable;
    for (const script::Command& c : commands) {
        if (!valid(c) || c.line <= lastLine) __builtin_trap();
        lastLine = c.line;
        if (c.op == script::Op::Type)
            for (const TypedWord& w : keyWordsForText(c.text))
                if (!inside(w.key, 0, 0xFFFF)) __builtin_trap();
        // A signal would end the fuzzer itself; snapshots are left out too.
        if (c.op == script::Op::Snap || c.op == script::Op::Signal) continue;
        runnable.push_back(c);
        if (c.op == script::Op::Wait) runnable.back().hundredths = std::min(c.hundredths, 50);
    }

    static bool once = [] {
        clock::useVirtual(true);
        mouse::hostSetPresent(true);
        return true;
    }();
    (void)once;
    mouse::reset();
    kbd::reset();
    headless::Machine machine(path, std::move(runnable));
    machine.setOnScriptEnd(scriptEnded);
    machine.setOnFault(faultPassedOver);
    g_scriptEnded = false;
    // Every command takes a bounded number of idle calls: at most 50 wait steps, or one per queued event.
    for (long calls = 0; !g_scriptEnded; ++calls) {
        if (calls > 1000000) __builtin_trap();  // the machine never got through the script
        machine.idle();
        kbd::reset();
        const mouse::State m = mouse::hostState();
        if (!inside(m.x, 0, gfx::ScreenWidth - 1) || !inside(m.y, 0, gfx::ScreenHeight - 1)) __builtin_trap();
    }
    return 0;
}
