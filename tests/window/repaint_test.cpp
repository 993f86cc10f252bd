// The repaint engine: every pixel painted exactly once, message 9 once per visible part, the grid
// bits, frame-only repaints, hidden windows, and the pointer hidden while painting.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "window/fixture.h"
#include "window/model.h"
#include "window/textout.h"

namespace kob::win::testing {
namespace {

struct WindowPlan {
    int32_t x, y, w, h, border;
    int fore, back;
    int parent;  // index of an earlier window, -1 for the desktop
    WindowFlag flags = WindowFlag::None;
};

struct Layout {
    const char* name;
    std::vector<WindowPlan> windows;  // created in order: the last is in front
};

const Layout Layouts[] = {
    {"one window", {{100, 80, 200, 120, 2, 0, 15, -1}}},
    {"corner overlap", {{50, 40, 200, 150, 1, 0, 7, -1}, {180, 120, 200, 150, 3, 5, 15, -1}}},
    {"inside", {{50, 40, 300, 250, 1, 0, 7, -1}, {120, 100, 100, 60, 2, 1, 14, -1}}},
    {"cascade",
     {{20, 20, 240, 160, 2, 0, 7, -1},
      {60, 60, 240, 160, 2, 1, 15, -1},
      {100, 100, 240, 160, 2, 2, 11, -1},
      {140, 140, 240, 160, 2, 3, 13, -1}}},
    {"children",
     {{80, 60, 400, 260, 2, 0, 7, -1},
      {20, 20, 120, 100, 1, 1, 15, 0},
      {330, 200, 150, 120, 1, 2, 14, 0},  // sticks out of its parent
      {90, 70, 120, 100, 1, 5, 12, 0},
      {10, 10, 40, 30, 2, 0, 10, 3}}},
    {"off screen", {{-60, -30, 200, 150, 2, 0, 7, -1}, {560, 340, 200, 150, 2, 1, 15, -1}}},
    {"hidden in front", {{50, 40, 200, 150, 1, 0, 7, -1}, {100, 80, 200, 150, 2, 5, 14, -1, WindowFlag::Hidden}}},
    {"borderless", {{64, 48, 256, 128, 0, -1, 9, -1}, {128, 96, 256, 128, 0, -1, 12, -1}}},
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class Repaint : public WindowSystem, public ::testing::WithParamInterface<Layout> {
protected:
    std::vector<Window*> build(const Layout& layout) {
        std::vector<Window*> made;
        for (const WindowPlan& s : layout.windows) {
            Window* parent = s.parent < 0 ? desktop() : made[static_cast<size_t>(s.parent)];
            made.push_back(createWindow(parent, {.x = s.x, .y = s.y, .width = s.w, .height = s.h, .border = s.border,
                                                 .foreColour = s.fore, .backColour = s.back, .flags = s.flags}));
        }
        return made;
    }
};

// Every pixel of the screen gets exactly one fill or border pixel, and the result matches the model.
TEST_P(Repaint, EveryPixelPaintedOnce) {
    const Layout& layout = GetParam();
    build(layout);
    paintLog().clear();
    setTarget(desktop(), TargetMode::FrameColumns);
    fullRepaint(desktop());

    std::vector<uint8_t> hits(kob::gfx::ScreenWidth * kob::gfx::ScreenHeight, 0);
    for (const PaintRecord& r : paintLog()) {
        if (r.event == PaintEvent::Paint) continue;
        const Rect client = screenClient(r.window);
        if (r.event == PaintEvent::Frame && (r.window->foreColour < 0 || r.window->border == 0)) continue;
        for (int y = r.area.top; y <= r.area.bottom; ++y)
            for (int x = r.area.left; x <= r.area.right; ++x) {
                if (r.event == PaintEvent::Frame && client.contains(x, y)) continue;  // a frame paints its band
                if (r.event == PaintEvent::Frame && !screenFrameOf(r.window).contains(x, y)) continue;
                ++hits[static_cast<size_t>(y * kob::gfx::ScreenWidth + x)];
            }
    }
    int twice = 0, never = 0;
    for (int y = 0; y < kob::gfx::ScreenHeight; ++y)
        for (int x = 0; x < kob::gfx::ScreenWidth; ++x) {
            const uint8_t n = hits[static_cast<size_t>(y * kob::gfx::ScreenWidth + x)];
            twice += n > 1;
            never += n == 0 && expectedColour(desktop(), x, y) != -2;
        }
    EXPECT_EQ(twice, 0) << layout.name;
    EXPECT_EQ(never, 0) << layout.name;
    std::string where;
    EXPECT_EQ(screenMismatches(&where), 0) << layout.name << ": " << where;
}

// Message 9 goes out once per visible part: the parts are disjoint, miss everything in front, and
// together cover the visible client area.
TEST_P(Repaint, PaintPartsCoverTheVisibleClientOnce) {
    const Layout& layout = GetParam();
    std::vector<Window*> made = build(layout);
    paintLog().clear();
    setTarget(desktop(), TargetMode::FrameColumns);
    fullRepaint(desktop());
    for (Window* w : made) {
        std::vector<Rect> parts;
        for (const PaintRecord& r : paintLog())
            if (r.event == PaintEvent::Paint && r.window == w) parts.push_back(r.area);
        if (w->has(WindowFlag::Hidden)) {
            EXPECT_TRUE(parts.empty());
            continue;
        }
        int64_t area = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            area += parts[i].area();
            for (size_t j = i + 1; j < parts.size(); ++j) EXPECT_FALSE(parts[i].intersects(parts[j])) << layout.name;
        }
        int64_t visible = 0;
        const Rect client = screenClient(w).intersected(Rect{0, 0, 639, 399});
        for (int y = client.top; y <= client.bottom; ++y)
            for (int x = client.left; x <= client.right; ++x) {
                // Visible when the model's front-most client pixel here is this window's.
                const Window* owner = desktop();
                for (bool deeper = true; deeper;) {
                    deeper = false;
                    const Window* head = owner->client;
                    if (!screenClient(owner).contains(x, y)) break;
                    for (const Window* c = head->next; c != head; c = c->next) {
                        if (!c->has(WindowFlag::Hidden) && screenFrameOf(c).contains(x, y)) {
                            owner = c;
                            deeper = true;
                            break;
                        }
                    }
                }
                visible += owner == w && screenClient(w).contains(x, y);
            }
        EXPECT_EQ(area, visible) << layout.name << " window " << w->id;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Repaint, ::testing::ValuesIn(Layouts), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (c == ' ') c = '_';
    return n;
});

using RepaintCases = WindowSystem;

TEST_F(RepaintCases, MessageCountsForOneSiblingInFront) {
    struct Case {
        const char* name;
        Rect front;  // x, y, w, h of the window in front
        int paints;
    };
    const Case cases[] = {
        {"centre", {150, 130, 60, 40}, 4},
        {"corner", {250, 200, 100, 100}, 2},
        {"right side", {250, 80, 100, 300}, 1},
        {"band across", {50, 150, 400, 40}, 2},
        {"apart", {400, 300, 100, 50}, 1},
        {"covers", {90, 70, 300, 300}, 0},
    };
    for (const Case& c : cases) {
        Window* back = make(100, 100, 200, 150, 1, 0, 7);
        Window* front = make(c.front.left, c.front.top, c.front.right, c.front.bottom, 1, 0, 15);
        paintLog().clear();
        setTarget(desktop(), TargetMode::FrameColumns);
        fullRepaint(desktop());
        EXPECT_EQ(count(PaintEvent::Paint, back), c.paints) << c.name;
        EXPECT_EQ(count(PaintEvent::Paint, front), 1) << c.name;
        destroyWindow(front);
        destroyWindow(back);
    }
}

TEST_F(RepaintCases, RepaintOfOneWindowStaysInsideTheView) {
    Window* back = make(100, 100, 200, 150, 1, 0, 7);
    make(150, 130, 60, 40, 1, 0, 15);
    paintLog().clear();
    setTarget(back, TargetMode::FrameColumns);
    const Rect view = target().view;
    fullRepaint(back);
    ASSERT_FALSE(paintLog().empty());
    for (const PaintRecord& r : paintLog()) {
        EXPECT_TRUE(view.contains(r.area));
        EXPECT_NE(r.window, desktop());
    }
    EXPECT_EQ(count(PaintEvent::Paint, back), 4);
}

TEST_F(RepaintCases, ChildOfABackgroundWindowStaysBehindTheFrontWindow) {
    Window* back = make(40, 40, 300, 200, 1, 0, 7);
    Window* child = make(20, 20, 200, 120, 1, 0, 14, 0, WindowFlag::None, back);
    Window* front = make(120, 80, 200, 150, 2, 1, 15);
    setTarget(desktop(), TargetMode::FrameColumns);
    fullRepaint(desktop());
    paintLog().clear();
    setTarget(child, TargetMode::FrameColumns);
    fullRepaint(child);
    EXPECT_GT(count(PaintEvent::Paint, child), 0);
    for (const PaintRecord& r : paintLog()) EXPECT_FALSE(r.area.intersects(screenFrameOf(front)));
    std::string where;
    EXPECT_EQ(screenMismatches(&where), 0) << where;
}

TEST_F(RepaintCases, GridBitsSkipFillAndKeepText) {
    Window* noFill = make(16, 16, 160, 64, 0, -1, 14, GridColumnsNoFill);
    Window* keepText = make(256, 32, 160, 64, 0, -1, 14, GridCellsKeepText);
    Window* plain = make(16, 160, 160, 64, 0, -1, 14, GridCells);
    for (Window* w : {noFill, keepText, plain}) {
        setTarget(w, TargetMode::Client);
        writeText(1, 1, "abc");
    }
    paintLog().clear();
    setTarget(desktop(), TargetMode::FrameColumns);
    fullRepaint(desktop());
    EXPECT_EQ(count(PaintEvent::Fill, noFill), 0);
    EXPECT_GE(count(PaintEvent::Paint, noFill), 1);  // the parts follow the siblings' cuts
    EXPECT_GE(count(PaintEvent::Fill, keepText), 1);
    EXPECT_EQ(kob::text::cell(256 / 8 + 1, 32 / 16 + 1).code, 'a');
    EXPECT_EQ(kob::text::cell(16 / 8 + 1, 160 / 16 + 1).code, ' ');
    EXPECT_EQ(kob::text::cell(16 / 8 + 1, 16 / 16 + 1).code, ' ');  // 0x02 clears text all the same
}

std::vector<int>& paintsSeen() {
    static std::vector<int> v;
    return v;
}

win::Reply nestedFrameRepaint(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Paint) {
        paintsSeen().push_back(w->id);
        DrawingState saved;
        saveDrawingState(saved);
        setTarget(w, TargetMode::FrameColumns);
        frameRepaint(w);
        restoreDrawingState(saved);
    }
    return win::Reply::None;
}

win::Reply notePaint(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Paint) paintsSeen().push_back(w->id);
    return win::Reply::None;
}

