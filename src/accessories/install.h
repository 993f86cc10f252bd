// The desk accessories' one entry point for start-up.
#pragma once

namespace kob::acc {

// Plugs "memory" and "dclock" into the applications table.
void installAccessories();

}  // namespace kob::acc
