// The task switcher: round robin, stack regions and their limits, guard pages, stop and resume for tests, unwinding,
// freed slots and who polls the front end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/tasks.h"
#include "platform/machine/host.h"

using namespace kob;

namespace {

std::vector<int> trace;  // task numbers in the order they ran
int passesLeft = 0;      // passes before the tracing tasks stop the kernel

// A task that records its slot on each pass and yields; the one that uses up the passes stops the kernel.
[[noreturn]] void tracingTask() {
    for (;;) {
        trace.push_back(tasks::current());
        if (--passesLeft <= 0) tasks::stopForTests();
        tasks::yield();
    }
}

class TasksTest : public ::testing::Test {
protected:
    void SetUp() override {
        tasks::resetForTests();
        trace.clear();
    }
    void TearDown() override { tasks::resetForTests(); }
};

TEST_F(TasksTest, RoundRobinOverTheOccupiedSlots) {
    struct Case {
        int tasks;
        std::vector<int> order;
    };
    const Case cases[] = {
        {1, {0, 0, 0}},
        {2, {0, 1, 0, 1, 0, 1}},
        {3, {0, 1, 2, 0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        tasks::resetForTests();
        trace.clear();
        for (int i = 0; i < c.tasks; ++i) ASSERT_EQ(tasks::create(tracingTask, 4000), 1);
        EXPECT_EQ(tasks::current(), c.tasks);  // before the start: the count of created tasks
        passesLeft = static_cast<int>(c.order.size());
        tasks::runForTests();
        EXPECT_FALSE(tasks::started());
        EXPECT_EQ(trace, c.order) << c.tasks << " tasks";
    }
}

TEST_F(TasksTest, ShellStacksFitAndAThirdLargeOneDoesNot) {
    EXPECT_EQ(tasks::create(tracingTask, tasks::MainLoopStack), 1);
    EXPECT_EQ(tasks::create(tracingTask, tasks::TimerStack), 1);
    const uint16_t limit = tasks::stackLimit();
    EXPECT_EQ(limit, tasks::MainLoopStack + tasks::TimerStack);
    EXPECT_EQ(tasks::create(tracingTask, tasks::MainLoopStack), 0);
    EXPECT_EQ(tasks::stackLimit(), limit);
    EXPECT_EQ(tasks::current(), 2);
    // A smaller request still fits below the creator's stack.
    EXPECT_EQ(tasks::create(tracingTask, 4000), 1);
    EXPECT_EQ(tasks::stackBase(0), 0);
    EXPECT_EQ(tasks::stackBase(1), tasks::MainLoopStack);
    EXPECT_EQ(tasks::stackBase(2), limit);
}

TEST_F(TasksTest, RegionReachingTheCreatorStackIsRefused) {
    const uint16_t room = static_cast<uint16_t>(tasks::CreatorStackPosition);
    EXPECT_EQ(tasks::create(tracingTask, room), 0);  // would end exactly at the creator's position
    EXPECT_EQ(tasks::stackLimit(), 0);
    EXPECT_EQ(tasks::create(tracingTask, room - 1), 1);
    EXPECT_EQ(tasks::create(tracingTask, 0xFFFF), 0);
}

TEST_F(TasksTest, NoFifthTaskAndNoCreationAfterStart) {
    for (int i = 0; i < tasks::SlotCount; ++i) ASSERT_EQ(tasks::create(tracingTask, 1000), 1);
    EXPECT_EQ(tasks::create(tracingTask, 1000), 0);
    passesLeft = 1;
    tasks::runForTests();
    EXPECT_EQ(tasks::create(tracingTask, 1000), 0);
}

std::string creatorText;
std::string seenByTask;
int stackBaseSeen = -1;
int stackLimitSeen = -1;

[[noreturn]] void readingTask() {
    seenByTask = creatorText;
    stackBaseSeen = tasks::stackBase(tasks::current());
    stackLimitSeen = tasks::stackLimit();
    tasks::stopForTests();
    for (;;) tasks::yield();
}

TEST_F(TasksTest, TaskSeesTheCreatorsGlobalsAndRunsOnItsRegion) {
    ASSERT_EQ(tasks::create(tracingTask, tasks::MainLoopStack), 1);
    ASSERT_EQ(tasks::create(readingTask, tasks::TimerStack), 1);
    creatorText = "set by the creator";
    passesLeft = 2;  // task 0 yields to task 1 first, which stops the kernel
    tasks::runForTests();
    EXPECT_EQ(seenByTask, creatorText);
    EXPECT_EQ(stackBaseSeen, tasks::MainLoopStack);
    EXPECT_EQ(stackLimitSeen, tasks::MainLoopStack);  // after the start: the running task's base
}

// Uses well over the nominal 14000 bytes of stack; the guarded real stack holds it.
int deepSum(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth == 0) return pad[0];
    return deepSum(depth - 1) + 1 + pad[0] * 0;
}

int deepResult = 0;

[[noreturn]] void deepTask() {
    deepResult = deepSum(200);  // at least 100 KB of frames
    tasks::stopForTests();
    for (;;) tasks::yield();
}

TEST_F(TasksTest, DeepRecursionBeyondTheNominalSize) {
    ASSERT_EQ(tasks::create(deepTask, tasks::MainLoopStack), 1);
    tasks::runForTests();
    EXPECT_EQ(deepResult, 200);
}

// Runaway recursion hits the guard page below the task's stack and ends the process, instead of
// overwriting another task's stack.
volatile int runawayLimit = 1 << 30;  // far beyond any stack; keeps the compiler from seeing an endless loop

int runaway(int depth) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth == runawayLimit) return 0;
    return runaway(depth + 1) + pad[0];
}

