// The desktop core's fixture: the program's start of the desktop with plain frames, doubles for the
// applications, and kob.dat in a fresh temporary directory (KOBDAT points there).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_doubles.h"
#include "core/apps.h"
#include "core/desktopfile.h"
#include "platform/machine/mouse.h"
#include "support/child.h"
#include "support/desktop.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/dialog.h"

namespace kob::testing {

class Desktop : public ::testing::Test {
protected:
    std::string dir;
    std::string path;
    win::Window* message = nullptr;  // the hidden message window of the alert box

    void SetUp() override {
        ASSERT_TRUE(testsupport::startTestDesktop({}));
        message = wm::messageWindow();
        core::resetDesktopFile();
        registerDoubles();
        dir = testsupport::makeTempDirectory("desktop");
        path = dir + "kob.dat";
        setenv("KOBDAT", dir.c_str(), 1);
    }
    void TearDown() override {
        closeApplicationWindows();
        unsetenv("KOBDAT");
        core::resetDesktopFile();
        core::resetApplicationTable();
        testsupport::stopTestDesktop();
    }

    // Shuts the window system down and starts it again empty (a new run of the shell).
    void restart() {
        closeApplicationWindows();
        testsupport::stopTestDesktop();
        ASSERT_TRUE(testsupport::startTestDesktop({}));
        message = wm::messageWindow();
        openLog().clear();
    }

public:
    // The application windows from back to front (the hidden message window left out).
    static std::vector<win::Window*> windowsBackToFront() {
        std::vector<win::Window*> out;
        for (win::Window* w = win::backChild(win::desktop()); w && !win::isClientRecord(w); w = w->prev)
            if (!w->has(win::WindowFlag::Hidden)) out.push_back(w);
        return out;
    }

    static win::Window* open(win::WindowType type, int32_t x, int32_t y, int32_t w, int32_t h) {
        win::Window* window = win::createWindow(win::desktop(), {.x = x, .y = y, .width = w, .height = h,
                                                                 .foreColour = 15, .backColour = 1});
        if (window) {
            window->type = type;
            viewerMarkers().erase(window->id);
            win::setHandler(window, closesOnRequest);
        }
        return window;
    }
};

// A kob.dat built by hand: a header and raw records.
struct DesktopImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(core::DesktopHeaderBytes, 0);

    DesktopImage& count(uint16_t n) {
        core::putWord(bytes.data() + core::HeaderRecordCount, n);
        return *this;
    }
    // A common part of the type at (x, y) with size (w, h), padded to `length` bytes.
    DesktopImage& record(win::WindowType type, int16_t x, int16_t y, int16_t w, int16_t h, size_t length,
                         win::WindowFlag flags = win::WindowFlag::None) {
        std::vector<uint8_t> r(length, 0);
        auto put = [&](size_t at, int v) {
            if (at + 2 <= r.size()) core::putWord(r.data() + at, static_cast<uint16_t>(v));
        };
        put(core::RecordType, static_cast<int>(type));
        put(core::RecordFlags, win::bitsOf(flags));
        put(core::RecordX, x);
        put(core::RecordY, y);
        put(core::RecordWidth, w);
        put(core::RecordHeight, h);
        bytes.insert(bytes.end(), r.begin(), r.end());
        return *this;
    }
    void write(const std::string& file) const {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

}  // namespace kob::testing
