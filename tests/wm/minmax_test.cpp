// Maximise and minimise round trips, the restore rectangle, and where pictures are placed.
#include <gtest/gtest.h>

#include "wm/fixture.h"
#include "wm/minmax.h"
#include "platform/machine/compose.h"
#include "platform/machine/graphics.h"

namespace kob::wm::testing {
namespace {

constexpr win::FrameStyle Boxes = win::FrameStyle::Resizable | win::FrameStyle::Movable | win::FrameStyle::MinimiseBox
    | win::FrameStyle::MaximiseBox;

using MinMax = Wm;

Rect client(const Window* w) { return win::clientRect(*w); }

TEST_F(MinMax, MaximiseAndRestore) {
    Window* w = decorated(104, 96, 200, 96, Boxes);
    toggleMaximise(w);
    EXPECT_TRUE(w->has(win::WindowFlag::Maximised));
    EXPECT_EQ(client(w), Rect::fromSize(0, 16, 640, 384));  // the title bar is the top line of the screen
    EXPECT_EQ(w->frameY, -4);
    toggleMaximise(w);
    EXPECT_FALSE(w->has(win::WindowFlag::Maximised));
    EXPECT_EQ(client(w), Rect::fromSize(104, 96, 200, 96));

    Window* thin = decorated(104, 96, 200, 96, Boxes | win::FrameStyle::ThinFrame);
    win::setFlags(thin, win::WindowFlag::SmallPicture);
    toggleMaximise(thin);
    EXPECT_EQ(client(thin), Rect::fromSize(0, 0, 624, 384));
}

TEST_F(MinMax, MinimiseAndRestore) {
    Window* w = decorated(104, 96, 200, 96, Boxes);
    toggleMinimise(w);
    EXPECT_TRUE(w->has(win::WindowFlag::Minimised));
    EXPECT_EQ(client(w), Rect::fromSize(8, 32, 32, 32));
    EXPECT_EQ(w->pictureX, 8);
    EXPECT_EQ(w->pictureY, 32);
    EXPECT_EQ(w->next, message_);  // behind every visible sibling (the hidden message window stays last)
    toggleMinimise(w);
    EXPECT_FALSE(w->has(win::WindowFlag::Minimised));
    EXPECT_EQ(client(w), Rect::fromSize(104, 96, 200, 96));

    // A picture moved elsewhere comes back to where it was left.
    toggleMinimise(w);
    win::moveResize(w, 320, 208, 32, 32, Msg::Moved);
    toggleMinimise(w);
    toggleMinimise(w);
    EXPECT_EQ(client(w), Rect::fromSize(320, 208, 32, 32));

    Window* small = decorated(104, 96, 200, 96, Boxes);
    win::setFlags(small, win::WindowFlag::SmallPictureAlt);
    toggleMinimise(small);
    EXPECT_EQ(client(small).width(), 16);
    EXPECT_EQ(client(small).height(), 16);
}

TEST_F(MinMax, MinimisedFromMaximisedComesBackMaximised) {
    Window* w = decorated(104, 96, 200, 96, Boxes);
    toggleMaximise(w);
    toggleMinimise(w);
    EXPECT_TRUE(w->has(win::WindowFlag::Minimised));
    EXPECT_TRUE(w->has(win::WindowFlag::Maximised));
    EXPECT_EQ(client(w), Rect::fromSize(8, 32, 32, 32));
    toggleMinimise(w);
    EXPECT_FALSE(w->has(win::WindowFlag::Minimised));
    EXPECT_TRUE(w->has(win::WindowFlag::Maximised));
    EXPECT_EQ(client(w), Rect::fromSize(0, 16, 640, 384));
    // The restore rectangle still holds the last normal geometry.
    toggleMaximise(w);
    EXPECT_EQ(client(w), Rect::fromSize(104, 96, 200, 96));
}

TEST_F(MinMax, ThreePicturesInARow) {
    Window* a = decorated(104, 96, 200, 96, Boxes);
    Window* b = decorated(144, 128, 200, 96, Boxes);
    Window* c = decorated(184, 160, 200, 96, Boxes);
    toggleMinimise(a);
    toggleMinimise(b);
    toggleMinimise(c);
    EXPECT_EQ((win::Point{a->x, a->y}), (win::Point{8, 32}));
    EXPECT_EQ((win::Point{b->x, b->y}), (win::Point{48, 32}));
    EXPECT_EQ((win::Point{c->x, c->y}), (win::Point{88, 32}));
    paintAll();
    ASSERT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/wm_pictures"));
    EXPECT_EQ(gfx::pixel(100, 20), 7);  // a picture keeps its title bar; c lies behind a and b
    EXPECT_EQ(cells(1, 1, 4), "Wind");  // the title cut to 32 / 8 characters, from column 1

    // With the rest of the row taken, the next picture goes 64 pixels lower at the left.
    for (int32_t x = 128; x <= 608; x += 40) {
        Window* filler = decorated(0, 0, 32, 32, Boxes);
        filler->pictureX = x;
        filler->pictureY = 32;
    }
    Window* d = decorated(104, 96, 200, 96, Boxes);
    EXPECT_EQ(picturePlace(d), (win::Point{8, 96}));
}

TEST_F(MinMax, ScrolledDesktopPlacesPicturesInView) {
    Window* desk = win::desktop();
    win::setScrollAndMaximum(desk, 640, 400, 1920, 1200);
    desk->width = desk->client->width = 1920;
    desk->height = desk->client->height = 1200;
    Window* w = decorated(700, 500, 200, 96, Boxes);
    EXPECT_EQ(picturePlace(w), (win::Point{648, 432}));
    toggleMaximise(w);
    EXPECT_EQ(client(w), Rect::fromSize(640, 416, 640, 384));
}

}  // namespace
}  // namespace kob::wm::testing
