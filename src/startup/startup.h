// Start-up: the one place that names every layer and application and brings them up in order.
#pragma once

namespace kob::startup {

// The shell's start-up; never returns (it ends through core::endShell).
int shellMain(int argc, char** argv);

}  // namespace kob::startup
