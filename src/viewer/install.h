// The directory viewer's one entry point for start-up.
#pragma once

namespace kob::viewer {

// Plugs "fw" into the applications table, the marked list into the core and the file-list hooks into the
// desktop window.
void installViewer();
// Makes the drive and directory prompt the file layer's (the shell's start; a test's viewer goes without).
void installFileOperations();

}  // namespace kob::viewer
