// The scripted host: a front end that plays a test's keys, pointer moves and checks into the machine while
// the program waits for input (idle) or pauses (delay), on the virtual clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/host.h"
#include "platform/machine/mouse.h"

namespace kob::testsupport {

class ScriptedHost : public host::FrontEnd {
public:
    struct Step {
        std::function<void()> run;
        bool inDelay = false;  // played by a delay of the program (the double-click test) instead of an idle wait
    };
    struct Timed {
        uint64_t at;  // milliseconds after timelineStart
        std::function<void()> run;
    };

    // Played one per idle call (or per delay, for inDelay steps).
    std::deque<Step> steps;
    // Played by delays once the virtual clock has passed their time, after the steps above.
    std::vector<Timed> timeline;
    uint64_t timelineStart = 0;
    // When the steps run out, an idle call lets go of the buttons and types RETURN, which ends every loop of
    // the window manager; a loop that still does not end after 500 of those ends the test program.
    bool returnWhenDone = true;
    int exhausted = 0;

    void poll() override {}
    void idle() override;
    void delay(int milliseconds) override;

    // ---- steps ----
    void then(std::function<void()> run) { steps.push_back({std::move(run), false}); }
    void duringDelay(std::function<void()> run) { steps.push_back({std::move(run), true}); }
    void key(uint8_t scan, uint8_t shift = 0);
    void typeText(const char* text);
    void moveTo(int x, int y);
    void press(int button = mouse::ButtonLeft);
    void release(int button = mouse::ButtonLeft);
    void click(int x, int y, int button = mouse::ButtonLeft);
    // A PNG of the screen in the build directory, to look at.
    void snap(const std::string& name);
    // The timeline starts now, on the virtual clock.
    void startTimeline(std::vector<Timed> events);
    bool scriptUsedUp() const { return steps.empty() && exhausted == 0; }

private:
    size_t nextTimed_ = 0;
    void playFront();
    void exhaust();
};

}  // namespace kob::testsupport
