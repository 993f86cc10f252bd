// Running a command line from the shell: prefixes, associations, %NAME% words and the marked files make an
// argument vector; the applications table takes built-in names; everything else leaves the desktop for a
// program on the terminal, as a child that comes back ("&") or in place of the shell. Also opening a file
// entry by its kind (association, program, colour file). Used by the viewer and the command window.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/apps.h"
#include "platform/dos/exec.h"

namespace kob::win {
struct Window;
}

namespace kob::core {

constexpr size_t CommandBytes = 256;  // the command buffer, terminating NUL included
constexpr int MaxArguments = 40;      // the vector grows while it holds at most this many (41 + the end)

// The program-wide list of marked files as the viewer keeps it, part of the desktop services (services.h).
// Without it there are no marked files.
struct MarkedFiles {
    int (*count)() = nullptr;
    const char* (*path)(int index) = nullptr;  // DOS form
    void (*unmarkViewers)() = nullptr;         // every viewer: unmark all, marked count and bytes to 0
};

// A command line turned into what run command executes: the shell's own name refused, the mode taken from
// the prefixes, the text split into the argument vector with its %NAME% words and marked files.
enum class PlanResult { Run, Refused, Empty, UndefinedVariable };
struct CommandPlan {
    PlanResult result = PlanResult::Empty;
    RunMode mode = RunThroughInterpreter;
    std::vector<dos::Argument> args;  // Shift-JIS; the shell's own file names are not Words
    std::string undefinedName;        // UndefinedVariable: the variable's name
};
CommandPlan planCommand(const char* text);
// The same for a file opened from a viewer (its full DOS path), whose name is never command text: no
// prefixes, no blanks splitting it, no "%" or "$" reading of it. With an association the template is
// planned as a command and the file joins the marked files; a ".bat", ".com" or ".exe" file is the command
// word itself (mode 1), the marked files its arguments. The shell's own name is refused as a command is.
CommandPlan planOpenedFile(const char* path);

// The template of the association for a command's first word: the first kob.cfg [L] pair whose key equals,
// in any letter case, the word's extension (with its dot), its base name or the whole word. Null when none.
const char* associationFor(const char* command);

// Run command: 0 when handled, run or refused. May end the shell (exit code 99 at the prompt, or "end" when
// the host window is closed while a program runs), or leave it for a program in its place.
int runCommand(const char* text);

// After a program, on its terminal: the "Hit any key" line and the wait for the answer. False for Q or the
// right button, which end the shell with exit code 99.
bool answerAfterProgram();

// Open entry for a file that is no directory, given its full DOS path: an association or a ".bat", ".com" or
// ".exe" name runs as run command runs (through planOpenedFile), a ".rgb" file goes to the colour file
// loader; anything else does nothing. 0 when something was done.
int openFileEntry(const char* path);

// The programs: mode 3 runs the prepared run on the terminal as a child and gives its exit code; modes 1
// and 2 go through the in-place runner. The caller ends the run afterwards. Tests install their own to see
// what would run.
using ProgramRunner = int (*)(RunMode mode, const dos::HostRun& run);
void setProgramRunner(ProgramRunner runner);  // null: the real one
int runProgram(RunMode mode, const dos::HostRun& run);

}  // namespace kob::core
