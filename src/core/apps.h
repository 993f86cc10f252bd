// The applications table: keyword, window type, desktop-record length and the two operations of every
// built-in application; restoring the desktop from kob.dat (or opening the default windows) through it,
// and running an application or the "close" command by name.
//
// Each application plugs in at start-up through the desktop services (services.h), which register its
// operations here. Until then its open operation is null and opening it fails (-1), so the table stays
// complete at all times.
#pragma once
#include <cstddef>
#include <cstdint>

#include "window/window.h"

namespace kob::core {

constexpr size_t KeywordBytes = 33;
constexpr int ApplicationCount = 7;
constexpr size_t MaxRecordBytes = 248;

// (record or null, argument count, argument vector) -> 0 when a window was made. With a record: restore
// that window (the record holds at least the application's record length). Without: a new window, using
// the arguments when there are any (argument 0 is the keyword itself).
using OpenOperation = int (*)(uint8_t* record, int argc, char** argv);
// (window, record, direction): RecordSave (64) stores the window into the record, anything else loads it.
using RecordOperation = void (*)(win::Window* window, uint8_t* record, int direction);

struct Application {
    win::WindowType type = win::WindowType::None;
    uint16_t recordLength = 0;       // 0: no desktop record
    RecordOperation record = nullptr;
    OpenOperation open = nullptr;
    uint8_t* recordBuffer = nullptr; // recordLength bytes, used while the desktop file is written
    char keyword[KeywordBytes] = {};
};

// Keywords, types, record lengths and record buffers, in table order: "fw", "memory", "dclock", "wmap",
// "cmd", "color", "mouseset". Operations already registered are kept. The memory and clock entries start
// with the common-part record operation, the settings with one that does nothing.
void fillApplicationTable();
// Sets the open operation, and the record operation when one is given. 0, or -1 for an unknown keyword.
int registerApplication(const char* keyword, OpenOperation open, RecordOperation record);
// Every operation back to its default (tests).
void resetApplicationTable();

const Application* applicationTable();  // ApplicationCount entries
const Application* applicationByType(win::WindowType type);
const Application* applicationByKeyword(const char* keyword);  // exact case
// Calls the application's open operation; -1 when it has none.
int openApplication(const Application* app, uint8_t* record, int argc, char** argv);

// Restores the windows recorded in the desktop file (or, without one, opens a memory window, a clock and a
// viewer), then opens a viewer when none exists. The records buffer is released afterwards. Returns the
// number of top-level windows above the fixed ones.
int restoreApplications();
// restoreApplications, and the end of the shell (111, "Cannot open Applications.", desktop file saved)
// when no application window exists afterwards. Start-up step "open the applications".
void openApplications();

// The modes of a command's argument vector (the command word is entry 2 through the interpreter).
enum RunMode : int { RunThroughInterpreter = 1, RunReplacing = 2, RunChild = 3 };
// 0 when the table took the command (an application's keyword, the keyword + ".bat" in any case, or
// "close"), -1 when not. The vector ends with a null or an empty entry.
int runApplication(char** argv, int mode);

// Empties the program-wide list of marked files through the viewer's services (nothing without them).
void emptyMarkedList();

}  // namespace kob::core
