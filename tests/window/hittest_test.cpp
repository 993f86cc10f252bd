// Hit testing: the deepest window under a point, hidden windows, controls with inclusive far edges,
// the plain hit test and the pointer shapes.
#include <gtest/gtest.h>

#include "window/pictures.h"
#include "window/fixture.h"
#include "window/hittest.h"

namespace kob::win::testing {
namespace {

using HitTest = WindowSystem;

TEST_F(HitTest, DeepestWindowUnderThePoint) {
    Window* top = make(100, 100, 300, 200, 2, 0, 7);
    Window* child = make(20, 20, 100, 80, 3, 0, 15, 0, WindowFlag::None, top);
    Window* grandchild = make(10, 10, 30, 30, 0, -1, 14, 0, WindowFlag::None, child);
    EXPECT_EQ(windowAtPoint(5, 5), desktop());
    EXPECT_EQ(windowAtPoint(99, 150), top);    // on the border
    EXPECT_EQ(windowAtPoint(110, 110), top);   // client, no child there
    EXPECT_EQ(windowAtPoint(118, 118), child);  // on the child's border
    EXPECT_EQ(windowAtPoint(125, 125), child);
    EXPECT_EQ(windowAtPoint(131, 131), grandchild);
    EXPECT_EQ(windowAtPoint(159, 159), grandchild);
    EXPECT_EQ(windowAtPoint(160, 160), child);
    EXPECT_EQ(windowAtPoint(402, 302), desktop());  // just past the frame
    EXPECT_EQ(windowAtPoint(401, 301), top);
}

TEST_F(HitTest, ScrolledParent) {
    Window* top = make(100, 100, 300, 200);
    Window* child = make(100, 100, 50, 50, 0, -1, 7, 0, WindowFlag::None, top);
    EXPECT_EQ(windowAtPoint(210, 210), child);
    setScrollAndMaximum(top, 100, 100, -1, -1);
    EXPECT_EQ(windowAtPoint(210, 210), top);
    EXPECT_EQ(windowAtPoint(110, 110), child);
}

TEST_F(HitTest, HiddenWindowsAreNotSkipped) {
    Window* message = make(184, 176, 300, 48, 2, 11, 15, GridCells, WindowFlag::Hidden);
    Window* app = make(0, 0, 200, 200);
    EXPECT_EQ(windowAtPoint(300, 200), message);
    EXPECT_EQ(windowAtPoint(190, 190), app);
    EXPECT_EQ(windowAtPoint(600, 390), desktop());
}

TEST_F(HitTest, ControlFarEdgesInclusive) {
    Window* w = make(100, 100, 200, 100, 2, 0, 15);
    Control* a = createControl(w, 0, 0, 10, 10);
    Control* b = createControl(w, 5, 5, 10, 10);  // newer, found first where they overlap
    EXPECT_EQ(controlAtPoint(w, 100, 100), a);
    EXPECT_EQ(controlAtPoint(w, 110, 100), a);  // cx = 10
    EXPECT_EQ(controlAtPoint(w, 111, 100), nullptr);
    EXPECT_EQ(controlAtPoint(w, 107, 107), b);
    EXPECT_EQ(controlAtPoint(w, 115, 115), b);
    EXPECT_EQ(controlAtPoint(w, 116, 115), nullptr);
    EXPECT_EQ(controlAtPoint(w, 50, 50), nullptr);  // outside the frame
    setScrollAndMaximum(w, 5, 5, -1, -1);
    EXPECT_EQ(controlAtPoint(w, 100, 100), b);
}

TEST_F(HitTest, PlainHitTest) {
    Window* w = make(100, 100, 200, 100, 2, 0, 15);
    EXPECT_EQ(plainHitTest(w, 97, 150), Hit::Nothing);
    EXPECT_EQ(plainHitTest(w, 98, 150), Hit::Frame);
    EXPECT_EQ(plainHitTest(w, 100, 150), Hit::Client);
    EXPECT_EQ(plainHitTest(w, 299, 199), Hit::Client);
    EXPECT_EQ(plainHitTest(w, 300, 199), Hit::Frame);
    EXPECT_EQ(plainHitTest(w, 301, 201), Hit::Frame);
    EXPECT_EQ(plainHitTest(w, 302, 201), Hit::Nothing);
}

TEST_F(HitTest, CursorShapes) {
    ASSERT_EQ(kob::win::loadPictures(KOB_BINARY_DIR), kob::win::LoadOk);
    kob::mouse::hostSetPresent(true);
    kob::mouse::reset();
    setCursor(CursorKind::Accept);
    int hx = -1, hy = -1;
    kob::mouse::cursorHotSpot(hx, hy);
    EXPECT_EQ(hx, 7);
    EXPECT_EQ(hy, 7);
    EXPECT_TRUE(cursorIs(CursorKind::Accept));
    EXPECT_EQ(kob::mouse::cursorShape(), kob::win::pointerShape(kob::win::Pointer::File));
    setCursorIfChanged(CursorKind::Refuse);
    kob::mouse::cursorHotSpot(hx, hy);
    EXPECT_EQ(hx, 0);
    EXPECT_TRUE(cursorIs(CursorKind::Refuse));
    setCursor(CursorKind::Normal);
    EXPECT_EQ(currentCursorShape(), kob::win::pointerShape(kob::win::Pointer::Arrow));
    kob::win::releasePictures();
}

}  // namespace
}  // namespace kob::win::testing