TEST_F(RepaintCases, FrameOnlyRepaintSendsNoPaint) {
    Window* w = make(100, 100, 300, 200, 2, 0, 7);
    Window* child = make(20, 20, 100, 80, 1, 5, 15, 0, WindowFlag::None, w);
    paintLog().clear();
    setTarget(w, TargetMode::FrameColumns);
    frameRepaint(w);
    EXPECT_EQ(count(PaintEvent::Paint, w), 0);
    EXPECT_EQ(count(PaintEvent::Fill, w), 0);
    EXPECT_EQ(count(PaintEvent::Frame, w), 1);
    EXPECT_EQ(count(PaintEvent::Frame, child), 1);
}

TEST_F(RepaintCases, NestedRepaintDoesNotChangeTheOuterMode) {
    Window* a = make(100, 100, 100, 100, 1, 0, 7);
    Window* b = make(300, 100, 100, 100, 1, 0, 7);
    setHandler(a, nestedFrameRepaint);
    setHandler(b, notePaint);
    paintsSeen().clear();
    setTarget(desktop(), TargetMode::FrameColumns);
    fullRepaint(desktop());
    EXPECT_EQ(paintsSeen(), (std::vector<int>{a->id, b->id}));
}

win::Reply pointerHiddenDuringPaint(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Paint) paintsSeen().push_back(kob::mouse::query());
    return win::Reply::None;
}

