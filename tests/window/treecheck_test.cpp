// The window-tree check: a sound tree passes; each kind of damage is found and named, and a ring that
// never closes ends the walk instead of running it for ever.
#include <gtest/gtest.h>

#include <string>

#include "window/fixture.h"
#include "window/treecheck.h"
#include "window/window.h"

namespace kob::win::testing {
namespace {

class TreeCheck : public WindowSystem {};

TEST_F(TreeCheck, ASoundTreePasses) {
    Window* a = make(10, 10, 100, 80);
    make(5, 5, 40, 30, 0, -1, 15, 0, WindowFlag::None, a);
    make(200, 10, 100, 80);
    std::string report;
    EXPECT_EQ(checkTree(report), 0) << report;
    EXPECT_EQ(report, "");
}

TEST_F(TreeCheck, NoFrontWindowOnTheDesktop) {
    std::string report;
    EXPECT_EQ(checkTree(report), 1);
    EXPECT_NE(report.find("no front window on the desktop"), std::string::npos) << report;
}

// Each damage is done to a fresh tree of two windows and undone afterwards, so the fixture can free it.
TEST_F(TreeCheck, DamageIsFoundAndNamed) {
    Window* a = make(10, 10, 100, 80);
    Window* b = make(200, 10, 100, 80);
    struct Case {
        const char* finding;
        void (*damage)(Window* a, Window* b);
    };
    const Case cases[] = {
        {"id used twice", [](Window* a, Window* b) { b->id = a->id; }},
        {"parent link does not name the window holding it", [](Window* a, Window*) { a->parent = screenRecord(); }},
        {"client record's flags differ", [](Window* a, Window*) { a->flags = WindowFlag::Minimised; }},
        {"child ring's back link broken", [](Window*, Window* b) { b->prev = b; }},
        {"window reached twice", [](Window* a, Window* b) { a->client->next = b; }},
        {"child ring broken (null link)", [](Window*, Window* b) { b->next = nullptr; }},
        {"child ring does not close", [](Window* a, Window*) { a->next = a; }},
    };
    for (const Case& c : cases) {
        const Window saveA = *a, saveB = *b, saveAClient = *a->client;
        c.damage(a, b);
        std::string report;
        EXPECT_GT(checkTree(report), 0) << c.finding;
        EXPECT_NE(report.find(c.finding), std::string::npos) << c.finding << ":\n" << report;
        *a = saveA;
        *b = saveB;
        *a->client = saveAClient;
        std::string again;
        ASSERT_EQ(checkTree(again), 0) << again;
    }
}

}  // namespace
}  // namespace kob::win::testing
