// The keyboard: the read modes, waiting in the front end, the sixteen-key type-ahead, the shift state and waiting
// reads inside the task kernel.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine/tasks.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"

using namespace kob;

namespace {

// Counts idle waits and may deliver a key during one, as a person typing while the program waits.
struct TypingFrontEnd : host::FrontEnd {
    int idles = 0;
    std::vector<KeyWord> typedDuringIdle;
    void poll() override {}
    void idle() override {
        ++idles;
        if (!typedDuringIdle.empty()) {
            kbd::hostPush(typedDuringIdle.front());
            typedDuringIdle.erase(typedDuringIdle.begin());
        }
    }
    void delay(int) override {}
};

class KeyboardTest : public ::testing::Test {
protected:
    TypingFrontEnd frontEnd;
    void SetUp() override {
        kbd::reset();
        host::install(&frontEnd);
    }
    void TearDown() override {
        host::install(nullptr);
        kbd::reset();
        tasks::resetForTests();
    }
};

const KeyWord KeyA = makeKey(ScanA, 'a');
const KeyWord KeyEsc = makeKey(ScanEsc, 0x1B);

TEST_F(KeyboardTest, ModesOfReadKey) {
    ASSERT_TRUE(kbd::hostPush(KeyA));
    ASSERT_TRUE(kbd::hostPush(KeyEsc));
    ASSERT_TRUE(kbd::hostPush(KeyA));
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), KeyA);
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), KeyA);  // peeking leaves it waiting
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Word), KeyA);
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Scan), ScanEsc);
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Discard), NoKey);  // drops the key
    EXPECT_EQ(kbd::pending(), 0);
    ASSERT_TRUE(kbd::hostPush(KeyA));
    EXPECT_EQ(kbd::readKey(static_cast<kbd::ReadMode>(7)), NoKey);  // so does any other number
    EXPECT_EQ(kbd::pending(), 0);
    EXPECT_EQ(frontEnd.idles, 0);
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), NoKey);
    EXPECT_EQ(frontEnd.idles, 0);  // a peek never waits
}

TEST_F(KeyboardTest, EmptyBufferWaitsInTheFrontEnd) {
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Word), NoKey);
    EXPECT_EQ(frontEnd.idles, 1);
    frontEnd.typedDuringIdle = {KeyEsc};
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Scan), ScanEsc);  // the key typed during the wait is read at once
    EXPECT_EQ(frontEnd.idles, 2);
}

TEST_F(KeyboardTest, TypeAheadHoldsSixteenKeysInOrder) {
    for (int i = 0; i < kbd::BufferSize; ++i) EXPECT_TRUE(kbd::hostPush(makeKey(ScanA, 'a' + i)));
    EXPECT_FALSE(kbd::hostPush(KeyEsc));
    EXPECT_EQ(kbd::pending(), kbd::BufferSize);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(charOf(kbd::readKey(kbd::ReadMode::Word)), 'a' + i);
    EXPECT_TRUE(kbd::hostPush(KeyEsc));  // room again; the ring wraps
    for (int i = 3; i < kbd::BufferSize; ++i) EXPECT_EQ(charOf(kbd::readKey(kbd::ReadMode::Word)), 'a' + i);
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Word), KeyEsc);
    kbd::hostPush(KeyA);
    kbd::reset();
    EXPECT_EQ(kbd::pending(), 0);
}

TEST_F(KeyboardTest, ShiftState) {
    kbd::hostSetShift(ShiftShift | ShiftCtrl);
    EXPECT_EQ(kbd::shiftState(), ShiftShift | ShiftCtrl);
    kbd::hostSetShift(0);
    EXPECT_EQ(kbd::shiftState(), 0);
}

// Inside the kernel every read in the waiting modes gives the other task one pass; a peek gives none.
int otherPasses = 0;
std::vector<int> passesAfterRead;

[[noreturn]] void readingTask() {
    kbd::hostPush(KeyA);
    kbd::readKey(kbd::ReadMode::Word);  // key waiting
    passesAfterRead.push_back(otherPasses);
    kbd::readKey(kbd::ReadMode::Scan);  // no key
    passesAfterRead.push_back(otherPasses);
    kbd::readKey(kbd::ReadMode::Peek);
    passesAfterRead.push_back(otherPasses);
    tasks::stopForTests();
    for (;;) tasks::yield();
}

[[noreturn]] void countingTask() {
    for (;;) {
        ++otherPasses;
        tasks::yield();
    }
}

TEST_F(KeyboardTest, WaitingReadsYieldOnceInsideTheKernel) {
    otherPasses = 0;
    passesAfterRead.clear();
    ASSERT_EQ(tasks::create(readingTask, tasks::MainLoopStack), 1);
    ASSERT_EQ(tasks::create(countingTask, tasks::TimerStack), 1);
    tasks::runForTests();
    EXPECT_EQ(passesAfterRead, (std::vector<int>{1, 2, 2}));
}

}  // namespace