[[noreturn]] void runawayTask() {
    deepResult = runaway(0);
    for (;;) tasks::yield();
}

#if defined(KOB_SANITIZE)
#define KOB_OVERFLOW_MESSAGE "stack-overflow"
#else
#define KOB_OVERFLOW_MESSAGE ""
#endif

TEST_F(TasksTest, StackOverflowIsCaughtByTheGuardPage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            tasks::create(runawayTask, tasks::MainLoopStack);
            tasks::runForTests();
        },
        KOB_OVERFLOW_MESSAGE);
}

// A task stopped in the middle of a yield comes back exactly there.
int resumedPasses = 0;

[[noreturn]] void stoppingTask() {
    for (;;) {
        ++resumedPasses;
        tasks::stopForTests();
        tasks::yield();
    }
}

TEST_F(TasksTest, RunAgainResumesTheStoppedTask) {
    resumedPasses = 0;
    ASSERT_EQ(tasks::create(stoppingTask, 1000), 1);
    tasks::runForTests();
    EXPECT_EQ(resumedPasses, 1);
    tasks::runForTests();
    tasks::runForTests();
    EXPECT_EQ(resumedPasses, 3);
}

// Resetting unwinds a suspended task: its locals are destroyed, so nothing it owns leaks.
int destroyed = 0;

struct Counted {
    ~Counted() { ++destroyed; }
};

[[noreturn]] void owningTask() {
    Counted local;
    std::string heap(100, 'x');  // LeakSanitizer would see this if the stack were abandoned
    tasks::stopForTests();
    for (;;) tasks::yield();
}

TEST_F(TasksTest, ResetUnwindsSuspendedTasks) {
    destroyed = 0;
    ASSERT_EQ(tasks::create(owningTask, 1000), 1);
    ASSERT_EQ(tasks::create(owningTask, 1000), 1);  // never runs: nothing to unwind
    tasks::runForTests();
    tasks::resetForTests();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(tasks::current(), 0);
    EXPECT_EQ(tasks::create(owningTask, tasks::MainLoopStack), 1);
}

int finishedRuns = 0;

void returningTask() { ++finishedRuns; }

TEST_F(TasksTest, EntryThatReturnsFreesItsSlot) {
    finishedRuns = 0;
    ASSERT_EQ(tasks::create(returningTask, 1000), 1);
    ASSERT_EQ(tasks::create(returningTask, 1000), 1);
    tasks::runForTests();  // comes back when both have ended
    EXPECT_EQ(finishedRuns, 2);
    EXPECT_FALSE(tasks::started());
}

// Records which task the front end is polled from.
struct PollRecorder : host::FrontEnd {
    std::vector<int> polledFrom;
    void poll() override { polledFrom.push_back(tasks::current()); }
    void idle() override {}
    void delay(int) override {}
};

TEST_F(TasksTest, OnlyTheMainLoopTaskPollsTheFrontEnd) {
    PollRecorder recorder;
    host::install(&recorder);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(tasks::create(tracingTask, 4000), 1);
    passesLeft = 7;  // 0 1 2 0 1 2 0: task 0 yields twice, then stops the kernel
    tasks::runForTests();
    host::install(nullptr);
    EXPECT_EQ(recorder.polledFrom, (std::vector<int>{0, 0}));
}

TEST_F(TasksTest, YieldOutsideTheKernelReturns) {
    tasks::yield();
    EXPECT_FALSE(tasks::started());
}

}  // namespace
