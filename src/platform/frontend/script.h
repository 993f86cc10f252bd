// Scripts of the headless machine: one command a line, parsed into plain records before anything runs,
// so a typing error in line 40 is reported before line 1 has touched the screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kob::script {

enum class Op {
    Key,          // key NAME [SHIFT] [CTRL]
    Type,         // type TEXT
    Move,         // move X Y
    Nudge,        // nudge DX DY (mouse motion in mickeys, scaled by the mickey ratio)
    Press,        // press left|right
    Release,      // release left|right
    Click,        // click left|right X Y
    DoubleClick,  // dclick left|right X Y
    Wait,         // wait N (hundredths of a second)
    Time,         // time HH:MM:SS
    Snap,         // snap NAME
    Signal,       // signal TERM|HUP|INT: the process sends itself that signal
    Polls,        // polls N: the key or text of the next line goes in at the program's N-th poll from here
    Wheel,        // wheel up|down|left|right [N]: N notches of the mouse wheel (default 1)
};

struct Command {
    Op op = Op::Key;
    int line = 0;           // 1-based line in the script file
    uint8_t scan = 0;       // Key
    uint8_t shift = 0;      // Key: ShiftBits
    int button = 0;         // Press, Release, Click, DoubleClick: mouse::Buttons value
    int x = 0, y = 0;       // Move, Click, DoubleClick: screen pixels; Nudge: mickeys; Wheel: notches
                            // (x to the right, y up)
    int hundredths = 0;     // Wait
    int hour = 0, minute = 0, second = 0;  // Time
    int signal = 0;         // Signal: the signal's number
    int polls = 0;          // Polls
    std::string text;       // Type: the UTF-8 text; Snap: the snapshot name
};

enum class LineResult { Command, Blank, Error };

// Parses one line (without its newline). Blank lines and comments give Blank; Error fills `message`
// with a short description of the fault (without file and line).
LineResult parseLine(std::string_view line, Command& command, std::string& message);

// Reads and parses a whole script. On failure returns false with `error` as "SCRIPT:LINE: message"
// (LINE 0 when the file cannot be read). A `polls` line must be followed by a `key` or `type` line.
bool load(const char* path, std::vector<Command>& commands, std::string& error);

// Largest motion of one nudge, in mickeys each way.
constexpr int MaxNudgeMickeys = 4096;

// Longest wait a script may ask for: one day in hundredths.
constexpr int MaxWaitHundredths = 24 * 60 * 60 * 100;

// Most polls a `polls` line may count.
constexpr int MaxPolls = 1000000;

}  // namespace kob::script
