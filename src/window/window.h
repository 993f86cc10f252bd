// The window system: window and control records, the window tree and its operations.
//
// API overview (namespace kob::win)
//   Records     Window (one per window, plus a client record of the same layout that heads its child
//               ring and stands for its client area), Control (rectangles in a per-window ring).
//               Positions, sizes, scroll origins and frames are 32-bit in memory; ids are 16-bit.
//   Start/stop  startWindowSystem(colour), shutDownWindowSystem(); screenRecord() (id 0),
//               desktop() (id 1). All records come from the far heap (platform/machine/farheap.h).
//   Tree        createWindow(parent, WindowDescription) (null when < 40,000 bytes of far heap remain),
//               destroyWindow, bringToFront / sendToBack (repaint), reorder (no repaint),
//               findChildById / findChildByType, topLevelCount, topLevelOf, frontChild / backChild, isClientRecord.
//   Geometry    moveResize(window, x, y, w, h, Msg::Moved | Msg::Resized), alignToGrid,
//               setScrollAndMaximum, setMinimum, setRestoreRect, clientRect / frameRect (parent coords).
//   Flags       setFlags, clearFlags, assignFlags, testFlags (WindowFlag; FrameStyle has the same | & has).
//   State       adoptState(window, T*) (owned), setState(window, T*), stateOf<T>(window) checked against
//               T::Type (a WindowType).
//   References  WindowRef(window).get(): null once the window was destroyed; findWindowById.
//   Controls    createControl, removeControl, removeAllControls, findControlByIndex / ByKey.
//   Messages    window/messages.h: Msg, Message, Reply, WindowProc, send, broadcast, nullHandler.
//   Drawing     window/target.h: setTarget(window, TargetMode), setGraphicsView, setTextWindow,
//               DrawingState save/restore, the origin every drawing routine adds.
//   Repaint     window/repaint.h: fullRepaint, frameRepaint, textFrameRepaint, fullRepaintCells
//               (each paints inside the current graphics view).
//   Frames      window/frame.h: frameOperation, FrameCode. Colours: window/colours.h.
//   Services    window/hooks.h: WindowSystemServices, what the window manager fills in.
//   Text        window/textout.h: writeText, setTextCursor, clearTextWindow, scrollTextWindow.
//   Pointer     window/hittest.h: windowAtPoint, controlAtPoint, plainHitTest, setCursor(CursorKind)
//               with the hot spots, setCursorIfChanged (the shapes come from window/pictures.h).
//   Pictures    window/pictures.h: loadPictures(pictureDirectory()), icon(), drawIcon / drawImage.
//
// The window system does not write the palette: start-up sets it (colours.h has the built-in levels).
// Every record lives in the far heap; applications own titles, labels and data, and the state records they
// attach with setState (a window frees one given with adoptState).
//
// Typical drawing from outside a paint message: setTarget(w, TargetMode::FrameColumns);
// fullRepaint(w);  — the repaint then sends Msg::Paint once per visible part of each client area.
#pragma once
#include <cstdint>
#include <concepts>
#include <new>
#include <type_traits>

#include "base/rect.h"
#include "platform/machine/farheap.h"
#include "window/messages.h"

