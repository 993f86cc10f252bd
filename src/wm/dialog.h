// Dialogs: the modal loop, the dialog handler with its focus ring, the OK and CANCEL buttons, the alert
// box on the shell's message window, centring, and the confirmation dialog.
#pragma once
#include <cstdint>

#include "platform/machine/keys.h"
#include "window/window.h"

namespace kob::wm {


constexpr int32_t DialogButtonWidth = 64;
constexpr int32_t DialogButtonHeight = 16;
// The key word a pressed button hands to the window it acts for, read there as RETURN.
constexpr KeyWord PressedButtonKey = makeKey(ScanReturn, 0x11);

// The hidden message window made at start-up (alert and critical-error boxes).
void setMessageWindow(win::Window* window);
win::Window* messageWindow();
// Shows the message window in front (painting it), and hides it again repainting where it lay and the
// frames that turn active again; the drawing target is then the screen.
void showMessageWindow(win::Window* window);
void hideMessageWindow(win::Window* window);

// Runs the dialog until it is gone; the result of the last handler call made before it disappeared.
// Reply::Ok and Reply::Cancel are the dialog results the buttons and RETURN give.
win::Reply modalLoop(win::Window* dialog);
win::Reply dialogHandler(win::Window* dialog, const win::Message& message);
win::Reply okButtonHandler(win::Window* button, const win::Message& message);
win::Reply cancelButtonHandler(win::Window* button, const win::Message& message);
// The control covering the inside of a button: 0, or -1 when it could not be made.
int addInnerControl(win::Window* button);
// A button child of the dialog (64 x 16 unless told), with its handler, type and inner control; null
// when it cannot be made.
win::Window* createButton(win::Window* dialog, int32_t x, int32_t y, win::WindowType type);  // OkButton or CancelButton

// One line, shown unchanged; 0 after it was acknowledged, -1 when the OK control could not be made.
int showAlert(const char* text);
void centreOnScreen(win::Window* window);
// 0 for OK, -1 for CANCEL or when the dialog could not be made. Lines separated by "\n".
int confirm(const char* title, int32_t width, int32_t height, const char* text);
win::Reply confirmHandler(win::Window* dialog, const win::Message& message);

}  // namespace kob::wm
