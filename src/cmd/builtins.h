// The command window's own commands: "dir" with its listing lines, "cls", "cd" and a bare drive change;
// every other line goes to run command.
#pragma once
#include <cstddef>
#include <string>

#include "platform/dos/search.h"
#include "window/window.h"

namespace kob::cmd {

constexpr char NotFound[] = "Dir/file(s) not found.\n";
constexpr char CountFormat[] = "    %d file(s) exist.\n";
constexpr int ListingYields = 5;  // the processor goes to the other tasks this often per entry

// Executes the window's input line (the window empties the input afterwards).
void execute(win::Window* window);

// The listing line of one entry, newline included: name field (12), size or <DIR> or <LABEL> (10), date
// and time (19, or 20 for years after 1999).
std::string listingLine(const dos::FindData& entry);

// Lists the pattern (the window's directory when empty) into the window.
void list(win::Window* window, const char* pattern);

}  // namespace kob::cmd
