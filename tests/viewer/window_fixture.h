// The program's start of the desktop with decorated frames and the pictures, and a scratch drive A:, for
// tests that open real viewer windows and send them messages and keys.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/apps.h"
#include "core/desktopwin.h"
#include "core/services.h"
#include "core/session.h"
#include "files/doslayer.h"
#include "platform/machine/farheap.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "support/desktop.h"
#include "support/dostree.h"
#include "viewer/install.h"
#include "viewer/marked.h"
#include "viewer/sort.h"
#include "viewer/viewer.h"
#include "window/colours.h"
#include "window/hooks.h"
#include "window/input.h"
#include "window/pictures.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/dialog.h"
#include "wm/frame.h"

namespace kob::viewer::testing {

class ViewerWindow : public ::testing::Test {
protected:
    testsupport::DosTree tree;

    void SetUp() override {
        ASSERT_TRUE(testsupport::startTestDesktop({.windowManager = true, .pictureDirectory = KOB_BINARY_DIR}, false));
        heap::setBudget(256ull * 1024 * 1024);
        ASSERT_TRUE(core::allocateSessionBuffers());
        tree.mapDrives("A=a", "A=FIXTURE");
        ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
        core::setStartDirectory("A:\\");
        core::DesktopServices services;
        fillDesktopServices(services);
        core::installDesktopServices(services);
    }
    void TearDown() override {
        closeAll();
        clearMarked();
        core::resetApplicationTable();
        core::installDesktopServices({});
        testsupport::stopTestDesktop();
    }

    // Every viewer goes, the last one too.
    static void closeAll() {
        if (!win::desktop()) return;
        win::setFlags(win::screenRecord(), win::WindowFlag::Hidden);
        while (win::Window* v = win::findChildByType(win::desktop(), win::WindowType::Viewer, 0)) destroyViewer(v);
    }

    win::Window* open(uint8_t* record = nullptr, const char* path = nullptr) {
        char keyword[] = "fw";
        char arg[80] = {};
        if (path) std::snprintf(arg, sizeof arg, "%s", path);
        char* argv[] = {keyword, arg, nullptr};
        win::Window* v = openViewerWindow(record, path ? 2 : 0, path ? argv : nullptr, nullptr);
        return v;
    }

    static void paintAll() {
        win::setTarget(win::screenRecord(), win::TargetMode::Client);
        win::fullRepaint(win::desktop());
    }

    // A key to the viewer as the main loop would give it.
    static void key(win::Window* v, uint8_t scan, uint8_t shift = 0) {
        win::input().key = keyWordFor(scan, shift);
        win::input().shift = shift;
        win::setTarget(v, win::TargetMode::Client);
        win::send(v, win::inputMessage(win::Msg::Key));
        win::input().key = NoKey;
        win::input().shift = 0;
    }

    static const FileEntry* named(const ViewerState& s, const std::string& name) {
        for (uint32_t k = 1; k <= s.entryCount; ++k)
            if (const FileEntry* e = entryAt(s, k); e && name == e->name) return e;
        return nullptr;
    }
};

}  // namespace kob::viewer::testing
