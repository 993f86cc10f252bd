// The window-tree check: a walk from the screen record that trusts no link, bounded so that a ring that
// never closes is reported instead of walked for ever.
#include "window/treecheck.h"

#include <unordered_set>

#include "window/window.h"

namespace kob::win {

namespace {

constexpr int MostWindows = 4096;  // far more than the far heap can hold; a longer walk is a broken ring

struct Walk {
    std::string& report;
    int faults = 0;
    std::unordered_set<const Window*> seen{};
    std::unordered_set<uint16_t> ids{};

    void fault(const std::string& what, const Window* w) {
        ++faults;
        report += what + " (window id " + (w ? std::to_string(w->id) : std::string("none")) + ")\n";
    }

    void visit(const Window* w, const Window* parent) {
        if (!seen.insert(w).second) return fault("window reached twice", w);
        if (!ids.insert(w->id).second) fault("id used twice", w);
        if (w->parent != parent) fault("parent link does not name the window holding it", w);
        const Window* head = w->client;
        if (!head) return fault("no client record", w);
        if (head->client) fault("client record with a client of its own", w);
        if (head->parent != w) fault("client record not linked to its window", w);
        if (head->flags != w->flags) fault("client record's flags differ from its window's", w);
        int steps = 0;
        for (const Window* c = head->next; c != head; c = c->next) {
            if (!c) return fault("child ring broken (null link)", w);
            if (++steps > MostWindows) return fault("child ring does not close", w);
            if (!c->prev || c->prev->next != c) fault("child ring's back link broken", c);
            visit(c, w);
        }
        if (!head->prev || head->prev->next != head) fault("child ring's last window does not lead back", w);
    }
};

}  // namespace

int checkTree(std::string& report) {
    Walk walk{report};
    Window* const screen = screenRecord();
    Window* const desk = desktop();
    if (!screen || !desk) {
        walk.fault("no screen record or desktop", screen);
        return walk.faults;
    }
    if (screen->id != ScreenId || desk->id != DesktopId) walk.fault("screen or desktop with the wrong id", desk);
    if (desk->parent != screen) walk.fault("desktop not on the screen record", desk);
    walk.visit(screen, screen);
    if (!walk.seen.count(desk)) walk.fault("desktop not reached from the screen record", desk);
    if (!frontChild(desk)) walk.fault("no front window on the desktop", desk);
    return walk.faults;
}

}  // namespace kob::win
