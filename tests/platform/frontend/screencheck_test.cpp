// The screen-check picture: drawn, written to the build directory, and its landmarks present.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/compose.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "platform/frontend/screencheck.h"
#include "platform/machine/textlayer.h"

using namespace kob;

TEST(ScreenCheck, DrawsAndWritesThePicture) {
    mouse::hostSetPresent(true);
    drawScreenCheck();
    // The swatch of colour i sits in the i-th 40-pixel column (clear of the inverting outline at x = 20 and 300).
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gfx::pixel(i * 40 + 22, 60), i) << i;
    EXPECT_EQ(mouse::query(), 1);
    EXPECT_NE(text::rowUtf8(18).find("ファイル名"), std::string::npos);
    EXPECT_NE(text::rowUtf8(16).find("■□"), std::string::npos);
    std::string base = std::string(KOB_BINARY_DIR) + "/screen_check";
    EXPECT_TRUE(screen::snapshot(base));
    mouse::reset();
}