TEST_F(RepaintCases, PointerHiddenWhilePainting) {
    kob::mouse::hostSetPresent(true);
    kob::mouse::reset();
    kob::mouse::show();
    Window* w = make(100, 100, 100, 100);
    setHandler(w, pointerHiddenDuringPaint);
    paintsSeen().clear();
    for (auto entry : {fullRepaint, textFrameRepaint, fullRepaintCells}) {
        setTarget(w, TargetMode::FrameColumns);
        entry(w);
    }
    EXPECT_EQ(paintsSeen(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(kob::mouse::query(), 1);
}

TEST_F(RepaintCases, FullCellsGivesOnlyWholeCells) {
    Window* w = make(12, 20, 100, 60);
    struct Seen {
        Rect text;
        bool suppressed;
    };
    static std::vector<Seen> seen;
    seen.clear();
    setHandler(w, [](Window*, const win::Message& message) -> win::Reply {
        const win::Msg m = message.code;
        if (m == Msg::Paint) seen.push_back({target().textWindow, textSuppressed()});
        return win::Reply::None;
    });
    setTarget(w, TargetMode::FrameColumns);
    fullRepaint(w);
    setTarget(w, TargetMode::FrameColumns);
    fullRepaintCells(w);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, (Rect{2, 2, 14, 5}));  // every cell touched: x 12..111, y 20..79
    EXPECT_EQ(seen[1].text, (Rect{3, 3, 14, 5}));  // whole cells only
}

TEST_F(RepaintCases, ClientRecordsGetNoFrameCall) {
    // The part left of the front window ends on the back window's first client column: one pixel,
    // which the view widens to two, one of them on the back window's border.
    Window* back = make(104, 100, 100, 100, 1, 0, 7);
    make(106, 50, 100, 200, 1, 0, 15);
    paintLog().clear();
    setTarget(desktop(), TargetMode::FrameColumns);
    fullRepaint(desktop());
    EXPECT_GT(count(PaintEvent::Fill, back), 0);
    for (const PaintRecord& r : paintLog())
        EXPECT_FALSE(r.event == PaintEvent::Frame && isClientRecord(r.window)) << r.area.left << "," << r.area.top;
}

TEST_F(RepaintCases, RepaintOfClientRecordOrSuppressedViewDoesNothing) {
    Window* w = make(100, 100, 100, 100);
    paintLog().clear();
    setTarget(w, TargetMode::Client);
    fullRepaint(w->client);
    EXPECT_TRUE(paintLog().empty());
    setGraphicsView(700, 0, 800, 10);
    fullRepaint(w);
    EXPECT_TRUE(paintLog().empty());
}

TEST_F(RepaintCases, HiddenWindowRepaintDrawsNothing) {
    Window* w = make(100, 100, 100, 100, 1, 0, 7, 0, WindowFlag::Hidden);
    paintLog().clear();
    setTarget(w, TargetMode::FrameColumns);
    fullRepaint(w);
    EXPECT_TRUE(paintLog().empty());
}

}  // namespace
}  // namespace kob::win::testing
