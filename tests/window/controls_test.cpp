// Control rings: creation order and indexes, removal, lookups in both directions.
#include <gtest/gtest.h>

#include "window/fixture.h"

namespace kob::win::testing {
namespace {

using Controls = WindowSystem;

// A new control takes the index of the ring's newest member plus one. The head carries 0, so the
// first control gets 1.
TEST_F(Controls, RingOrderAndIndexes) {
    Window* w = make(0, 0, 100, 100);
    Control* head = w->controls;
    EXPECT_EQ(head->index, 0);
    EXPECT_EQ(head->key, -1);
    EXPECT_EQ(head->owner, w);
    Control* a = createControl(w, 0, 0, 10, 10);
    Control* b = createControl(w, 10, 0, 10, 10);
    Control* c = createControl(w, 20, 0, 10, 10);
    EXPECT_EQ(a->index, 1);
    EXPECT_EQ(b->index, 2);
    EXPECT_EQ(c->index, 3);
    EXPECT_EQ(head->next, c);  // newest first
    // The ring is circular, so one step back from the head reaches a, the oldest control.
    EXPECT_EQ(head->prev, a);
    EXPECT_EQ(c->owner, w);
    EXPECT_EQ(c->key, -1);
    EXPECT_EQ(removeControl(b), 0);
    // Removing b leaves c with index 3 as the newest, so the next index is 4 and the freed 2 is
    // not reused.
    EXPECT_EQ(createControl(w, 0, 0, 1, 1)->index, 4);  // the newest's index + 1
}

TEST_F(Controls, IndexAfter65535SkipsTheHeadsZero) {
    Window* w = make(0, 0, 100, 100);
    // Forces the newest index to the 16-bit limit: 65535 + 1 would wrap to 0, and the expected
    // result is 1.
    createControl(w, 0, 0, 10, 10)->index = 65535;
    Control* next = createControl(w, 0, 0, 10, 10);
    const uint16_t index = next->index;
    if (index == 0) next->index = 2;  // 0 marks the head: freeing the ring would never end
    EXPECT_EQ(index, 1);
    EXPECT_EQ(removeAllControls(w), 0);
    EXPECT_EQ(w->controls->next, w->controls);
}

TEST_F(Controls, Lookups) {
    Window* w = make(0, 0, 100, 100);
    Control* a = createControl(w, 0, 0, 10, 10);
    Control* b = createControl(w, 0, 0, 10, 10);
    a->key = 'F';
    b->key = 'F';
    // The last argument sets the direction of the walk. Both controls have the key 'F', so 0 meets
    // b, the newest, first and 1 meets a, the oldest.
    EXPECT_EQ(findControlByKey(w, 'F', 0), b);
    EXPECT_EQ(findControlByKey(w, 'F', 1), a);
    EXPECT_EQ(findControlByKey(w, 'X', 1), nullptr);
    EXPECT_EQ(findControlByIndex(w, 1, 0), a);
    EXPECT_EQ(findControlByIndex(w, 2, 1), b);
    EXPECT_EQ(findControlByIndex(w, 3, 1), nullptr);
}

TEST_F(Controls, RemovalRules) {
    Window* w = make(0, 0, 100, 100);
    EXPECT_EQ(removeAllControls(w), -1);
    EXPECT_EQ(removeControl(w->controls), -1);  // an empty ring's head
    createControl(w, 0, 0, 10, 10);
    EXPECT_EQ(removeControl(w->controls), -1);  // a head with members is refused too
    createControl(w, 0, 0, 10, 10);
    EXPECT_EQ(removeAllControls(w), 0);
    EXPECT_EQ(w->controls->next, w->controls);
    EXPECT_EQ(removeAllControls(w), -1);
    // With the ring empty again the head's 0 is the newest index, so numbering restarts at 1.
    EXPECT_EQ(createControl(w, 0, 0, 1, 1)->index, 1);
}

TEST_F(Controls, ClientRecordsHaveTheirOwnRing) {
    Window* w = make(0, 0, 100, 100);
    Control* c = createControl(w->client, 0, 0, 10, 10);
    EXPECT_EQ(c->owner, w->client);
    EXPECT_EQ(w->controls->next, w->controls);
}

}  // namespace
}  // namespace kob::win::testing
