// The program's start of a bare desktop with a scratch drive A: and a bare file list window, for the viewer's model
// tests: the list is read through the real file layer from a tree each test makes.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/farheap.h"
#include "platform/machine/textlayer.h"
#include "support/desktop.h"
#include "support/dostree.h"
#include "viewer/layout.h"
#include "viewer/marked.h"
#include "viewer/reading.h"
#include "viewer/state.h"
#include "window/colours.h"
#include "window/window.h"

namespace kob::viewer::testing {

class ViewerModel : public ::testing::Test {
protected:
    testsupport::DosTree tree;
    win::Window* list = nullptr;
    ViewerState s;

    void SetUp() override {
        ASSERT_TRUE(testsupport::startTestDesktop({}));
        heap::setBudget(256ull * 1024 * 1024);
        tree.mapDrives("A=a", "A=FIXTURE");
        list = win::createWindow(win::desktop(), {.width = 408, .height = 208, .backColour = 15});
        ASSERT_NE(list, nullptr);
        s.fileList = list;
        setPath("A:\\");
        setMasks({"*.*"});
    }
    void TearDown() override {
        releaseList(s);
        clearMarked();
        testsupport::stopTestDesktop();
    }

    void setPath(const char* path) { std::snprintf(s.path, sizeof s.path, "%s", path); }
    void setMasks(const std::vector<const char*>& masks) {
        std::memset(s.masks, 0, sizeof s.masks);
        for (size_t i = 0; i < masks.size(); ++i) std::snprintf(s.masks[i], MaskBytes, "%s", masks[i]);
        s.maskCount = static_cast<uint16_t>(masks.size());
    }

    // The entries' names in list order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (uint32_t k = 1; k <= s.entryCount; ++k) {
            const FileEntry* e = entryAt(s, k);
            out.push_back(e ? e->name : "<none>");
        }
        return out;
    }
    const FileEntry* named(const std::string& name) const {
        for (uint32_t k = 1; k <= s.entryCount; ++k)
            if (const FileEntry* e = entryAt(s, k); e && name == e->name) return e;
        return nullptr;
    }
};

}  // namespace kob::viewer::testing
