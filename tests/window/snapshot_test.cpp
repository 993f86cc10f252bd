// Pictures of the window system to look at: overlapping plain windows with borders and text, and the
// icons and pointers on the default palette. Each test also checks a few pixels so that it can fail.
#include <gtest/gtest.h>

#include <string>

#include "window/pictures.h"
#include "platform/machine/compose.h"
#include "support/desktop.h"
#include "window/fixture.h"
#include "window/hittest.h"
#include "window/textout.h"

namespace kob::win::testing {
namespace {

win::Reply writeTitle(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m == Msg::Paint) {
        kob::text::setAttribute(0);
        writeText(1, 0, static_cast<const char*>(w->state));
        writeText(1, 2, "Shift-JIS: \x83\x45\x83\x42\x83\x93\x83\x68\x83\x45");  // katakana "window"
    }
    return win::Reply::None;
}

class Snapshot : public WindowSystem {
protected:
    // The program's start with plain frames, its pictures and the default palette, instead of the window
    // system alone.
    void SetUp() override {
        ASSERT_TRUE(kob::testsupport::startTestDesktop(
            {.pictureDirectory = KOB_BINARY_DIR, .palette = kob::startup::StartPalette::Default}, false));
    }
    void TearDown() override { kob::testsupport::stopTestDesktop(); }
    Window* titled(int32_t x, int32_t y, int32_t w, int32_t h, int32_t border, int fore, int back, const char* text) {
        Window* win = make(x, y, w, h, border, fore, back, GridCells);
        win->state = const_cast<char*>(text);
        setHandler(win, writeTitle);
        return win;
    }
};

TEST_F(Snapshot, OverlappingPlainWindows) {
    Window* a = titled(40, 32, 280, 160, 2, 0, 15, "Back window");
    titled(200, 112, 240, 144, 4, 1, 7, "Middle window, border 4");
    Window* c = titled(360, 64, 240, 192, 3, 5, 13, "Front window");
    Window* child = make(16, 80, 120, 64, 1, 0, 14, GridCells, WindowFlag::None, c);
    child->state = const_cast<char*>("child");
    setHandler(child, writeTitle);
    Window* off = titled(520, 300, 200, 120, 2, 0, 12, "Off the edge");
    setTarget(desktop(), TargetMode::FrameColumns);
    fullRepaint(desktop());
    ASSERT_TRUE(kob::screen::snapshot(std::string(KOB_BINARY_DIR) + "/window_overlap"));
    EXPECT_EQ(kob::gfx::pixel(0, 0), 4);           // the desktop
    EXPECT_EQ(kob::gfx::pixel(41, 193), 0);        // a's bottom border
    EXPECT_EQ(kob::gfx::pixel(100, 100), 15);      // a's client
    EXPECT_EQ(kob::gfx::pixel(390, 180), 14);      // the child inside c
    EXPECT_EQ(kob::gfx::pixel(630, 390), 12);      // clipped to the screen
    (void)a;
    (void)off;
}

win::Reply drawIcons(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    if (m != Msg::Paint) return win::Reply::None;
    const kob::win::Icon icons[] = {kob::win::Icon::Directory, kob::win::Icon::File,
                                         kob::win::Icon::Program, kob::win::Icon::Batch};
    const char* names[] = {"DIR", "FILE", "EXE", "BAT"};
    for (int i = 0; i < 4; ++i) {
        kob::win::drawIcon(2 + i * 7, 16, icons[i]);
        kob::text::setAttribute(0);
        writeText(2 + i * 7, 3, names[i]);
    }
    return win::Reply::None;
}

TEST_F(Snapshot, IconsAndPointers) {
    Window* w = make(64, 64, 256, 96, 2, 0, 15, GridCells);
    setHandler(w, drawIcons);
    setTarget(desktop(), TargetMode::FrameColumns);
    fullRepaint(desktop());
    kob::mouse::hostSetPresent(true);
    kob::mouse::reset();
    kob::mouse::show();
    const struct {
        CursorKind kind;
        int x, y;
        const char* name;
    } pointers[] = {
        {CursorKind::Normal, 120, 200, "window_pointer_arrow"},
        {CursorKind::Accept, 120, 200, "window_pointer_file"},
        {CursorKind::Refuse, 120, 200, "window_pointer_disable"},
    };
    for (const auto& p : pointers) {
        setCursor(p.kind);
        kob::mouse::setPosition(p.x, p.y);
        ASSERT_TRUE(kob::screen::snapshot(std::string(KOB_BINARY_DIR) + "/" + p.name));
    }
    // The folder icon's yellow and the page's outline are where the art puts them.
    EXPECT_EQ(kob::gfx::pixel(64 + 16 + 10, 64 + 16 + 15), 14);
    EXPECT_EQ(kob::gfx::pixel(64 + 72 + 6, 64 + 16 + 15), 0);
}

}  // namespace
}  // namespace kob::win::testing
