// The window system: window and control records, the window tree and its operations.
//
// API overview (namespace kob::win)
//   Records     Window (one per window, plus a client record of the same layout that heads its child
//               ring and stands for its client area), Control (rectangles in a per-window ring).
//               Positions, sizes, scroll origins and frames are 32-bit in memory; ids are 16-bit.
//   Start/stop  startWindowSystem(colour, frameProc), shutDownWindowSystem(); screenRecord() (id 0),
//               desktop() (id 1). All records come from the far heap (platform/farheap.h).
//   Tree        createWindow, createTitledWindow (null when < 40,000 bytes of far heap remain),
//               destroyWindow, bringToFront / sendToBack (repaint), reorder (no repaint),
//               findChildById / findChildByType, topLevelCount, frontChild / backChild, isClientRecord.
//   Geometry    moveResize(window, x, y, w, h, Msg::Moved | Msg::Resized), alignToGrid,
//               setScrollAndMaximum, setMinimum, setRestoreRect, clientRect / frameRect (parent coords).
//   Flags       flagOperation(window, bits, '$' set | '%' clear | 'C' test | 'B' assign).
//   Controls    createControl, removeControl, removeAllControls, findControlByIndex / ByKey.
//   Messages    window/messages.h: Msg, WindowProc, send, broadcast, nullHandler.
//   Drawing     window/target.h: setTarget(window, TargetMode), setGraphicsView, setTextWindow,
//               DrawingState save/restore, the origin every drawing routine adds.
//   Repaint     window/repaint.h: fullRepaint, frameRepaint, textFrameRepaint, fullRepaintCells
//               (each paints inside the current graphics view).
//   Frames      window/frame.h: frameOperation, setFrameHook, FrameCode. Colours: window/colours.h.
//   Text        window/textout.h: writeText, setTextCursor, clearTextWindow, scrollTextWindow.
//   Pointer     window/hittest.h: windowAtPoint, controlAtPoint, plainHitTest, setCursor(CursorKind)
//               with the hot spots, setCursorIfChanged (the shapes come from core/pictures.h).
//   Pictures    core/pictures.h: loadPictures(pictureDirectory()), icon(), drawIcon / drawImage.
//
// The window system does not write the palette: start-up sets it (colours.h has the built-in levels).
// Every record lives in the far heap; applications own title, state, text, label and data.
//
// Typical drawing from outside a paint message: setTarget(w, TargetMode::FrameColumns);
// fullRepaint(w);  — the repaint then sends Msg::Paint once per visible part of each client area.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "window/messages.h"

namespace kob::win {

// Window flags (Window::flags). A client record always carries its window's flags.
enum WindowFlag : uint16_t {
    Hidden = 0x01,     // not shown; on the screen record: all drawing off
    Modal = 0x02,      // while in front of its siblings nothing comes in front of it
    Minimised = 0x04,
    Maximised = 0x08,
    Decorated = 0x10,  // frame drawn by the frame hook (title bar, buttons)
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
enum FrameStyle : uint8_t {
    Resizable = 0x01,
    Movable = 0x02,
    MinimiseBox = 0x04,
    MaximiseBox = 0x08,
    ThinFrame = 0x10,
    OpenItem = 0x20,
    AboutItem = 0x40,
};

enum class ZOrder : uint16_t { Front = 5, Back = 6 };        // with repaint
enum class Reorder : uint16_t { Front = 18, Back = 19 };     // links only

constexpr int32_t MinimumWindowSize = 32;
constexpr uint64_t WindowReserveBytes = 40000;  // far heap kept free for the applications
constexpr uint16_t ScreenId = 0;
constexpr uint16_t DesktopId = 1;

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
    uint16_t flags = 0;              // WindowFlag bits
    uint8_t grid = 0;                // GridBit bits
    int16_t type = -1;               // chosen by the owning application
    int32_t frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;  // outer rectangle, parent coords
    Control* controls = nullptr;     // head of the control ring
    WindowProc handler = nullHandler;
    void* state = nullptr;           // the application's state record (owned by the application)
    const char* title = "";          // Shift-JIS, owned by the application
    uint8_t frameStyle = Movable;    // FrameStyle bits
    int32_t restoreX = 0, restoreY = 0, restoreWidth = 0, restoreHeight = 0;
    int32_t pictureX = 0, pictureY = 0;  // position while minimised
    int32_t minWidth = MinimumWindowSize, minHeight = MinimumWindowSize;
    uint16_t timerMode = 0;          // TimerPeriodic = on
    uint32_t timerInterval = 10000;  // hundredths of a second
    uint32_t timerElapsed = 0;
    uint8_t auxByte = 0;             // free for the application
    uint16_t selection = 0;          // free for the application
    uint32_t lastValue = 0;          // free for the application
    Window* focus = nullptr;         // a dialog's focused child
    void* auxPointer = nullptr;      // free for the application
    char* text = nullptr;            // free for the application

    bool has(uint16_t flagBits) const { return (flags & flagBits) != 0; }
};

constexpr uint16_t TimerPeriodic = 2;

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

// Initialises graphics, makes the screen record (id 0) and the desktop (id 1), installs the frame
// procedure when given. 0, or -1 when a record cannot be allocated.
int startWindowSystem(int colour, FrameProc frameProc);
// Frees the whole tree; shows the text cursor and the function-key line again.
void shutDownWindowSystem();
Window* screenRecord();  // null before the start
Window* desktop();

// ---- the tree -------------------------------------------------------------------------------

Window* createWindow(Window* parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t border,
                     int foreColour, int backColour, uint8_t grid, uint16_t flags);
Window* createTitledWindow(Window* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t border, int foreColour, int backColour, uint8_t grid, uint16_t flags,
                           const char* title, uint8_t frameStyle);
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
Window* findChildByType(Window* parent, int16_t type, int direction);
int topLevelCount();
void setHandler(Window* window, WindowProc handler);

// '$' set, '%' clear, 'C' test (1 when any bit is set), 'B' assign; other characters return 0.
// The result is copied to the client record.
int flagOperation(Window* window, uint16_t bits, char operation);

// The id the next window will get (tests and diagnostics), and a way to set it.
uint16_t nextWindowId();
void setNextWindowId(uint16_t id);

// ---- geometry -------------------------------------------------------------------------------

// code Msg::Resized (8) or Msg::Moved (14). Returns 0.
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
