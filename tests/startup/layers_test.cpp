// The layer table that the build runs over src/: each row lays out a small tree with one file that
// includes one header and runs the check on it, so a table that lets an application reach the machine
// directly, or that stops the core or the window system from doing so, fails its row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/child.h"

using namespace kob::testsupport;

namespace {

struct IncludeCase {
    const char* from;    // the including file below src/
    const char* header;  // the included header below src/
    bool allowed;
};

void PrintTo(const IncludeCase& c, std::ostream* os) { *os << c.from << " -> " << c.header; }

void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Exit status of the layer check over the tree.
int checkLayers(const std::string& tree, std::string& printed) {
    int status = -1;
    printed = runCommand("cmake -DKOB_SOURCE_DIR=" + tree + " -P " KOB_SOURCE_DIR "/cmake/layers.cmake 2>&1", status);
    return status;
}

class LayerTable : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(LayerTable, AllowsOnlyTheListedIncludes) {
    const IncludeCase& c = GetParam();
    const std::string tree = makeTempDirectory("layers");
    writeFile(tree + "src/" + c.header, "#pragma once\n");
    writeFile(tree + "src/" + c.from, std::string("#include \"") + c.header + "\"\n");
    std::string printed;
    const int status = checkLayers(tree, printed);
    if (c.allowed) {
        EXPECT_EQ(status, 0) << c.from << " including " << c.header << ":\n" << printed;
    } else {
        EXPECT_NE(status, 0) << c.from << " including " << c.header << ":\n" << printed;
        EXPECT_NE(printed.find(c.header), std::string::npos) << printed;
    }
}

INSTANTIATE_TEST_SUITE_P(Includes, LayerTable,
    ::testing::Values(
        // Applications draw and read input through the window system, not the machine.
        IncludeCase{"viewer/views.cpp", "platform/machine/graphics.h", false},
        IncludeCase{"accessories/clock.cpp", "platform/machine/clock.h", false},
        IncludeCase{"cmd/builtins.cpp", "platform/machine/keyboard.h", false},
        IncludeCase{"viewer/filemenu.cpp", "platform/machine/mouse.h", false},
        IncludeCase{"settings/colourset.h", "platform/machine/textlayer.h", false},
        IncludeCase{"viewer/views.cpp", "window/paint.h", true},
        IncludeCase{"settings/mouseset.cpp", "window/input.h", true},
        IncludeCase{"files/engine.cpp", "platform/dos/attr.h", true},
        // The desktop core, the layers below it and start-up still reach the machine.
        IncludeCase{"core/timer.cpp", "platform/machine/clock.h", true},
        IncludeCase{"window/paint.cpp", "platform/machine/graphics.h", true},
        IncludeCase{"startup/main.cpp", "platform/machine/host.h", true},
        // One application does not include another, and nothing includes upwards.
        IncludeCase{"cmd/commandwindow.cpp", "viewer/viewer.h", false},
        IncludeCase{"window/target.cpp", "wm/styles.h", false},
        IncludeCase{"files/engine.cpp", "viewer/state.h", false}));

TEST(LayerTableOfTheSources, HasNoIncludeAgainstTheLayers) {
    std::string printed;
    EXPECT_EQ(checkLayers(KOB_SOURCE_DIR "/", printed), 0) << printed;
}

}  // namespace
