// The scripted host: keys, pointer and checks played into the machine from a test's script.
#include "support/scriptedhost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/machine/clock.h"
#include "platform/machine/compose.h"
#include "platform/machine/keyboard.h"

namespace kob::testsupport {

void ScriptedHost::idle() {
    if (!steps.empty() && !steps.front().inDelay) return playFront();
    if (returnWhenDone) exhaust();
}

void ScriptedHost::delay(int milliseconds) {
    clock::advance(static_cast<uint64_t>(milliseconds > 0 ? milliseconds : 0));
    if (!steps.empty() && steps.front().inDelay) playFront();
    while (nextTimed_ < timeline.size() && timelineStart + timeline[nextTimed_].at <= clock::milliseconds())
        timeline[nextTimed_++].run();
}

void ScriptedHost::playFront() {
    Step s = steps.front();
    steps.pop_front();
    s.run();
}

void ScriptedHost::exhaust() {
    ++exhausted;
    mouse::hostButton(mouse::ButtonLeft, false);
    mouse::hostButton(mouse::ButtonRight, false);
    kbd::hostSetShift(0);
    kbd::hostPush(makeKey(ScanReturn, 0x0D));
    if (exhausted > 500) {
        std::fprintf(stderr, "scripted input ran out and the loop did not end\n");
        _exit(3);
    }
}

void ScriptedHost::key(uint8_t scan, uint8_t shift) {
    then([=] {
        kbd::hostSetShift(shift);
        kbd::hostPush(keyWordFor(scan, shift));
    });
}

void ScriptedHost::typeText(const char* text) {
    for (const char* p = text; *p; ++p) {
        const auto typed = keyForCharacter(static_cast<uint8_t>(*p));
        if (typed) key(typed->scan, typed->shift);
    }
}

void ScriptedHost::moveTo(int x, int y) {
    then([=] { mouse::hostMoveTo(x, y); });
}
void ScriptedHost::press(int button) {
    then([=] { mouse::hostButton(button, true); });
}
void ScriptedHost::release(int button) {
    then([=] { mouse::hostButton(button, false); });
}
void ScriptedHost::click(int x, int y, int button) {
    moveTo(x, y);
    press(button);
    release(button);
}

void ScriptedHost::snap(const std::string& name) {
    then([name] { EXPECT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/" + name)); });
}

void ScriptedHost::startTimeline(std::vector<Timed> events) {
    timeline = std::move(events);
    nextTimed_ = 0;
    timelineStart = clock::milliseconds();
}

}  // namespace kob::testsupport
