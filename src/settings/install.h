// The settings' one entry point for start-up.
#pragma once

namespace kob::settings {

// Plugs "color" and "mouseset" into the applications table.
void installSettings();

}  // namespace kob::settings
