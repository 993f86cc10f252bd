// The input demo: exercises the key read, the pointer and its wheel, the double-click test, the idle wait
// and the wake deadline through the same services the shell uses, with two tasks like the shell's.
#include "platform/frontend/inputdemo.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine/tasks.h"
#include "platform/machine/clock.h"
#include "platform/machine/graphics.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"
#include "platform/machine/textlayer.h"

namespace kob {

namespace {

enum Row : int { RowTitle = 2, RowKey = 4, RowTyped = 5, RowPointer = 6, RowClick = 7, RowClock = 8, RowWheel = 9 };
enum Colour : int { ColourBlack = 0, ColourBlue = 1, ColourRed = 2, ColourCyan = 5, ColourWhite = 7, ColourGrey = 8,
                    ColourYellow = 14, ColourBrightWhite = 15 };
enum TextColour : int { TextWhite = 7, TextYellow = 6, TextCyan = 3 };

constexpr size_t TypedShown = 60;

bool logging = false;
std::string typed;  // Shift-JIS bytes as they came in

// The arrow pointer: X black, O white, '.' transparent.
const char* const ArrowRows[16] = {
    "X...............", "XX..............", "XOX.............", "XOOX............",
    "XOOOX...........", "XOOOOX..........", "XOOOOOX.........", "XOOOOOOX........",
    "XOOOOOOOX.......", "XOOOOOXXXX......", "XOOXOOX.........", "XOX.XOOX........",
    "XX..XOOX........", "X....XOOX.......", ".....XOOX.......", "......XX........",
};
uint8_t arrowShape[64];

void buildArrow() {
    for (int row = 0; row < 16; ++row) {
        uint16_t andMask = 0, xorMask = 0;
        for (int col = 0; col < 16; ++col) {
            uint16_t bit = static_cast<uint16_t>(0x8000 >> col);
            char c = ArrowRows[row][col];
            if (c == '.') andMask |= bit;
            if (c == 'O') xorMask |= bit;
        }
        arrowShape[row * 2] = static_cast<uint8_t>(andMask >> 8);
        arrowShape[row * 2 + 1] = static_cast<uint8_t>(andMask & 0xFF);
        arrowShape[32 + row * 2] = static_cast<uint8_t>(xorMask >> 8);
        arrowShape[32 + row * 2 + 1] = static_cast<uint8_t>(xorMask & 0xFF);
    }
}

// One line of the event log, when it is on.
void logLine(const std::string& line) {
    if (!logging) return;
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One text row, padded so that a shorter text wipes a longer one.
void writeRow(int row, const std::string& text, int colour) {
    std::string padded = text.substr(0, text::Columns - 2);
    padded.resize(text::Columns - 2, ' ');
    text::setAttribute(colour);
    text::gotoXY(2, row);
    text::putString(padded.data(), static_cast<int>(padded.size()));
}

void drawBoxes() {
    // A 16-colour palette: blue, red, green bits at half level, the intensity bit at full level.
    for (int i = 0; i < 16; ++i) {
        int level = (i & 8) ? 15 : 10;
        if (i == ColourGrey) {
            gfx::setPalette(i, 7, 7, 7);
            continue;
        }
        gfx::setPalette(i, (i & 2) ? level : 0, (i & 4) ? level : 0, (i & 1) ? level : 0);
    }
    gfx::fillBox(0, 0, gfx::ScreenWidth - 1, gfx::ScreenHeight - 1, ColourBlue);
    gfx::fillBox(8, 8, 631, 151, ColourBlack);
    gfx::box(8, 8, 631, 151, ColourBrightWhite);
    const int colours[4] = {ColourRed, ColourCyan, ColourYellow, ColourGrey};
    for (int i = 0; i < 4; ++i) {
        int x = 40 + i * 150;
        gfx::fillBox(x, 200, x + 119, 319, colours[i]);
        gfx::box(x, 200, x + 119, 319, ColourBrightWhite);
    }
    gfx::line(8, 360, 631, 360, ColourWhite);
}

std::string hex(int value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

void showKey(KeyWord key) {
    uint8_t shift = kbd::shiftState();
    uint8_t ch = charOf(key);
    std::string text = "Key     : " + hex(key, 4) + "  scan " + hex(scanOf(key), 2) + "  char " + hex(ch, 2) +
                       "  shift " + hex(shift, 2);
    writeRow(RowKey, text, TextYellow);
    logLine("key " + hex(key, 4) + " shift " + hex(shift, 2));
    if (scanOf(key) == ScanBackspace) {
        if (!typed.empty()) typed.pop_back();
    } else if (ch >= 0x20 && ch != 0x7F) {
        typed.push_back(static_cast<char>(ch));
    }
    std::string tail = typed.size() > TypedShown ? typed.substr(typed.size() - TypedShown) : typed;
    writeRow(RowTyped, "Typed   : " + tail, TextWhite);
}

void showPointer(const mouse::State& state) {
    writeRow(RowPointer,
             "Pointer : " + std::to_string(state.x) + ", " + std::to_string(state.y) + "  buttons " +
                 std::to_string(state.buttons),
             TextCyan);
    logLine("pointer " + std::to_string(state.x) + " " + std::to_string(state.y) + " " + std::to_string(state.buttons));
}

void showWheel(const mouse::Wheel& turned, const mouse::State& at) {
    writeRow(RowWheel,
             "Wheel   : " + std::to_string(turned.x) + ", " + std::to_string(turned.y) + "  at " + std::to_string(at.x) +
                 ", " + std::to_string(at.y),
             TextCyan);
    logLine("wheel " + std::to_string(turned.x) + " " + std::to_string(turned.y) + " at " + std::to_string(at.x) + " " +
            std::to_string(at.y));
}

void showClick(int button, int x, int y) {
    // Blocks for up to twice the double-click time, taking input meanwhile through the front end's delay.
    using mouse::ClickAnswer;
    const ClickAnswer result = mouse::doubleClickTest(x, y, button);
    const char* kind = result == ClickAnswer::Double   ? "double"
                       : result == ClickAnswer::Single ? "single"
                       : result == ClickAnswer::None   ? "moved-or-held"
                                                       : "none";
    const char* name = button == mouse::ButtonLeft ? "left" : "right";
    writeRow(RowClick, std::string("Click   : ") + name + " " + std::to_string(x) + ", " + std::to_string(y) + " " + kind,
             TextCyan);
    logLine(std::string("click ") + name + " " + std::to_string(x) + " " + std::to_string(y) + " " + kind);
}

[[noreturn]] void inputTask() {
    mouse::State last = mouse::read();
    showPointer(last);
    for (;;) {
        KeyWord key = kbd::readKey(kbd::ReadMode::Word);  // yields; waits in the front end's idle when no key is there
        if (key != NoKey) {
            if (scanOf(key) == ScanEsc) {
                logLine("exit 0");
                std::exit(0);
            }
            showKey(key);
        }
        mouse::State now = mouse::read();
        if (now.x != last.x || now.y != last.y || now.buttons != last.buttons) {
            showPointer(now);
            int pressed = now.buttons & ~last.buttons;
            last = now;
            for (int button : {static_cast<int>(mouse::ButtonLeft), static_cast<int>(mouse::ButtonRight)}) {
                if (pressed & button) {
                    showClick(button, now.x, now.y);
                    last = mouse::read();
                    showPointer(last);
                }
            }
        }
        const mouse::Wheel turned = mouse::takeWheel();
        if (turned.x != 0 || turned.y != 0) showWheel(turned, now);
    }
}

[[noreturn]] void clockTask() {
    int shownSecond = -1;
    for (;;) {
        clock::TimeOfDay t = clock::timeOfDay();
        if (t.second != shownSecond) {
            shownSecond = t.second;
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
            writeRow(RowClock, std::string("Clock   : ") + buffer, TextWhite);
        }
        // Sleep in the idle wait until the next second turns.
        host::wakeAt(clock::milliseconds() + static_cast<uint64_t>(100 - t.hundredths) * 10);
        tasks::yield();
    }
}

}  // namespace

int inputDemo(int argc, char** argv) {
    const char* log = std::getenv("KOB_DEMO_LOG");
    logging = log != nullptr && log[0] == '1';
    typed.clear();

    gfx::init();
    gfx::displayOn();
    gfx::sixteenColourOn();
    drawBoxes();

    text::reset();
    writeRow(RowTitle, "Kob input demo: type, move and click the mouse; ESC ends", TextWhite);
    writeRow(RowKey, "Key     : ----", TextYellow);
    writeRow(RowTyped, "Typed   : ", TextWhite);
    writeRow(RowClick, "Click   : ", TextCyan);
    writeRow(RowWheel, "Wheel   : ", TextCyan);

    buildArrow();
    mouse::reset();
    mouse::setCursorShape(0, 0, arrowShape);
    mouse::show();

    if (!tasks::create(inputTask, tasks::MainLoopStack) || !tasks::create(clockTask, tasks::TimerStack)) {
        std::fprintf(stderr, "kob: cannot create the demo tasks\n");
        return 1;
    }
    logLine("ready");
    tasks::start();
}

}  // namespace kob
