// The command window: opening, the record, the history ring, painting, output and the input through the
// line editor, the directory resynchronisation and the frame messages.
#include "cmd/commandwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cmd/builtins.h"
#include "core/desktopfile.h"
#include "files/doslayer.h"
#include "window/hittest.h"
#include "window/hooks.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"
#include "wm/defaulthandler.h"
#include "wm/dialog.h"
#include "wm/lineedit.h"
#include "wm/wait.h"

namespace kob::cmd {

using win::FrameStyle;
using win::Msg;
using win::Window;
using win::WindowFlag;
using win::WindowType;

namespace {

constexpr WindowFlag DefaultFlags = WindowFlag::Decorated;
// Whole 8-pixel columns; heights stay as asked (300 pixels give 18 rows).
constexpr uint8_t CommandGrid = win::GridColumns;
constexpr FrameStyle CommandFrameStyle =
    FrameStyle::Resizable | FrameStyle::Movable | FrameStyle::MinimiseBox | FrameStyle::MaximiseBox | FrameStyle::OpenItem;

void copyBounded(char* to, size_t capacity, const char* from) { std::snprintf(to, capacity, "%s", from ? from : ""); }

CommandState* makeState() { return win::allocateRecord<CommandState>(); }

bool makeLines(CommandState* s) {
    void* block = heap::allocate(sizeof(HistoryLine) * HistoryLines);
    if (!block) return false;
    s->lines = static_cast<HistoryLine*>(block);
    for (int i = 0; i < HistoryLines; ++i) {
        s->lines[i].text[0] = '\0';
        s->lines[i].next = &s->lines[(i + 1) % HistoryLines];
    }
    s->topLine = s->currentLine = s->lines;
    return true;
}

void releaseState(CommandState* s) {
    if (!s) return;
    heap::release(s->lines);
    s->~CommandState();
    heap::release(s);
}

// The visible part of the desktop: the screen at the desktop's scroll origin.
Rect visibleArea() {
    Window* desk = win::desktop();
    return Rect::fromSize(desk->scrollX, desk->scrollY, win::ScreenWidth, win::ScreenHeight);
}

// Adds a part of output to the history, the last thing output does with it.
void addToHistory(Window* w, CommandState* s, const char* part, size_t length, bool newline) {
    if (newline) {
        if (s->shownLines < rowsOf(w)) ++s->shownLines;
        else s->topLine = s->topLine->next;
    }
    char* line = s->currentLine->text;
    const size_t have = std::strlen(line);
    const size_t room = LineBytes - 1 - have;
    const size_t n = std::min(room, length);
    std::memcpy(line + have, part, n);
    line[have + n] = '\0';
    if (newline) {
        s->currentLine = s->currentLine->next;
        s->currentLine->text[0] = '\0';
    }
}

void paint(Window* w) {
    CommandState* s = commandState(w);
    if (!s || w->has(WindowFlag::Hidden)) return;
    adjustTopLine(w);
    win::setTextColour(s->textColour);
    const int rows = rowsOf(w);
    int row = 0;
    for (HistoryLine* line = s->topLine; row < rows; line = line->next, ++row) {
        win::writeText(0, row, line->text);
        if (line == s->currentLine) break;
    }
    s->row = static_cast<int16_t>(std::min(row, std::max(rows - 1, 0)));
    win::writeText(s->column, s->row, s->input);
    prompt(w, false);
}

// Resized and Moved keep the window's bottom edge within the visible area.
void keepBottomVisible(Window* w, bool resized) {
    const int32_t bottom = visibleArea().bottom + 1;
    const int32_t over = w->frameY + w->frameHeight - bottom;
    if (over <= 0) return;
    if (resized) w->height = std::max(w->height - over, w->minHeight);
    else w->y -= over;
}

// Input: the line editor on the input; Return executes it, another key or the mouse goes back to the
// main loop.
void input(Window* w) {
    CommandState* s = commandState(w);
    if (!s || win::frontChild(win::desktop()) != w) return;
    win::Paint painting(w);
    paint(w);
    wm::waitUntilIdle();
    win::setTextCursor(s->column, s->row);
    // The input is edited in a copy: the editor yields, and the window may be gone when it returns.
    char edited[InputBytes];
    std::memcpy(edited, s->input, InputBytes);
    int cursor = s->editPosition;
    const win::WindowRef self(w);
    const int result = wm::editLine(edited, static_cast<int>(InputBytes), true, cursor);
    win::InputState& in = win::input();
    if (!self.get()) return;
    std::memcpy(s->input, edited, InputBytes);
    s->editPosition = static_cast<int16_t>(cursor);
    if (in.key != NoKey) {
        if (result == wm::LineAccepted) {
            if (w->has(WindowFlag::Minimised)) {
                // The editor's last reading, handed on as the pointer message it would have been.
                wm::defaultHandler(w, win::inputMessage(win::hitMessage(win::hitTest(w, in.pointerX, in.pointerY))));
                resynchronise(w);
                painting.retarget(w);
            } else {
                prompt(w, true);
                output(w, s->input);
                output(w, "\n");
                const win::WindowRef window(w);
                execute(w);
                // The command may have closed this very window.
                if (window.get()) {
                    s->input[0] = '\0';
                    s->editPosition = 0;
                }
            }
        } else {
            in.keyRedispatch = 1;
        }
    }
    if (mouse::read().buttons != mouse::ButtonNone) in.pointerRedispatch = 1;
}

}  // namespace

CommandState* commandState(const Window* w) { return win::stateOf<CommandState>(w); }

int rowsOf(const Window* w) { return w ? static_cast<int>(win::rowOf(w->height)) : 0; }

void prompt(Window* w, bool intoHistory) {
    CommandState* s = commandState(w);
    if (!s) return;
    char text[DirectoryBytes + 2];
    std::snprintf(text, sizeof text, "%s>", s->directory);
    files::displayForm(text);
    if (!w->has(WindowFlag::Hidden)) {
        win::setTextColour(s->textColour);
        win::writeText(0, s->row, text);
    }
    s->column = static_cast<int16_t>(std::strlen(text));
    if (intoHistory) addToHistory(w, s, text, std::strlen(text), false);
}

void output(Window* w, const char* textIn) {
    CommandState* s = commandState(w);
    if (!s || !textIn) return;
    const char* newline = std::strchr(textIn, '\n');
    const size_t length = newline ? static_cast<size_t>(newline - textIn) : std::strlen(textIn);
    const win::Paint paint(w);
    if (!w->has(WindowFlag::Hidden)) {
        win::setTextColour(s->textColour);
        win::writeText(s->column, s->row, textIn, static_cast<int32_t>(length));
    }
    if (newline) {
        s->column = 0;
        if (s->row + 1 > rowsOf(w) - 1) {
            if (!w->has(WindowFlag::Hidden)) win::scrollTextWindow('%');
        } else {
            ++s->row;
        }
    } else {
        s->column = static_cast<int16_t>(s->column + static_cast<int>(length));
    }
    win::setTextCursor(s->column, s->row);
    if (length > 0 || newline) addToHistory(w, s, textIn, length, newline != nullptr);
}

void clear(Window* w) {
    CommandState* s = commandState(w);
    if (!s) return;
    const win::Paint paint(w);
    win::clearTextWindow();
    s->column = s->row = s->shownLines = 0;
    s->topLine = s->currentLine;
}

void adjustTopLine(Window* w) {
    CommandState* s = commandState(w);
    if (!s || w->has(WindowFlag::Minimised)) return;
    const int rows = std::max(rowsOf(w), 1);
    // How far the top line lies behind the current one (the ring has forward links only).
    int behind = 0;
    for (HistoryLine* l = s->topLine; l != s->currentLine && behind < HistoryLines; l = l->next) ++behind;
    if (behind < rows) return;
    for (int i = 0; i < behind - (rows - 1); ++i) s->topLine = s->topLine->next;
}

void resynchronise(Window* w) {
    CommandState* s = commandState(w);
    if (!s || std::strcmp(s->directory, ChangeLock) == 0) return;
    if (!files::changeDirectory(s->directory)) {
        copyBounded(s->directory, DirectoryBytes, ChangeLock);
        const win::WindowRef window(w);
        const char* now = files::currentDirectory();
        // The prompt's window may have closed this one meanwhile.
        if (!window.get()) return;
        copyBounded(s->directory, DirectoryBytes, now);
    }
    adjustTopLine(w);
}

void commandRecord(Window* w, uint8_t* record, int direction) {
    core::commonPart(w, record, direction);
    if (direction != core::RecordSave) return;
    CommandState* s = commandState(w);
    core::putWord(record + RecordTextColour, static_cast<uint16_t>(s ? s->textColour : DefaultTextColour));
    core::putWord(record + RecordWindowColour, static_cast<uint16_t>(s ? s->windowColour : DefaultWindowColour));
    char* dir = reinterpret_cast<char*>(record + RecordDirectory);
    std::memset(dir, 0, DirectoryBytes);
    if (s) copyBounded(dir, DirectoryBytes, s->directory);
}

int openCommandWindow(uint8_t* recordIn, int argc, char** argv) {
    Window* desk = win::desktop();
    if (!desk) return -1;
    uint8_t found[RecordBytes];
    uint8_t* record = recordIn;
    if (!record) {
        // Another of the front command window, 32 pixels to its right.
        if (Window* other = win::findChildByType(desk, WindowType::Command, 0)) {
            commandRecord(other, found, core::RecordSave);
            if (other->has(WindowFlag::Minimised)) {
                core::putClamped(found + core::RecordX, other->restoreX);
                core::putClamped(found + core::RecordY, other->restoreY);
                core::putClamped(found + core::RecordWidth, other->restoreWidth);
                core::putClamped(found + core::RecordHeight, other->restoreHeight);
                core::putWord(found + core::RecordFlags, win::bitsOf(DefaultFlags));
            }
            const int32_t x = core::getSigned(found + core::RecordX) + AnotherOffsetX;
            core::putClamped(found + core::RecordX, x);
            const Rect r = Rect::fromSize(x, core::getSigned(found + core::RecordY),
                                          core::getSigned(found + core::RecordWidth),
                                          core::getSigned(found + core::RecordHeight));
            const Rect v = visibleArea();
            const bool off = r.right < v.left || r.left > v.right || r.bottom < v.top || r.top > v.bottom;
            if (!off) record = found;
        }
    }

    const auto [x, y, width, height, flags] =
        record ? core::recordedPlace(record, MinWidth, MinHeight)
               : core::WindowPlace{desk->scrollX + DefaultX, desk->scrollY + DefaultY, DefaultWidth, DefaultHeight,
                                   DefaultFlags};
    const int windowColour = record ? core::getSigned(record + RecordWindowColour) & 15 : DefaultWindowColour;
    Window* w = win::createWindow(desk, {.x = x, .y = y, .width = width, .height = height,
                                         .foreColour = DefaultTextColour, .backColour = windowColour,
                                         .grid = CommandGrid, .flags = flags, .title = Title,
                                         .frameStyle = CommandFrameStyle});
    if (!w) return -1;
    if (record) core::commonPart(w, record, core::RecordLoad);

    CommandState* s = makeState();
    if (!s) {
        win::destroyWindow(w);
        return -1;
    }
    w->type = w->client->type = WindowType::Command;
    win::adoptState<CommandState, releaseState>(w, s);
    win::setState(w->client, s);  // the same record, owned by the window
    w->maxWidth = win::ScreenWidth;
    w->maxHeight = win::ScreenHeight;
    w->timerMode = win::TimerOff;
    win::setMinimum(w, MinWidth, MinHeight);
    win::setHandler(w, commandHandler);
    s->windowColour = static_cast<int16_t>(windowColour);
    if (record) {
        s->textColour = static_cast<int16_t>(core::getSigned(record + RecordTextColour) & 15);
        char dir[DirectoryBytes];
        std::memcpy(dir, record + RecordDirectory, DirectoryBytes);
        dir[DirectoryBytes - 1] = '\0';
        copyBounded(s->directory, DirectoryBytes, dir);
    } else if (argc > 1 && argv && argv[1] && argv[1][0]) {
        copyBounded(s->directory, DirectoryBytes, argv[1]);
    } else {
        copyBounded(s->directory, SystemDirectoryBytes, files::currentDirectory());
    }
    if (!makeLines(s)) {
        win::destroyWindow(w);
        return -1;
    }
    if (const char* full = files::changeDirectory(s->directory)) {
        copyBounded(s->directory, DirectoryBytes, full);
        return 0;
    }
    char message[DirectoryBytes + 24];
    std::snprintf(message, sizeof message, "Unable to open %s", s->directory);
    win::destroyWindow(w);
    wm::showAlert(message);
    return -1;
}

win::Reply commandHandler(Window* w, const win::Message& message) {
    if (wm::isFrameMessage(message.code)) return wm::defaultHandler(w, message);
    switch (message.code) {
    case Msg::Activate:
    case Msg::BroughtToFront: resynchronise(w); break;
    case Msg::Paint: paint(w); break;
    case Msg::Press:
    case Msg::Idle:
    case Msg::Key: input(w); break;
    case Msg::Pointer:
        if (message.buttons & mouse::ButtonLeft) input(w);
        break;
    case Msg::Resized: keepBottomVisible(w, true); break;
    case Msg::Moved: keepBottomVisible(w, false); break;
    case Msg::MaximiseButton:
    case Msg::FramePress: return wm::defaultHandler(w, message);
    case Msg::OpenAnother:
        if (openCommandWindow(nullptr, 0, nullptr) == 0) {
            Window* another = win::frontChild(win::desktop());
            const win::Paint paint(win::desktop());
            if (another && another->next && !win::isClientRecord(another->next)) win::frameRepaint(another->next);
            if (another) win::fullRepaint(another);
        }
        break;
    case Msg::Close: win::destroyWindow(w); break;
    default: break;
    }
    return win::Reply::None;
}

}  // namespace kob::cmd
