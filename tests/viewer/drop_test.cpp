// Drag-and-drop between real viewers through the main loop: press on an entry, move onto the other
// viewer's list, release; the question is answered and the left button copies, the right one moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/search.h"
#include "platform/dos/volumedrive.h"
#include "platform/machine/tasks.h"
#include "support/child.h"
#include "support/taskdriver.h"
#include "viewer/filelink.h"
#include "viewer/keys.h"
#include "viewer/layout.h"
#include "viewer/views.h"
#include "window/hittest.h"
#include "window_fixture.h"

using namespace kob;
using namespace kob::viewer;

namespace {

class Drop : public viewer::testing::ViewerWindow {
protected:
    void SetUp() override {
        tasks::resetForTests();
        ViewerWindow::SetUp();
        // The click classification needs a mouse to tell a held press.
        mouse::hostSetPresent(true);
        mouse::reset();
    }
    void TearDown() override {
        tasks::resetForTests();
        ViewerWindow::TearDown();
    }
    // The screen point inside entry `name` of a viewer's list, or inside its empty part.
    static win::Point entryPoint(win::Window* v, const char* name) {
        ViewerState* s = stateOf(v);
        const win::Point o = win::absoluteOrigin(s->fileList);
        const int32_t left = o.x + s->fileList->x - s->fileList->scrollX;
        const int32_t top = o.y + s->fileList->y - s->fileList->scrollY;
        for (uint32_t k = 1; name && k <= s->entryCount; ++k) {
            const win::Control c = placedItem(*s, k);
            if (const FileEntry* e = entryAt(*s, k); e && std::strcmp(e->name, name) == 0)
                return {left + c.x + 4, top + c.y + 4};
        }
        return {left + s->fileList->width - 8, top + s->fileList->height - 8};
    }
    // Press on the entry, hold, move onto the target point, run `meanwhile`, release; RETURN answers the
    // question when one is asked (a RETURN left over would open the cursor entry).
    void dragAndDrop(win::Point from, win::Point to, int button, bool asks = true,
                     const std::function<void()>& meanwhile = {}) {
        testsupport::runMainLoopWith([&] {
            testsupport::yieldTimes(20);
            mouse::hostMoveTo(from.x, from.y);
            mouse::hostButton(button, true);
            ASSERT_TRUE(testsupport::yieldUntil([] { return win::input().dragging; }, 20000));
            mouse::hostMoveTo(to.x, to.y);
            testsupport::yieldTimes(40);
            if (meanwhile) meanwhile();
            if (asks) kbd::hostPush(0x1C0D);  // RETURN, for the question the drop asks
            mouse::hostButton(button, false);
            ASSERT_TRUE(testsupport::yieldUntil([] { return kbd::pending() == 0 && !win::input().dragging; }, 20000));
            testsupport::yieldTimes(200);
        });
    }
};

TEST_F(Drop, LeftCopiesRightMovesOntoAnotherViewer) {
    tree.makeDir("a/SRC");
    tree.makeDir("a/DST");
    tree.write("a/SRC/F.TXT", "file");
    tree.write("a/SRC/G.TXT", "gone");
    win::Window* target = open(nullptr, "A:\\DST");
    win::Window* source = open(nullptr, "A:\\SRC");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(source, nullptr);
    win::moveResize(target, 330, 40, 300, 200, win::Msg::Resized);
    layoutChildren(target);
    win::moveResize(source, 8, 40, 300, 200, win::Msg::Resized);
    layoutChildren(source);
    win::bringToFront(source);
    paintAll();

    dragAndDrop(entryPoint(source, "F.TXT"), entryPoint(target, nullptr), mouse::ButtonLeft);
    EXPECT_EQ(tree.read("a/DST/F.TXT"), "file");
    EXPECT_TRUE(tree.exists("a/SRC/F.TXT"));

    win::bringToFront(source);
    dragAndDrop(entryPoint(source, "G.TXT"), entryPoint(target, nullptr), mouse::ButtonRight);
    EXPECT_EQ(tree.read("a/DST/G.TXT"), "gone");
    EXPECT_FALSE(tree.exists("a/SRC/G.TXT"));
}

// A viewer on a drive that is a FAT disk image: its entries drag onto a host viewer as any others do, the
// left button copying, the right one moving (the file then gone from the image).
TEST_F(Drop, FromADiskImageDriveOntoAHostViewer) {
    tree.makeDir("a/DST");
    tree.makeDir("files");
    tree.write("files/F.TXT", "from the image");
    tree.write("files/G.TXT", "moved off it");
    const std::string image = tree.path("disk.img");
    int status = 0;
    const std::string out = testsupport::runCommand("cd " + tree.path("files") + " && mkfs.fat -C " + image +
                                                        " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " + image +
                                                        " F.TXT G.TXT :: 2>&1",
                                                    status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(dos::setDriveMap("A=" + tree.path("a") + ";B=" + image, "A=FIXTURE"));
    win::Window* target = open(nullptr, "A:\\DST");
    win::Window* source = open(nullptr, "B:\\");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(source, nullptr);
    win::moveResize(target, 330, 40, 300, 200, win::Msg::Resized);
    layoutChildren(target);
    win::moveResize(source, 8, 40, 300, 200, win::Msg::Resized);
    layoutChildren(source);
    win::bringToFront(source);
    paintAll();

    dragAndDrop(entryPoint(source, "F.TXT"), entryPoint(target, nullptr), mouse::ButtonLeft);
    EXPECT_EQ(tree.read("a/DST/F.TXT"), "from the image");
    win::bringToFront(source);
    dragAndDrop(entryPoint(source, "G.TXT"), entryPoint(target, nullptr), mouse::ButtonRight);
    EXPECT_EQ(tree.read("a/DST/G.TXT"), "moved off it");
    dos::FindData d;
    EXPECT_TRUE(dos::findFirst("B:\\F.TXT", 0, &d).ok());
    EXPECT_EQ(dos::findFirst("B:\\G.TXT", 0, &d).error(), dos::DosError::FileNotFound);
    closeAll();
    dos::unmountDriveVolumes();
}

TEST_F(Drop, AMarkedEntryDroppedOnADirectoryOfItsOwnViewerTakesTheSelectionThere) {
    tree.makeDir("a/SRC/SUB");
    tree.write("a/SRC/F.TXT", "f");
    tree.write("a/SRC/G.TXT", "g");
    tree.write("a/SRC/H.TXT", "h");
    win::Window* v = open(nullptr, "A:\\SRC");
    ASSERT_NE(v, nullptr);
    ViewerState* s = stateOf(v);
    for (uint32_t k = 1; k <= s->entryCount; ++k) {
        const FileEntry* e = entryAt(*s, k);
        if (e && (std::strcmp(e->name, "F.TXT") == 0 || std::strcmp(e->name, "G.TXT") == 0))
            markEntry(*s, k);
    }
    paintAll();
    dragAndDrop(entryPoint(v, "F.TXT"), entryPoint(v, "SUB"), mouse::ButtonLeft);
    EXPECT_EQ(tree.read("a/SRC/SUB/F.TXT"), "f");
    EXPECT_EQ(tree.read("a/SRC/SUB/G.TXT"), "g");
    EXPECT_FALSE(tree.exists("a/SRC/SUB/H.TXT"));
    // Dropped on itself or on a plain file of the same list: nothing.
    dragAndDrop(entryPoint(v, "H.TXT"), entryPoint(v, "H.TXT"), mouse::ButtonRight, false);
    dragAndDrop(entryPoint(v, "H.TXT"), entryPoint(v, "F.TXT"), mouse::ButtonRight, false);
    EXPECT_TRUE(tree.exists("a/SRC/H.TXT"));
    EXPECT_FALSE(tree.exists("a/SRC/SUB/H.TXT"));
}

// The drag carries the entry it began on, whatever the source list shows meanwhile: a page further on,
// its items stand for other entries.
TEST_F(Drop, TheDraggedEntryStaysTheOneCarriedWhenTheSourceListScrolls) {
    tree.makeDir("a/SRC");
    tree.makeDir("a/DST");
    tree.write("a/SRC/DRAG.TXT", "dragged");
    for (int i = 0; i < 40; ++i) tree.write("a/SRC/Z" + std::to_string(10 + i) + ".TXT", "z");
    win::Window* target = open(nullptr, "A:\\DST");
    win::Window* source = open(nullptr, "A:\\SRC");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(source, nullptr);
    win::moveResize(target, 330, 40, 300, 200, win::Msg::Resized);
    layoutChildren(target);
    win::moveResize(source, 8, 40, 300, 200, win::Msg::Resized);
    layoutChildren(source);
    win::bringToFront(source);
    paintAll();
    ViewerState* s = stateOf(source);
    dragAndDrop(entryPoint(source, "DRAG.TXT"), entryPoint(target, nullptr), mouse::ButtonLeft, true, [&] {
        scrollByButton(*s, s->nPageButton);
        scrollByButton(*s, s->nPageButton);
        ASSERT_GT(s->fileList->scrollY, 0);
    });
    EXPECT_EQ(tree.read("a/DST/DRAG.TXT"), "dragged");
    EXPECT_FALSE(tree.exists("a/DST/Z10.TXT"));
    EXPECT_TRUE(tree.exists("a/SRC/DRAG.TXT"));
}

// Dropped on the desktop, every marked directory of the list opens there, those that are not on the page
// as well.
TEST_F(Drop, OnTheDesktopEveryMarkedDirectoryOpensAlsoThoseOffThePage) {
    for (int i = 0; i < 30; ++i) tree.makeDir("a/D" + std::to_string(10 + i));
    win::setHandler(win::desktop(), core::desktopHandler);
    win::Window* v = open();
    ASSERT_NE(v, nullptr);
    win::moveResize(v, 8, 40, 300, 200, win::Msg::Resized);
    layoutChildren(v);
    paintAll();
    ViewerState* s = stateOf(v);
    uint32_t last = 0;
    for (uint32_t k = 1; k <= s->entryCount; ++k)
        if (std::strcmp(entryAt(*s, k)->name, "D39") == 0) last = k;
    ASSERT_GT(last, static_cast<uint32_t>(s->perLine * (s->lines + 2)));  // far off the page
    markEntry(*s, last);
    dragAndDrop(entryPoint(v, "D10"), {600, 380}, mouse::ButtonLeft, false);
    std::vector<std::string> opened;
    for (win::Window* w = win::frontChild(win::desktop()); w && !win::isClientRecord(w); w = w->next)
        if (isViewer(w) && w != v) opened.emplace_back(stateOf(w)->path);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"A:\\D10", "A:\\D39"}));
    EXPECT_EQ(s->markedCount, 0u);
}

}  // namespace
