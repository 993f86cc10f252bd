// The picture files: loading from a directory or KOBIGD, the failures for missing or short files and
// for no memory, and drawing an icon with its byte-column clipping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "window/pictures.h"
#include "platform/machine/compose.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "window/target.h"
#include "window/window.h"
#include "support/kept.h"

namespace kob::win {
namespace {

namespace fs = std::filesystem;

const char* const Names[] = {"dir.igd", "file.igd", "exe.igd", "bat.igd", "arrow.cgd", "file.cgd", "disable.cgd"};

class Pictures : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        kob::heap::setBudget(64ull * 1024 * 1024);
        dir = fs::path(KOB_BINARY_DIR) / ("pictures_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* n : Names) fs::copy_file(fs::path(KOB_BINARY_DIR) / n, dir / n);
        unsetenv("KOBIGD");
    }
    void TearDown() override {
        releasePictures();
        fs::remove_all(dir);
        unsetenv("KOBIGD");
    }
};

TEST_F(Pictures, BuiltFilesHaveTheirSizes) {
    for (const char* n : Names) {
        const bool icon = std::string(n).ends_with(".igd");
        EXPECT_EQ(fs::file_size(fs::path(KOB_BINARY_DIR) / n), icon ? 516u : 68u) << n;
    }
}

TEST_F(Pictures, LoadsAndPointsPastTheHeader) {
    ASSERT_EQ(loadPictures(dir.string()), LoadOk);
    EXPECT_TRUE(picturesLoaded());
    std::ifstream f(dir / "exe.igd", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(std::memcmp(icon(Icon::Program), bytes.data() + 4, 512), 0);
    ASSERT_NE(pointerShape(Pointer::Disable), nullptr);
}

TEST_F(Pictures, MissingOrShortFileFails) {
    for (const char* n : Names) {
        fs::remove(dir / n);
        EXPECT_EQ(loadPictures(dir.string()), LoadCannotRead) << n;
        EXPECT_FALSE(picturesLoaded());
        EXPECT_EQ(icon(Icon::Directory), nullptr);
        std::ofstream(dir / n, std::ios::binary) << std::string(10, 'x');  // short
        EXPECT_EQ(loadPictures(dir.string()), LoadCannotRead) << n;
        fs::copy_file(fs::path(KOB_BINARY_DIR) / n, dir / n, fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(loadPictures(dir.string()), LoadOk);
}

TEST_F(Pictures, NoMemory) {
    const uint64_t before = kob::heap::freeBytes();
    kob::heap::setBudget(kob::heap::budget() - before + 1000);
    EXPECT_EQ(loadPictures(dir.string()), LoadNoMemory);
    EXPECT_EQ(kob::heap::freeBytes(), 1000u);  // nothing kept
}

TEST_F(Pictures, DirectoryFromKobigdOrTheProgram) {
    setProgramDirectory("/opt/kob");
    EXPECT_EQ(pictureDirectory(), "/opt/kob/");
    setenv("KOBIGD", dir.c_str(), 1);
    EXPECT_EQ(pictureDirectory(), dir.string() + "/");
    EXPECT_EQ(loadPictures(pictureDirectory()), LoadOk);
    setProgramDirectoryFromExecutable(nullptr);
    EXPECT_EQ(programDirectory().back(), '/');
    EXPECT_TRUE(fs::exists(programDirectory()));
}

// An installed shell keeps its pictures in the data directory, away from the program; a build tree
// keeps them beside it. The program directory wins whenever it holds them.
TEST_F(Pictures, InstalledLayoutFindsTheDataDirectory) {
    const std::string savedProgram = programDirectory(), savedData = dataDirectory();
    const fs::path empty = dir / "bin";
    fs::create_directories(empty);
    struct Case {
        std::string program, data, expected;
    } cases[] = {
        {empty.string(), dir.string(), dir.string() + "/"},          // installed: only the data directory
        {dir.string(), empty.string(), dir.string() + "/"},          // build tree: beside the program
        {empty.string(), (dir / "none").string(), empty.string() + "/"},  // neither: the program's, for the message
        {empty.string(), "", empty.string() + "/"},                  // a build without a data directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " | " + c.data);
        setProgramDirectory(c.program);
        setDataDirectory(c.data);
        EXPECT_EQ(pictureDirectory(), c.expected);
        EXPECT_EQ(shippedFileDirectory("dir.igd"), c.expected);
    }
    setenv("KOBIGD", empty.c_str(), 1);  // the variable still decides when set
    EXPECT_EQ(pictureDirectory(), empty.string() + "/");
    setProgramDirectory(savedProgram);
    setDataDirectory(savedData);
}

class DrawImage : public ::testing::Test {
protected:
    uint8_t image[4 * 4 * 32];
    void SetUp() override {
        kob::heap::setBudget(64ull * 1024 * 1024);
        ASSERT_EQ(kob::win::startWindowSystem(4), 0);
        kob::gfx::setView(0, 0, 639, 399);
        kob::gfx::fillBox(0, 0, 639, 399, 0);
        // Colour 9 + the byte column in every pixel: each column is told apart by its colour.
        for (int p = 0; p < 4; ++p)
            for (int row = 0; row < 32; ++row)
                for (int b = 0; b < 4; ++b) image[p * 128 + row * 4 + b] = ((9 + b) >> p) & 1 ? 0xFF : 0x00;
    }
    void TearDown() override { kob::win::shutDownWindowSystem(); }
};

TEST_F(DrawImage, OpaqueCopyAtTheTarget) {
    kob::gfx::fillBox(0, 0, 639, 399, 6);
    kob::win::setOrigin(80, 40);
    kob::win::setGraphicsView(0, 0, 639, 399);
    uint8_t blank[512] = {};
    drawImage(1, 2, 4, 32, blank);
    EXPECT_EQ(kob::gfx::pixel(88, 42), 0);  // colour 0 replaces what was there
    EXPECT_EQ(kob::gfx::pixel(119, 73), 0);
    EXPECT_EQ(kob::gfx::pixel(120, 42), 6);
    EXPECT_EQ(kob::gfx::pixel(88, 74), 6);
}

TEST_F(DrawImage, LeftPartOutsideTheViewLosesItsLeftBytes) {
    kob::win::setOrigin(0, 0);
    kob::win::setGraphicsView(20, 10, 639, 399);  // first whole byte column: 3
    drawImage(1, 50, 4, 32, image);
    EXPECT_EQ(kob::gfx::pixel(8, 50), 0);
    EXPECT_EQ(kob::gfx::pixel(16, 50), 0);  // column 2 lies partly outside
    EXPECT_EQ(kob::gfx::pixel(24, 50), 11);  // image byte 2
    EXPECT_EQ(kob::gfx::pixel(32, 81), 12);  // image byte 3, last row: the vertical position is kept
    EXPECT_EQ(kob::gfx::pixel(32, 82), 0);
}

TEST_F(DrawImage, RightTopAndBottomClipping) {
    kob::win::setGraphicsView(0, 60, 30, 70);  // whole byte columns 0..2, rows 60..70
    drawImage(0, 50, 4, 32, image);
    EXPECT_EQ(kob::gfx::pixel(0, 59), 0);
    EXPECT_EQ(kob::gfx::pixel(0, 60), 9);
    EXPECT_EQ(kob::gfx::pixel(16, 70), 11);
    EXPECT_EQ(kob::gfx::pixel(0, 71), 0);
    EXPECT_EQ(kob::gfx::pixel(24, 65), 0);
}

TEST_F(DrawImage, NarrowViewDrawsNothing) {
    // Views narrower than one whole byte column, also at the screen's left edge.
    for (const Rect& v : {Rect{2, 0, 8, 399}, Rect{0, 0, 5, 399}, Rect{0, 0, 6, 399}, Rect{1, 0, 7, 399}}) {
        kob::win::setGraphicsView(v);
        drawImage(0, 0, 4, 32, image);
    }
    kob::win::setGraphicsView(700, 0, 800, 10);  // suppressed
    drawImage(78, 0, 4, 32, image);
    int drawn = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 640; ++x) drawn += kob::gfx::pixel(x, y) != 0;
    EXPECT_EQ(drawn, 0);
}

TEST_F(DrawImage, NegativeOriginAndFarCoordinates) {
    kob::win::setOrigin(-16, -10);
    kob::win::setGraphicsView(0, 0, 639, 399);
    drawImage(1, 0, 4, 32, image);  // byte column -1: byte 0 falls off the left, 10 rows off the top
    EXPECT_EQ(kob::gfx::pixel(0, 0), 10);
    EXPECT_EQ(kob::gfx::pixel(8, 21), 11);
    EXPECT_EQ(kob::gfx::pixel(8, 22), 0);
    drawImage(100000, 100000, 4, 32, image);
    drawImage(-100000, -100000, 4, 32, image);
}

// A picture drawn straight into the planes reports what it wrote: a composer that recomposes only the
// changed tiles shows the same screen as a full composition.
TEST_F(DrawImage, ChangedTilesCoverThePicture) {
    kob::screen::Composer* composer = kob::screen::openComposer();
    kob::screen::Changes changes{};
    kob::screen::update(composer, changes);
    kob::win::setOrigin(3, 5);
    kob::win::setGraphicsView(0, 0, 639, 399);
    drawImage(20, 100, 4, 32, image);  // byte columns 20..23 (the origin counts in whole bytes), rows 105..136
    kob::screen::update(composer, changes);
    std::vector<uint32_t> full(kob::screen::Width * kob::screen::Height);
    kob::screen::compose(full.data());
    EXPECT_EQ(kob::testsupport::keptPicture(composer), full);
    ASSERT_EQ(changes.count, 1);
    EXPECT_EQ(changes.rects[0], (kob::Rect{160, 96, 191, 143}));
    kob::screen::closeComposer(composer);
}

}  // namespace
}  // namespace kob::win
