// The desk accessories' one entry point for start-up.
#pragma once

namespace kob::acc {

// Plugs "memory", "dclock" and "wmap" into the applications table and installs the Task List and
// Window Map openers.
void installAccessories();

}  // namespace kob::acc
