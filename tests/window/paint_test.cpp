// The scoped paint: the target it sets, the drawing state it puts back (origin, view, text window,
// suppression) and the pointer it leaves alone, nesting and retargeting; the primitives drawn through the
// target's origin.
#include <gtest/gtest.h>

#include "window/fixture.h"
#include "window/paint.h"
#include "window/textout.h"

namespace kob::win::testing {
namespace {

using PaintScope = WindowSystem;

struct Seen {
    int32_t originX, originY;
    Rect view, textWindow;
    bool graphicsSuppressed, textSuppressed, pointerShown;
    friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen() {
    const DrawTarget& t = target();
    return {t.originX, t.originY, t.view, t.textWindow, t.graphicsSuppressed, t.textSuppressed,
            kob::mouse::query() == 1};
}

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "origin " << s.originX << "," << s.originY << " view " << s.view.left << "," << s.view.top << "-"
        << s.view.right << "," << s.view.bottom << " text " << s.textWindow.left << "," << s.textWindow.top << "-"
        << s.textWindow.right << "," << s.textWindow.bottom << " suppressed " << s.graphicsSuppressed << "/"
        << s.textSuppressed << " pointer " << s.pointerShown;
}

TEST_F(PaintScope, SetsTheTargetAndPutsTheStateBack) {
    struct Case {
        const char* name;
        Rect outer;  // x, y, width, height of the window targeted before the paint
        Rect inner;
        TargetMode mode;
    };
    const Case cases[] = {
        {"client in client", {40, 32, 300, 200}, {200, 120, 100, 90}, TargetMode::Client},
        {"frame columns", {40, 32, 300, 200}, {13, 40, 100, 50}, TargetMode::FrameColumns},
        {"frame cells", {8, 16, 80, 64}, {13, 40, 100, 50}, TargetMode::FrameCells},
        {"inner off the screen", {40, 32, 300, 200}, {700, 500, 40, 40}, TargetMode::Client},
        {"outer off the screen", {-400, 450, 40, 40}, {16, 16, 200, 200}, TargetMode::Client},
        {"no whole text cell inside", {40, 32, 300, 200}, {4, 4, 8, 8}, TargetMode::Client},
    };
    for (const Case& c : cases) {
        Window* outer = make(c.outer.left, c.outer.top, c.outer.right, c.outer.bottom);
        Window* inner = make(c.inner.left, c.inner.top, c.inner.right, c.inner.bottom);
        setTarget(inner, c.mode);
        const Seen expectedInside = seen();
        setTarget(outer, TargetMode::Client);
        const Seen before = seen();
        {
            const Paint paint(inner, c.mode);
            EXPECT_EQ(seen(), expectedInside) << c.name;
        }
        EXPECT_EQ(seen(), before) << c.name;
        destroyWindow(inner);
        destroyWindow(outer);
    }
}

TEST_F(PaintScope, NestedPaintsAndRetargetComeBackInOrder) {
    Window* a = make(40, 32, 300, 200);
    Window* b = make(100, 100, 50, 50);
    Window* c = make(400, 300, 100, 60);
    setTarget(a, TargetMode::Client);
    const Seen atA = seen();
    {
        Paint paint(b);
        const Seen atB = seen();
        {
            const Paint inner(c, TargetMode::FrameCells);
            EXPECT_NE(seen(), atB);
        }
        EXPECT_EQ(seen(), atB);
        paint.retarget(c);
        EXPECT_EQ(originX(), 400);
        EXPECT_EQ(originY(), 300);
    }
    EXPECT_EQ(seen(), atA);
}

TEST_F(PaintScope, NullWindowKeepsTheTargetAndStillPutsItBack) {
    Window* a = make(40, 32, 300, 200);
    setTarget(a, TargetMode::Client);
    const Seen atA = seen();
    {
        Paint paint(nullptr);
        EXPECT_EQ(seen(), atA);
        paint.retarget(desktop());
        setTextWindow(1, 1, 1, 1);  // empty: suppressed
        EXPECT_TRUE(textSuppressed());
    }
    EXPECT_EQ(seen(), atA);
}

TEST_F(PaintScope, PointerStaysAsTheScopeLeftIt) {
    kob::mouse::hostSetPresent(true);
    kob::mouse::reset();
    Window* a = make(40, 32, 300, 200);
    for (const bool shownBefore : {true, false}) {
        if (shownBefore) kob::mouse::show();
        else hidePointer();
        ASSERT_EQ(kob::mouse::query() == 1, shownBefore);
        {
            const Paint paint(a);
            if (shownBefore) hidePointer();
            else kob::mouse::show();
        }
        EXPECT_EQ(kob::mouse::query() == 1, !shownBefore);
    }
}

TEST_F(PaintScope, HiddenPointerShowsItAgainOnlyWhenItWasShown) {
    kob::mouse::hostSetPresent(true);
    kob::mouse::reset();
    for (const bool shownBefore : {true, false}) {
        if (shownBefore) kob::mouse::show();
        else hidePointer();
        {
            const HiddenPointer hidden;
            EXPECT_EQ(kob::mouse::query(), 0);
        }
        EXPECT_EQ(kob::mouse::query() == 1, shownBefore);
    }
}

TEST_F(PaintScope, BoxesAreDrawnThroughTheOriginAndClippedToTheView) {
    Window* a = make(40, 32, 100, 60, 0, -1, -1);
    const Paint paint(a);
    fillBox(10, 5, 20, 9, Colour::Highlight);
    EXPECT_EQ(kob::gfx::pixel(50, 37), paletteOf(Colour::Highlight));
    EXPECT_EQ(kob::gfx::pixel(60, 41), paletteOf(Colour::Highlight));
    EXPECT_NE(kob::gfx::pixel(61, 41), paletteOf(Colour::Highlight));
    drawBox(-10, -10, 30, 30, Colour::Mark);  // the top-left corner lies outside the client
    EXPECT_EQ(kob::gfx::pixel(70, 40), paletteOf(Colour::Mark));  // right edge, inside the view
    EXPECT_NE(kob::gfx::pixel(30, 22), paletteOf(Colour::Mark));  // clipped away
    EXPECT_EQ(kob::gfx::pixel(50, 37), paletteOf(Colour::Highlight));  // inside the outline: untouched
}

TEST_F(PaintScope, EveryFixedColourIsAPaletteEntry) {
    for (int i = 0; i <= static_cast<int>(Colour::ReadOnlyEntry); ++i) {
        const int p = paletteOf(static_cast<Colour>(i));
        EXPECT_GE(p, 0) << i;
        EXPECT_LE(p, 16) << i;  // 16: the viewer's frame colour, beyond the palette
    }
}

}  // namespace
}  // namespace kob::win::testing
