// A check of the whole window tree for the tests (the monkey run calls it after every run): every window
// reached once from the screen record, rings closed both ways, parents and client records in place, unique
// ids, and a front window on the desktop.
#pragma once
#include <string>

namespace kob::win {

// The number of faults found (0 for a sound tree); each fault adds one line to `report`.
int checkTree(std::string& report);

}  // namespace kob::win
