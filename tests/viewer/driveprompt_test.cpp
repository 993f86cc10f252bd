// The drive and directory prompt: its texts and drive strip, the click and key-in paths, ESC and an empty
// answer keeping it open, the file layer asking through it, and the end of the shell when it cannot open.
#include <cstdio>
#include <string>

#include "core/session.h"
#include "files/doslayer.h"
#include "viewer/driveprompt.h"
#include "support/child.h"
#include "support/dostree.h"
#include "window/repaint.h"
#include "wm/fixture.h"
#include "platform/machine/farheap.h"
#include "support/golden.h"

using namespace kob;

namespace {

// The prompt is 544 x 96 centred and snapped to text cells: its client starts at (48, 144).
constexpr int StripX = 48 + viewer::DriveStripX, StripY = 144 + viewer::DriveStripY;
constexpr int StripColumn = StripX / 8, StripRow = StripY / 16;
constexpr int FieldColumn = (48 + viewer::KeyInX) / 8, FieldRow = (144 + viewer::KeyInY) / 16;

class DrivePrompt : public wm::testing::Wm {
protected:
    testsupport::DosTree tree;
    char answer[files::DirectoryBytes] = {};

    void SetUp() override {
        Wm::SetUp();
        tree.mapDrives("A=a;B=b;C=c;D=d");
    }

    // The centre of drive button i on the screen.
    static int buttonX(int i) { return StripX + i * viewer::DriveButtonPitch + viewer::DriveButtonX + 7; }
    static int buttonY() { return StripY + viewer::DriveButtonY + 7; }

    void clickDrive(int i) { click(buttonX(i), buttonY()); }
    void promptStillOpen() {
        then([] {
            ASSERT_NE(win::frontChild(win::desktop()), nullptr);
            EXPECT_EQ(win::frontChild(win::desktop())->width, viewer::PromptWidth);
        });
    }

    int run() {
        const int before = win::topLevelCount();
        const int result = viewer::driveDirectoryPrompt(answer, sizeof answer);
        EXPECT_EQ(win::topLevelCount(), before);  // the prompt is gone again
        EXPECT_TRUE(scriptUsedUp());
        return result;
    }
};

TEST_F(DrivePrompt, ShowsItsTextsAndOneButtonPerDrive) {
    // "Input drive:directory.", "Drive" and its strip of the four mapped drives, "Keyin".
    then([] { testsupport::expectTextSnapshot("driveprompt"); });
    snap("driveprompt");
    clickDrive(2);
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(answer, "C:");
}

TEST_F(DrivePrompt, TwentySixDrivesFillTheStrip) {
    std::string map;
    for (char c = 'A'; c <= 'Z'; ++c) map += std::string(map.empty() ? "" : ";") + c + "=" + char(c - 'A' + 'a');
    tree.mapDrives(map);
    then([] { EXPECT_EQ(cells(StripColumn, StripRow, 52), " A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"); });
    clickDrive(25);
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(answer, "Z:");
}

TEST_F(DrivePrompt, TypedTextIsTheAnswer) {
    typeText("b:\\work");
    then([] { EXPECT_EQ(cells(FieldColumn, FieldRow, 8), "b:\\work "); });
    key(ScanReturn);
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(answer, "b:\\work");
}

TEST_F(DrivePrompt, EscapeAndEmptyAnswersAndStrayClicksKeepItOpen) {
    typeText("xyz");
    key(ScanEsc);  // the editor starts again, empty
    promptStillOpen();
    then([] { EXPECT_EQ(cells(FieldColumn, FieldRow, 4), "    "); });
    key(ScanReturn);  // nothing typed: no answer
    promptStillOpen();
    click(300, 150);  // on the heading, not on a drive button
    promptStillOpen();
    typeText("d:");
    key(ScanReturn);
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(answer, "d:");
}

TEST_F(DrivePrompt, TheFileLayerAsksThroughItWhenTheDirectoryIsGone) {
    tree.makeDir("a/temp");
    tree.makeDir("b/work");
    viewer::installDrivePrompt();
    ASSERT_NE(files::changeDirectory("A:\\TEMP"), nullptr);
    ASSERT_EQ(::rmdir(tree.path("a/temp").c_str()), 0);
    // First the critical-error box with the error recorded last, dismissed by any key, then the prompt.
    then([] { EXPECT_EQ(cells(31, 13, 17), "= press any key ="); });
    key(ScanSpace);
    typeText("b:\\work");
    key(ScanReturn);
    EXPECT_STREQ(files::currentDirectory(), "B:\\WORK");
    EXPECT_TRUE(scriptUsedUp());
    files::setDirectoryPrompt(nullptr);
}

TEST_F(DrivePrompt, WithoutRoomForTheWindowItSaysSoAndEndsTheShell) {
    const std::string dir = testsupport::makeTempDirectory("driveprompt");
    const testsupport::ChildResult r = testsupport::runInChild(
        [this] {
            core::setDesktopWriter([] {
                std::puts("desktop saved");
                return 0;
            });
            heap::setBudget(heap::usedBytes() + win::WindowReserveBytes - 1);
            then([] {
                bool shown = false;
                for (int row = 0; row < text::Rows; ++row)
                    shown = shown || text::rowUtf8(row).find(viewer::PromptFailure) != std::string::npos;
                std::printf("alert: %s\n", shown ? "shown" : "missing");
            });
            viewer::driveDirectoryPrompt(answer, sizeof answer);
            return 0;
        },
        dir, 30);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, core::ExitEnd);
    EXPECT_NE(r.out.find("alert: shown"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("desktop saved"), std::string::npos) << r.out;
}

}  // namespace
