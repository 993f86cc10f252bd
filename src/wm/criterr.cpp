// The critical-error box on the message window: "Drive X", the error's text and "= press any key =",
// or only "unkown device error" for errors that did not come from a disk.
#include "wm/criterr.h"

#include "window/input.h"
#include "platform/dos/error.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/dialog.h"
#include "wm/wait.h"

namespace kob::wm {

namespace {
constexpr const char* DeviceErrorText = "unkown device error";  // spelled as the shell always showed it
constexpr const char* PressAnyKey = "= press any key =";
constexpr int32_t BoxWidth = 300, BoxHeight = 48;
constexpr int BoxBorderColour = 11;
constexpr int BoxTextColour = 0;
}  // namespace

void installCriticalErrorHandler() {
    dos::installCriticalHandler();
    dos::setCriticalBox(showCriticalErrorBox);
}

void waitForAnyInput() {
    win::InputState& in = win::input();
    waitUntilIdle();
    for (;;) {
        const KeyWord key = kbd::readKey(kbd::ReadMode::Word);
        const mouse::State st = mouse::read();
        if (st.buttons != 0) {
            in.buttons = static_cast<uint16_t>(st.buttons);
            break;
        }
        if (key != NoKey) {
            in.key = key;
            break;
        }
    }
    waitUntilIdle();
}

void showCriticalErrorBox() {
    win::Window* const mw = messageWindow();
    if (!mw) return;
    const dos::CriticalRecord& record = dos::criticalRecord();
    const int drive = record.errorInfo & 0xFF;
    const uint8_t code = static_cast<uint8_t>(record.errorCode & 0xFF);

    mw->foreColour = mw->client->foreColour = BoxBorderColour;
    mw->width = BoxWidth;
    mw->height = BoxHeight;
    centreOnScreen(mw);
    showMessageWindow(mw);
    const uint8_t savedAttribute = text::attribute();
    text::setAttribute(BoxTextColour);
    win::setTarget(mw, win::TargetMode::Client);
    if (record.errorInfo & dos::ErrorInfoNotDisk) {
        win::writeText(7, 1, DeviceErrorText);
    } else {
        const char drivePart[] = {'D', 'r', 'i', 'v', 'e', ' ', static_cast<char>('A' + drive), '\0'};
        win::writeText(8, 0, drivePart);
        win::writeText(10, 1, dos::criticalMessage(code));
        win::writeText(10, 2, PressAnyKey);
    }
    waitForAnyInput();
    text::setHardwareAttribute(savedAttribute);
    hideMessageWindow(mw);
}

}  // namespace kob::wm
