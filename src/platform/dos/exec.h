// Program execution: a child with a PATH search and a wait, a program in place of the shell, and the
// command interpreter of mode 1 (COMSPEC when set, else /bin/sh; "/C" becomes its -c).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"

namespace kob::dos {

enum class RunMode {
    Interpreter = 1,  // through the command interpreter: [shell, "/C", words...]
    Replace = 2,      // the program directly, in place of the shell
    Child = 3,        // the program directly as a child, the shell waiting
};

// What a word of a command vector is. Only command text is ever read by the interpreter as such; a name
// like $(X).TXT, X&&Y.BAT or -RF.TXT that the shell put in is never run as a command nor read as a switch.
enum class ArgumentKind {
    Word,         // command text (typed, from kob.cfg, a variable's value)
    Name,         // a file name the shell put in (the marked files, a file opened through an association)
    ProgramFile,  // the command word: an opened ".com" or ".exe" entry, run as itself
    BatchFile,    // the command word: an opened ".bat" entry, the interpreter's script file
};

// One word of a command vector, Shift-JIS.
struct Argument {
    std::string text;
    ArgumentKind kind = ArgumentKind::Word;
};

// The host argument vector (UTF-8) for a DOS one. Words that name an existing entry through DOS rules
// (a marked file "A:\WORK\README.TXT", "readme.txt" in the current directory) become host paths, so a
// host program finds them; other words are converted as they are. Names always become paths, never
// switches, and the interpreter gets them quoted. Mode 1 becomes [COMSPEC or /bin/sh, "-c", one command
// line], except for an opened entry as the command word: a batch file becomes [COMSPEC or /bin/sh, its
// path, ...] and a program [its path, ...], the words after it arguments of their own; one that names
// no existing file gives an empty vector (nothing to run).
// A program on a volume drive gives an empty vector here (prepareHostRun copies it out).
std::vector<std::string> hostCommand(RunMode mode, const std::vector<Argument>& args);

// A program's run on the host: its vector and where it runs. A program file on a volume drive (an image or
// an archive) is no host file: that file alone is copied into a directory made for the run (under $TMPDIR or
// /tmp, mode 0700, owned by the user, reached only through directories no one else may change), and it runs
// from there. The working directory is the host directory behind the DOS current directory; on a volume drive,
// which has none, the run's own directory.
struct HostRun {
    std::vector<std::string> argv;  // UTF-8; empty: nothing to run
    std::string directory;          // the working directory; empty: the shell's own
    std::string privateDirectory;   // made for this run; empty when none was needed
    std::string programCopy;        // the program's copy in it; empty for a program on the host
};
// hostCommand with the copy made where the program is on a volume drive; a copy that cannot be made gives
// an empty vector. endHostRun must follow, whether the program ran or not.
HostRun prepareHostRun(RunMode mode, const std::vector<Argument>& args);
// After the program, or when it could not be started: the copy removed, and the run's directory with it
// unless the program left files of its own there. Also done for any run still prepared when the process exits.
void endHostRun(HostRun* run);

// Quotes a word for a POSIX shell: 'it'\''s'.
std::string shellQuote(std::string_view word);

// Starts argv[0] (searched along PATH) in the host directory behind the DOS current directory and waits.
// The program's exit code or 128 + the signal that ended it; a failure (FileNotFound, AccessDenied) when
// it could not be started.
Result<int> runChild(const std::vector<std::string>& hostArgv);
// The same for a prepared run, in its working directory.
Result<int> runChild(const HostRun& run);

// Replaces the process by the program (PATH search), in the same directory a child would get. Returns
// only when the program could not be started, with why. First leaves the file named by KOB_EXEC_MARK (set
// by the launcher), so the launcher knows the exit code that follows is the program's.
Status execInPlace(const std::vector<std::string>& hostArgv);

}  // namespace kob::dos
