// The drive and directory prompt: a thin-framed box with a strip of drive buttons and a key-in field,
// run by a loop of its own that reads the pointer and the keyboard itself.
#include "viewer/driveprompt.h"

#include <algorithm>
#include <cstring>

#include "window/input.h"
#include "core/session.h"
#include "files/doslayer.h"
#include "platform/dos/drives.h"
#include "window/colours.h"
#include "window/frame.h"
#include "window/hittest.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/dialog.h"
#include "wm/lineedit.h"
#include "wm/styles.h"
#include "wm/wait.h"

namespace kob::viewer {

using win::Control;
using win::Msg;
using win::Window;
using win::FrameStyle;
using win::WindowFlag;

namespace {

constexpr int32_t HeadingCentring = 24;  // the heading's column counts from this width, not its own

struct Prompt {
    Window* box = nullptr;
    Window* strip = nullptr;
    Window* field = nullptr;
};

win::Reply boxHandler(Window* w, const win::Message& message) {
    if (message.code != Msg::Paint) return win::Reply::None;
    win::setTextColour(win::colourRole(win::RoleMenuText));
    const int32_t columns = win::columnOf(w->width);
    win::writeText((columns - HeadingCentring) / 2, 0, PromptHeading);
    win::writeText(1, 1, PromptDriveLabel);
    win::writeText(1, 3, PromptKeyInLabel);
    return wm::dialogHandler(w, message);  // the focus ring around the strip
}

win::Reply stripHandler(Window* w, const win::Message& message) {
    if (message.code != Msg::Paint) return win::Reply::None;
    win::setTextColour(win::colourRole(win::RoleButtonText));
    for (Control* c = w->controls->prev; c != w->controls; c = c->prev) {
        const char letter[2] = {static_cast<char>('A' + c->index - 1), '\0'};
        win::writeText(2 * (c->index - 1) + 1, 0, letter);
        wm::drawStyle(c, wm::StyleButtonFill, wm::DefaultColour);
        wm::drawStyle(c, wm::StyleButtonRaised, wm::DefaultColour);
    }
    return win::Reply::None;
}

// Centred on the screen, then snapped to whole text cells so its texts sit on its own graphics.
void centre(Window* w) {
    wm::centreOnScreen(w);
    win::alignToGrid(w->grid, w->x, w->y, w->width, w->height);
    const win::Point o = win::absoluteOrigin(w);
    win::frameOperation(w, win::FrameCompute, o.x, o.y);
}

bool make(Prompt& p) {
    Window* desk = win::desktop();
    p.box = win::createWindow(desk, {.x = 0, .y = 0, .width = PromptWidth, .height = PromptHeight,
                                     .foreColour = win::paletteOf(win::Colour::Text),
                                     .backColour = win::colourRole(win::RoleMenuFace), .grid = win::GridCells,
                                     .flags = WindowFlag::Decorated, .frameStyle = FrameStyle::ThinFrame});
    if (!p.box) return false;
    win::setHandler(p.box, boxHandler);
    centre(p.box);
    p.strip = win::createWindow(p.box, {.x = DriveStripX, .y = DriveStripY, .width = DriveStripWidth,
                                        .height = DriveStripHeight, .backColour = win::colourRole(win::RoleMenuFace),
                                        .grid = win::GridCells});
    if (!p.strip) return false;
    win::setHandler(p.strip, stripHandler);
    const int drives = std::clamp(files::driveCount(), 0, dos::MaxDrives);
    for (int i = 0; i < drives; ++i)
        if (!win::createControl(p.strip, i * DriveButtonPitch + DriveButtonX, DriveButtonY, DriveButtonSize,
                                DriveButtonSize))
            return false;
    p.field = win::createWindow(p.box, {.x = KeyInX, .y = KeyInY, .width = PromptWidth - 2 * KeyInX, .height = 16,
                                        .backColour = win::paletteOf(win::Colour::Face), .grid = win::GridCells});
    if (!p.field) return false;
    p.box->focus = p.strip;
    return true;
}

// The drive strip first: a press on a drive button answers with its letter.
bool driveClicked(Prompt& p, char* answer, size_t size) {
    const mouse::State st = mouse::read();
    if (!(st.buttons & mouse::ButtonLeft) || win::windowAtPoint(st.x, st.y) != p.strip) return false;
    Control* button = win::controlAtPoint(p.strip, st.x, st.y);
    if (!button || button->index == 0) return false;
    const win::Paint paint(p.strip);
    wm::drawStyle(button, wm::StyleButtonPressed, wm::DefaultColour);
    wm::waitUntilIdle();
    wm::drawStyle(button, wm::StyleButtonRaised, wm::DefaultColour);
    if (size < 3) return false;
    answer[0] = static_cast<char>('A' + button->index - 1);
    answer[1] = ':';
    answer[2] = '\0';
    return true;
}

// Without a drive pressed, the key-in field until RETURN or a press; ESC only starts it again.
void keyIn(Prompt& p, char* answer, size_t size) {
    const int n = static_cast<int>(std::min<size_t>(size, KeyInFieldWidth));
    for (;;) {
        answer[0] = '\0';
        const win::Paint paint(p.field);
        win::setTextColour(win::Colour::Text);
        win::setTextCursor(0, 0);
        int cursor = 0;
        wm::editLine(answer, n, true, cursor);
        const KeyWord last = win::input().key;
        if (last == NoKey || scanOf(last) != ScanEsc) return;
    }
}

}  // namespace

int driveDirectoryPrompt(char* answer, size_t size) {
    if (!answer || size < 3) return -1;  // no room for even "A:"
    // Asked in the middle of any drawing: the caller's target comes back at the end.
    win::Paint paint(nullptr);
    const uint8_t attribute = win::textAttribute();

    Prompt p;
    if (!make(p)) {
        if (p.box) win::destroyWindow(p.box);
        wm::showAlert(PromptFailure);
        core::endShell(core::ExitEnd, "", true);
    }
    paint.retarget(win::desktop());
    win::fullRepaint(p.box);

    do {
        answer[0] = '\0';
        if (driveClicked(p, answer, size)) break;
        keyIn(p, answer, size);
    } while (answer[0] == '\0');

    win::destroyWindow(p.box);
    win::restoreTextAttribute(attribute);
    return 0;
}

void installDrivePrompt() { files::setDirectoryPrompt(driveDirectoryPrompt); }

}  // namespace kob::viewer
