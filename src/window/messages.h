// Window messages: the handler signature, the message codes and the two ways of sending them.
// Sending is one direct call; nothing is queued. Arguments beyond the code travel in shared state
// (the main loop's input state, the drag record, the window's own fields, the drawing target).
#pragma once
#include <cstdint>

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
    Key = 38,                // any key but ESC; the input state holds the key word
    FramePress = 79,         // pointer on a plain frame outside the client area
    Pointer = 80,            // pointer in the client area, every pass
    Timer = 81,
    DragQuery = 85,          // reply 1 = a drop here is accepted, 0 = refused
    Drop = 86,
    About = 89,
    Close = 90,
    ColoursChanged = 91,
    DragLeave = 92,
};

constexpr uint16_t code(Msg m) { return static_cast<uint16_t>(m); }

// A reply of DragQuery's number to a key or pointer message starts a drag (the drag record must be filled first).
constexpr uint16_t ReplyStartDrag = code(Msg::DragQuery);

// A window's handler. Codes outside the table arrive as Msg values too (the default handler of the
// window manager hands them back unchanged).
using WindowProc = uint16_t (*)(Window* window, Msg code);
using ControlProc = uint16_t (*)(Control* control, Msg code);

// Replies 0 to everything; the handler of every new window, client record and control.
uint16_t nullHandler(Window* window, Msg code);
uint16_t nullControlHandler(Control* control, Msg code);

// Calls the window's handler and returns its reply. A null window replies 0.
uint16_t send(Window* window, Msg code);

// The desktop first, then every top-level window from the back-most to the front-most. Replies are
// ignored. A handler may destroy its own window during the broadcast.
void broadcast(Msg code);

}  // namespace kob::win