namespace kob::win {

// Window flags (Window::flags). A client record always carries its window's flags.
enum class WindowFlag : uint16_t {
    None = 0,
    Hidden = 0x01,     // not shown; on the screen record: all drawing off
    Modal = 0x02,      // while in front of its siblings nothing comes in front of it
    Minimised = 0x04,
    Maximised = 0x08,
    Decorated = 0x10,  // frame drawn by the window manager's frame procedure (title bar, buttons)
    SmallPicture = 0x20,     // minimised to 16 x 16, maximised 16 pixels smaller
    SmallPictureAlt = 0x40,  // same effect as SmallPicture
};

// Alignment grid bits (Window::grid), applied on create, move and resize.
enum GridBit : uint8_t {
    GridCellsKeepText = 0x01,   // whole text cells; the repaint keeps the client's text cells
    GridColumnsNoFill = 0x02,   // 8-pixel columns; the repaint does not fill the background
    GridColumns = 0x04,         // 8-pixel columns
    GridCells = 0x08,           // whole text cells (the desktop)
};

// Decorated-frame style bits (Window::frameStyle).
enum class FrameStyle : uint8_t {
    None = 0,
    Resizable = 0x01,
    Movable = 0x02,
    MinimiseBox = 0x04,
    MaximiseBox = 0x08,
    ThinFrame = 0x10,
    OpenItem = 0x20,
    AboutItem = 0x40,
};

// Bit operations on the two flag sets; the values keep the widths stored in kob.dat.
template <class E>
concept FlagSet = std::is_same_v<E, WindowFlag> || std::is_same_v<E, FrameStyle>;
template <FlagSet E>
constexpr E operator|(E a, E b) {
    return static_cast<E>(std::underlying_type_t<E>(a) | std::underlying_type_t<E>(b));
}
template <FlagSet E>
constexpr E operator&(E a, E b) {
    return static_cast<E>(std::underlying_type_t<E>(a) & std::underlying_type_t<E>(b));
}
template <FlagSet E>
constexpr E operator~(E a) {
    return static_cast<E>(~std::underlying_type_t<E>(a));
}
template <FlagSet E>
constexpr E& operator|=(E& a, E b) { return a = a | b; }
template <FlagSet E>
constexpr E& operator&=(E& a, E b) { return a = a & b; }
// Whether any of the bits is set.
template <FlagSet E>
constexpr bool has(E set, E bits) { return (set & bits) != E::None; }
template <FlagSet E>
constexpr auto bitsOf(E set) { return std::underlying_type_t<E>(set); }

// One numbering of window types (Window::type) for every window of the shell, stored in kob.dat.
enum class WindowType : int16_t {
    None = -1,             // message window, menus, the desktop: never mapped, never saved
    Viewer = 1,
    MenuBar = 4,           // a viewer's menu bar
    FileList = 5,          // a viewer's file list
    NextButton = 6,        // a viewer's page buttons
    BeforeButton = 7,
    NextPageButton = 8,
    BeforePageButton = 9,
    CornerBox = 10,
    StatusLine = 11,
    Command = 12,
    Memory = 13,
    Clock = 14,
    TaskList = 17,
    WindowMap = 18,
    Miniature = 19,        // a Window Map's box for one window
    ColourSettings = 20,
    ConfirmDialog = 22,
    MouseSettings = 23,
    OkButton = 24,         // dialog buttons
    CancelButton = 25,
    FileInfoDialog = 26,   // the file information and attributes dialog
    ColourRoleSelector = 30,  // the colour settings' controls (never saved)
    ColourPalette = 31,
    ColourRgb = 32,
    ColourTextColour = 33,
    ColourLoadButton = 34,
    ColourSaveButton = 35,
};

enum class ZOrder : uint16_t { Front = 5, Back = 6 };        // with repaint
enum class Reorder : uint16_t { Front = 18, Back = 19 };     // links only

constexpr int32_t MinimumWindowSize = 32;
constexpr uint64_t WindowReserveBytes = 40000;  // far heap kept free for the applications
constexpr uint16_t ScreenId = 0;
constexpr uint16_t DesktopId = 1;

// A window's timer mode: off, or a Timer message every timerInterval.
constexpr uint16_t TimerOff = 0;
constexpr uint16_t TimerPeriodic = 2;

struct Window {
    Window* next = nullptr;    // toward the back; the back-most's next is the parent's client record
    Window* prev = nullptr;    // toward the front; the front-most's prev is the parent's client record
    Window* parent = nullptr;
    Window* client = nullptr;  // the client record; null in a client record
    uint16_t id = 0;
    int32_t x = 0, y = 0;            // client area's top-left in parent (client, scrolled) coordinates
    int32_t width = 0, height = 0;   // client area size
    int32_t scrollX = 0, scrollY = 0;  // client coordinate shown at the client area's top-left
    int32_t maxWidth = 640, maxHeight = 400;
    int32_t border = 0;              // plain border width in pixels
    int16_t foreColour = -1;         // border / frame colour, -1 none
    int16_t backColour = -1;         // client background, -1 not cleared
    WindowFlag flags = WindowFlag::None;
    uint8_t grid = 0;                // GridBit bits
    WindowType type = WindowType::None;  // chosen by the owning application
    int32_t frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;  // outer rectangle, parent coords
    Control* controls = nullptr;     // head of the control ring
    WindowProc handler = nullHandler;
    void* state = nullptr;           // the application's state record: setState / adoptState / stateOf only
    void (*releaseState)(void* state) = nullptr;  // set by adoptState: frees `state` with the window
    const char* title = "";          // Shift-JIS, owned by the application
    FrameStyle frameStyle = FrameStyle::Movable;
    int32_t restoreX = 0, restoreY = 0, restoreWidth = 0, restoreHeight = 0;
    int32_t pictureX = 0, pictureY = 0;  // position while minimised
    int32_t minWidth = MinimumWindowSize, minHeight = MinimumWindowSize;
    uint16_t timerMode = TimerOff;
    uint32_t timerInterval = 10000;  // hundredths of a second
    uint32_t timerElapsed = 0;
    Window* focus = nullptr;         // a dialog's focused child
    Window* sameIdBucket = nullptr;  // the next window in its id-lookup bucket (window layer only)

