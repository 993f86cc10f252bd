// The task driver: the main loop and a scripted second task.
#include "support/taskdriver.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/mainloop.h"
#include "platform/machine/tasks.h"

namespace kob::testsupport {

namespace {

std::function<void()> g_script;

void driver() {
    g_script();
    tasks::stopForTests();
    for (;;) tasks::yield();
}

}  // namespace

void runMainLoopWith(std::function<void()> script) {
    g_script = std::move(script);
    tasks::resetForTests();
    ASSERT_EQ(tasks::create(core::mainLoop, tasks::MainLoopStack), 1);
    ASSERT_EQ(tasks::create(driver, tasks::TimerStack), 1);
    tasks::runForTests();
}

bool yieldUntil(const std::function<bool()>& done, int turns) {
    for (int i = 0; i < turns; ++i) {
        if (done()) return true;
        tasks::yield();
    }
    return done();
}

void yieldTimes(int turns) {
    for (int i = 0; i < turns; ++i) tasks::yield();
}

}  // namespace kob::testsupport
