// Programs on the PC-98 screen: a child on a pseudo-terminal whose output a libvterm screen draws on the
// text layer (80 x 24 above the function-key line) and whose input comes from the shell's keyboard.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kob::term {

constexpr int Columns = 80;
constexpr int Rows = 24;

// The TERM a program sees: xterm's eight colours, as the text layer has.
constexpr const char* TerminalName = "xterm";

// Starts the terminal: rows 1 to 24 of the text layer cleared, the cursor shown at the top left. Once per
// stretch of time the shell spends off the desktop; the screen keeps its contents until end().
void begin();
// Hides the cursor and frees the terminal; the text layer keeps what it shows.
void end();
bool active();

// Asked between two rounds of output while a program runs: true ends the program (the host window was closed).
using StopCheck = bool (*)();

enum RunResult : int {
    RunNotStarted = -1,  // no pseudo-terminal, no process, or the program could not be executed
    RunStopped = -2,     // the stop check asked for the end: the program was hung up and reaped
};

// Runs argv (UTF-8, argv[0] searched along PATH) as a child in the host directory `directory` on a new
// pseudo-terminal of Columns x Rows, TERM = TerminalName, and waits for it while its output goes to the
// screen and the shell's keys go to it. Gives the exit code, 128 + the signal that ended it, or a RunResult.
// Never yields to the shell's other tasks: the desktop stands still as it did while DOS ran a child.
int run(const std::vector<std::string>& argv, const std::string& directory, StopCheck stop);

// Writes Shift-JIS text on the terminal as a program would (escape sequences and control characters act).
void write(std::string_view sjisText);

// The pseudo-terminal's key bytes for one key word of the shell's keyboard (UTF-8 for the Shift-JIS bytes of
// typed Japanese text: a lead byte waits in `pendingLead` for its trail byte). Without a terminal: empty.
std::string keyBytes(int keyWord, unsigned char& pendingLead);

}  // namespace kob::term
