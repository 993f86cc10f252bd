// The host front-end calls: reaching the installed front end, delays on the clock without one, and the earliest wake-
// up kept until an idle wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/host.h"

using namespace kob;

namespace {

struct CountingFrontEnd : host::FrontEnd {
    int polls = 0, idles = 0;
    std::vector<uint64_t> wakeSeenByIdle;
    std::vector<int> delays;
    void poll() override { ++polls; }
    void idle() override {
        ++idles;
        wakeSeenByIdle.push_back(host::nextWake());
    }
    void delay(int ms) override { delays.push_back(ms); }
};

constexpr uint64_t NoWake = std::numeric_limits<uint64_t>::max();

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::install(nullptr);
        host::idle();  // clears any wake left behind
        clock::useVirtual(true);
    }
    void TearDown() override {
        host::install(nullptr);
        clock::useVirtual(false);
    }
};

TEST_F(HostTest, CallsReachTheInstalledFrontEnd) {
    CountingFrontEnd fe;
    host::install(&fe);
    EXPECT_EQ(host::current(), &fe);
    uint64_t before = clock::milliseconds();
    host::poll();
    host::idle();
    host::delay(30);
    host::delay(-4);
    EXPECT_EQ(fe.polls, 1);
    EXPECT_EQ(fe.idles, 1);
    EXPECT_EQ(fe.delays, (std::vector<int>{30, 0}));
    EXPECT_EQ(clock::milliseconds(), before);  // the front end owns the passing of time in its delays
}

TEST_F(HostTest, WithoutAFrontEndDelaysUseTheClock) {
    EXPECT_EQ(host::current(), nullptr);
    uint64_t before = clock::milliseconds();
    host::poll();
    host::idle();
    host::delay(75);
    EXPECT_EQ(clock::milliseconds(), before + 75);
}

TEST_F(HostTest, WakeKeepsTheEarliestUntilAnIdleWait) {
    CountingFrontEnd fe;
    host::install(&fe);
    EXPECT_EQ(host::nextWake(), NoWake);
    host::wakeAt(500);
    host::wakeAt(300);
    host::wakeAt(900);
    EXPECT_EQ(host::nextWake(), 300u);
    host::idle();
    EXPECT_EQ(fe.wakeSeenByIdle, (std::vector<uint64_t>{300}));  // the wait saw the deadline
    EXPECT_EQ(host::nextWake(), NoWake);                         // and it is gone afterwards
}

}  // namespace
