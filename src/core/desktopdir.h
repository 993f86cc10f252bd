// Where kob.dat lives: the directory KOBDAT names, else the user's state directory, and the one move of a
// kob.dat from the directory that held it before there was a state directory.
#pragma once
#include <string>

namespace kob::core {

// KOBDAT's directory ("/" added when missing) when it is set and not empty; else $XDG_STATE_HOME/kob/
// when XDG_STATE_HOME is an absolute path (a relative or empty one is ignored, as the XDG base directory
// rules say), else $HOME/.local/state/kob/ for an absolute HOME; without either, the program's directory.
std::string desktopDirectory();

// The directory kob.dat had without KOBDAT before: $XDG_DATA_HOME/kob/ (absolute only), else
// $HOME/.local/share/kob/; "" without an absolute HOME.
std::string formerDesktopDirectory();

enum class DesktopMove {
    Nothing,   // no kob.dat (or none that is a plain file) in the former directory
    Moved,     // it is in the new directory now, and gone from the former one
    KeptBoth,  // both directories hold one: the new one is used, the former one is left alone
    Failed,    // it could not be moved; it is still where it was, and nothing was left in the new directory
};

// Moves `from`kob.dat to `to`kob.dat (both directories ending in "/") when `to` holds no kob.dat. A rename
// where the two share a file system, else a copy forced to the disk and given its name without replacing
// anything; the former file is removed only once the new one is complete. Host calls go through the DOS
// layer's table, so a test can fill the disk.
DesktopMove moveDesktopFile(const std::string& from, const std::string& to);

// Once at start-up. With KOBDAT set: its kob.dat. Without: makes the state directory (mode 0700, missing
// parents too) and moves a kob.dat from the former directory into it. Gives the path of kob.dat for this
// run, which desktopFilePath() gives from then on: the former file's when it could not be moved (told on
// standard error), so a desktop is never left behind.
std::string settleDesktopFile();

// Forgets what settleDesktopFile decided (tests).
void resetDesktopDirectory();

}  // namespace kob::core
