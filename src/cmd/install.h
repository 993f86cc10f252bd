// The command window's one entry point for start-up.
#pragma once

namespace kob::cmd {

// Plugs "cmd" into the applications table.
void installCommandWindow();

}  // namespace kob::cmd
