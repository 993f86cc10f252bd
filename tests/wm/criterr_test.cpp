// The critical-error box: its texts by code, the device-error text, the dismissing press that nothing
// else sees, and its registration with the DOS layer.
#include <gtest/gtest.h>

#include "platform/dos/error.h"
#include "wm/criterr.h"
#include "wm/fixture.h"

namespace kob::wm::testing {
namespace {

class CriticalBox : public Wm {
protected:
    void TearDown() override {
        dos::setCriticalBox(nullptr);
        dos::setCriticalHook(nullptr);
        dos::clearCriticalFlag();
        Wm::TearDown();
    }
};

TEST_F(CriticalBox, DriveNotReadyOnB) {
    installCriticalErrorHandler();
    dos::reportCritical(dos::CriticalCode::DriveNotReady, 1);
    ASSERT_TRUE(dos::criticalFlag());
    then([&] {
        // 300 x 48 centred: client (168, 176), 304 wide on the cell grid; cells from column 21, row 11.
        EXPECT_FALSE(message_->has(win::WindowFlag::Hidden));
        EXPECT_EQ(cells(29, 11, 7), "Drive B");
        EXPECT_EQ(cells(31, 12, 15), "drive not ready");
        EXPECT_EQ(cells(31, 13, 17), "= press any key =");
    });
    key(ScanX);
    key(ScanY);  // waiting behind the dismissing key: taken away too
    dos::showCriticalBox();
    EXPECT_TRUE(message_->has(win::WindowFlag::Hidden));
    EXPECT_EQ(kbd::pending(), 0);
    EXPECT_EQ(cells(29, 11, 7), "       ");
}

TEST_F(CriticalBox, DeviceErrorAndTheTexts) {
    dos::criticalHandler(static_cast<uint16_t>(dos::CriticalCode::OutOfPaper), dos::ErrorInfoNotDisk, nullptr);
    then([] {
        EXPECT_EQ(cells(28, 12, 19), "unkown device error");
        EXPECT_EQ(cells(29, 11, 6), "      ");
    });
    click(10, 10, mouse::ButtonRight);  // either button dismisses it
    showCriticalErrorBox();
    EXPECT_EQ(win::input().buttons, mouse::ButtonRight);
    EXPECT_TRUE(scriptUsedUp());

    dos::criticalHandler(static_cast<uint16_t>(dos::CriticalCode::WriteProtected), 0, nullptr);
    then([] { EXPECT_EQ(cells(31, 12, 15), "write protected"); });
    key(ScanSpace);
    showCriticalErrorBox();
}

}  // namespace
}  // namespace kob::wm::testing