    bool has(WindowFlag bits) const { return win::has(flags, bits); }
};

struct Control {
    Control* next = nullptr;   // toward older controls; the oldest's next is the head
    Control* prev = nullptr;   // toward newer controls; the newest's prev is the head
    uint16_t index = 0;        // 1, 2, 3 ... in creation order; 0 marks the head
    int32_t x = 0, y = 0, width = 0, height = 0;  // owner's client coordinates
    int16_t key = -1;
    ControlProc handler = nullControlHandler;
    void* data = nullptr;
    uint8_t textColumn = 0;
    uint16_t controlFlags = 0;  // ControlFlag bits
    uint16_t word1 = 0, word2 = 0;  // free for the application
    const char* label = nullptr;
    Window* owner = nullptr;
};

enum ControlFlag : uint16_t { ControlChecked = 0x01, ControlHighlighted = 0x02, ControlHasLabel = 0x04 };

// ---- start and stop -------------------------------------------------------------------------

using FrameProc = int (*)(Window* window, uint16_t frameCode, int32_t originX, int32_t originY);

// Initialises graphics, makes the screen record (id 0) and the desktop (id 1), with the window system's
// services at their defaults (hooks.h). 0, or -1 when a record cannot be allocated.
int startWindowSystem(int colour);
// Frees the whole tree and puts the services' defaults back; shows the text cursor and the function-key
// line again.
void shutDownWindowSystem();
Window* screenRecord();  // null before the start
Window* desktop();

// ---- the tree -------------------------------------------------------------------------------

// What a new window looks like; every field has the value a window gets when it is not named.
// Fill it with designated initialisers: createWindow(parent, {.x = 8, .y = 16, .width = 64, ...}).
struct WindowDescription {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t border = 0;
    int foreColour = -1, backColour = -1;
    uint8_t grid = 0;            // GridBit bits
    WindowFlag flags = WindowFlag::None;
    const char* title = "";      // Shift-JIS, owned by the caller; null = ""
    FrameStyle frameStyle = FrameStyle::Movable;
};

// Null when the parent is null or a record cannot be allocated (< 40,000 bytes of far heap left).
Window* createWindow(Window* parent, const WindowDescription& description);
// -1 for the screen record, the desktop and client records. Repaints exactly the uncovered area
// and sends Msg::Activate to the window that followed the destroyed one.
int destroyWindow(Window* window);

void bringToFront(Window* window);
void sendToBack(Window* window);
void zOrder(Window* window, ZOrder code);
int reorder(Window* window, Reorder code);  // 0, or -1 when refused

bool isClientRecord(const Window* window);
Window* frontChild(const Window* parent);  // null when the parent has no children
Window* backChild(const Window* parent);
// direction 0 walks from the front, any other value from the back.
Window* findChildById(Window* parent, uint16_t id, int direction);
Window* findChildByType(Window* parent, WindowType type, int direction);
int topLevelCount();
// The child of the desktop that holds the window (the window itself when it is one), or null.
Window* topLevelOf(Window* window);
void setHandler(Window* window, WindowProc handler);

// Flag operations; each copies the window's flags to its client record. A null window is ignored.
void setFlags(Window* window, WindowFlag bits);
void clearFlags(Window* window, WindowFlag bits);
void assignFlags(Window* window, WindowFlag bits);
bool testFlags(const Window* window, WindowFlag bits);  // any of the bits set

// ---- per-window application state -----------------------------------------------------------

// A state record names the window type it belongs to:  struct ClockTime { static constexpr
// WindowType Type = WindowType::Clock; ... };  stateOf<ClockTime>(w) is null for a window of any other
// type or without state. A record given with adoptState is the window's: freed when the window goes. One
// given with setState stays the caller's (a dialog's record on its stack).
template <class T>
concept WindowState = requires { { T::Type } -> std::convertible_to<WindowType>; };

// A record of T on the far heap, value-initialised (window records, state records); null when the heap
// is full. releaseRecord runs its destructor and gives the memory back; a null record is ignored.
template <class T>
T* allocateRecord() {
    void* memory = kob::heap::allocate(sizeof(T));
    return memory ? new (memory) T{} : nullptr;
}
template <class T>
void releaseRecord(T* record) {
    if (!record) return;
    record->~T();
    kob::heap::release(record);
}

template <WindowState T>
void setState(Window* window, T* state) {
    if (!window) return;
    window->state = state;
    window->releaseState = nullptr;
}
// The window owns the record from now on: destroyWindow (or the shut-down) frees it with Release, first,
// while the window's children and controls are still there. With a null window it is freed at once.
template <WindowState T, void (*Release)(T*) = releaseRecord<T>>
void adoptState(Window* window, T* state) {
    if (!window) {
        Release(state);
        return;
    }
    window->state = state;
    window->releaseState = [](void* record) { Release(static_cast<T*>(record)); };
}
template <WindowState T>
T* stateOf(const Window* window) {
    return window && window->type == T::Type ? static_cast<T*>(window->state) : nullptr;
}
// Detaches the state, which is then the caller's to release; null when the window has none of this type.
template <WindowState T>
T* takeState(Window* window) {
    T* state = stateOf<T>(window);
    if (state) {
        window->state = nullptr;
        window->releaseState = nullptr;
    }
    return state;
}

// ---- references that survive a destruction ----------------------------------------------------

// A window named by its id: get() finds it again in the tree and answers null once it was destroyed.
// Loops that send messages hold these instead of pointers, since any handler may destroy windows.
// (Window ids are 16-bit and may be reused only after 65,535 later windows.)
class WindowRef {
public:
    WindowRef() = default;
    explicit WindowRef(const Window* window);
    Window* get() const;
    uint16_t id() const { return id_; }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const WindowRef&) const = default;  // the same window (or both none)

private:
    uint16_t id_ = 0;
    bool set_ = false;
};

