// The directory viewer's entry points for start-up.
#pragma once

namespace kob::viewer {

// Plugs "fw" into the applications table, the marked list into the core and the file-list hooks into the
// desktop window.
void installViewer();
// Makes the viewer's drive and directory prompt the one the file layer asks with when the current directory
// is lost: the shell's own start does it before kob.dat is read; a test's viewer goes without.
void installFileLayerHooks();

}  // namespace kob::viewer
