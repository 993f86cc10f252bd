// The far heap: the default budget, zero-filled counted blocks, a shrunk budget, and KOBHEAP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/machine/farheap.h"

using namespace kob;

namespace {

// Restores the budget the other tests of the program expect.
struct BudgetGuard {
    uint64_t saved = heap::budget();
    ~BudgetGuard() { heap::setBudget(saved); }
};

}  // namespace

TEST(FarHeap, DefaultBudgetHoldsALargeListing) {
    // A viewer on 100,000 entries needs a few tens of megabytes.
    if (std::getenv("KOBHEAP")) GTEST_SKIP() << "KOBHEAP overrides the default";
    EXPECT_GE(heap::budget(), 64ull * 1024 * 1024);
}

TEST(FarHeap, BlocksAreZeroFilledAndCounted) {
    BudgetGuard guard;
    heap::setBudget(heap::usedBytes() + 1000);
    uint64_t before = heap::freeBytes();
    EXPECT_EQ(before, 1000u);
    auto* a = static_cast<unsigned char*>(heap::allocate(600));
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(a[i], 0) << i;
    std::memset(a, 0xFF, 600);
    EXPECT_EQ(heap::freeBytes(), 400u);
    EXPECT_EQ(heap::allocate(401), nullptr);  // over budget: nothing taken
    EXPECT_EQ(heap::freeBytes(), 400u);
    void* b = heap::allocate(400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(heap::freeBytes(), 0u);
    EXPECT_EQ(heap::allocate(1), nullptr);
    heap::release(a);
    EXPECT_EQ(heap::freeBytes(), 600u);
    auto* c = static_cast<unsigned char*>(heap::allocate(600));  // reused memory comes back zeroed too
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(c[i], 0) << i;
    heap::release(b);
    heap::release(c);
    heap::release(nullptr);
    EXPECT_EQ(heap::freeBytes(), 1000u);
}

TEST(FarHeap, ShrunkBudgetReportsNoneFree) {
    BudgetGuard guard;
    void* a = heap::allocate(100);
    ASSERT_NE(a, nullptr);
    heap::setBudget(heap::usedBytes() - 50);
    EXPECT_EQ(heap::freeBytes(), 0u);
    EXPECT_EQ(heap::allocate(1), nullptr);
    heap::release(a);
}

TEST(FarHeap, BudgetFromKobheap) {
    BudgetGuard guard;
    struct Row { const char* value; uint64_t budget; };
    for (const Row& r : {Row{"123456", 123456}, Row{"0", 0}, Row{"12k", 99999999ull}, Row{"-5", 99999999ull},
                         Row{"", 99999999ull}}) {
        setenv("KOBHEAP", r.value, 1);
        heap::budgetFromEnvironment();
        EXPECT_EQ(heap::budget(), r.budget) << r.value;
    }
    unsetenv("KOBHEAP");
    heap::budgetFromEnvironment();
    EXPECT_EQ(heap::budget(), 99999999ull);
    heap::setBudget(heap::usedBytes());
    EXPECT_EQ(heap::allocate(1), nullptr);  // what tests shrink to reach the out-of-memory paths
}