// The window with this id anywhere in the tree (the screen record included); null when there is none.
Window* findWindowById(uint16_t id);

// The id the next window will get (tests and diagnostics), and a way to set it.
uint16_t nextWindowId();
void setNextWindowId(uint16_t id);

// ---- geometry -------------------------------------------------------------------------------

// code Msg::Resized or Msg::Moved. Returns 0.
int moveResize(Window* window, int32_t x, int32_t y, int32_t width, int32_t height, Msg code);
// Positions down, sizes up to the grid (truncating division, as everywhere in the window system).
void alignToGrid(uint8_t grid, int32_t& x, int32_t& y, int32_t& width, int32_t& height);
// Each value is stored only when it is 0 or more.
void setScrollAndMaximum(Window* window, int32_t scrollX, int32_t scrollY, int32_t maxWidth, int32_t maxHeight);
void setMinimum(Window* window, int32_t minWidth, int32_t minHeight);
// x and y always stored, width and height only when 32 or more.
void setRestoreRect(Window* window, int32_t x, int32_t y, int32_t width, int32_t height);

// In the parent's client coordinates.
inline Rect clientRect(const Window& w) { return Rect::fromSize(w.x, w.y, w.width, w.height); }
inline Rect frameRect(const Window& w) { return Rect::fromSize(w.frameX, w.frameY, w.frameWidth, w.frameHeight); }

// ---- controls -------------------------------------------------------------------------------

Control* createControl(Window* owner, int32_t x, int32_t y, int32_t width, int32_t height);
int removeControl(Control* control);    // -1 for a ring head
int removeAllControls(Window* owner);   // -1 when the ring was empty
// direction non-zero: oldest first; zero: newest first.
Control* findControlByIndex(Window* owner, uint16_t index, int direction);
Control* findControlByKey(Window* owner, int16_t key, int direction);
void setControlHandler(Control* control, ControlProc handler);

}  // namespace kob::win
