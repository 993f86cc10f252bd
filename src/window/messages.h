// Window messages: the message record, the handler signature, the message codes, the replies and the two
// ways of sending them. Sending is one direct call; nothing is queued. A message carries the key, shift
// state, pointer and buttons it was sent with; the rest travels in shared state (the drag record, the
// window's own fields, the drawing target).
#pragma once
#include <cstdint>

#include "platform/machine/keys.h"

namespace kob::win {

struct Window;
struct Control;

enum class Msg : uint16_t {
    Activate = 7,            // became the window that follows a destroyed one / front window
    Resized = 8,             // after a resize stored the new rectangle, before the repaint
    Paint = 9,               // once per visible part; view, text window and origin are set
    Moved = 14,              // after a move stored the new rectangle, before the repaint
    ResizeTopLeft = 23,      // pointer on a resize corner (decorated hit test)
    ResizeBottomLeft = 24,
    ResizeTopRight = 25,
    ResizeBottomRight = 26,
    OpenAnother = 27,        // system menu Open
    MoveArea = 28,           // pointer on the border or the title bar
    SystemMenu = 29,         // ESC key; pointer on the system box or a minimised picture
    BroughtToFront = 30,     // activation brought the window's top-level window forward
    MaximiseButton = 31,
    MinimiseButton = 32,
    Press = 34,              // act as if pressed (meaning told by the receiving window)
    Idle = 35,               // no key waiting; pointer over nothing of the window
    Key = 38,                // any key but ESC; the message holds the key word
    FramePress = 79,         // pointer on a plain frame outside the client area
    Pointer = 80,            // pointer in the client area, every pass
    Timer = 81,
    DragQuery = 85,          // reply Accept = a drop here is accepted, None = refused
    Drop = 86,
    About = 89,
    Close = 90,
    ColoursChanged = 91,
    DragLeave = 92,
};

// A handler's answer. The main loop and the modal loop look at the replies to key and pointer messages,
// the drag loop at the reply to DragQuery; every other sender ignores them.
enum class Reply : uint16_t {
    None = 0,        // nothing to tell; a refused drop
    Cancel = 0,      // a dialog closed with CANCEL
    Accept = 1,      // DragQuery: a drop here is accepted
    Ok = 1,          // a dialog closed with OK
    StartDrag = 85,  // key or pointer message: start a drag (the drag record must be filled first)
    Default = 0xFFFF,  // the default window handler's: nothing to tell, and to DragQuery neither accepted
                       // nor refused (the pointer keeps its shape)
};

// One message with the input it was sent with, as the dispatcher read it: key messages are read for the
// key word and the shift state, pointer messages for the pointer (screen coordinates), the buttons and the
// shift state. Data-less messages leave them empty (NoKey, no buttons).
struct Message {
    Msg code = Msg::Idle;
    KeyWord key = NoKey;
    uint8_t shift = 0;      // ShiftShift | ShiftCtrl
    int16_t x = 0, y = 0;   // the pointer
    uint16_t buttons = 0;   // 1 left, 2 right

    // The same input under another code: how a window passes a message on as something else.
    Message as(Msg other) const {
        Message m = *this;
        m.code = other;
        return m;
    }
};

// A message with nothing but its code (Paint, Close, Timer and the like).
constexpr Message plain(Msg code) { return Message{.code = code}; }

// A window's handler. Codes outside the table arrive as Msg values too.
using WindowProc = Reply (*)(Window* window, const Message& message);
using ControlProc = Reply (*)(Control* control, const Message& message);

// Replies None to everything; the handler of every new window, client record and control.
Reply nullHandler(Window* window, const Message& message);
Reply nullControlHandler(Control* control, const Message& message);

// Calls the window's handler and returns its reply. A null window replies None.
Reply send(Window* window, const Message& message);
// A data-less message.
Reply send(Window* window, Msg code);

// The desktop first, then every top-level window from the back-most to the front-most. Replies are
// ignored. A handler may destroy its own window during the broadcast.
void broadcast(Msg code);

}  // namespace kob::win
