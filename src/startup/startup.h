// Start-up: the one place that names every layer and application and brings them up in order.
#pragma once

namespace kob::startup {

// The palette the start sets once the pictures are loaded.
enum class StartPalette { Unchanged, Default, FromDesktop };

// What a start of the desktop brings up beyond what every start makes (the machine's pointer and keys reset,
// the window system, the hidden message window, the fixed window count, the colour roles and the desktop's
// colour). The program runs every step; a test fixture names the ones its layer needs. The steps always
// run in the program's order.
struct StartOptions {
    bool windowManager = false;  // the window manager's services and critical-error box; else plain frames
    bool shellHooks = false;     // the desktop's handler and writer, the drive prompt, the quit dialog
    bool session = false;        // session buffers, kob.dat, kob.cfg, start directory, pointer settings
    const char* pictureDirectory = nullptr;  // icons and pointers loaded from there (and the normal pointer); none when null
    StartPalette palette = StartPalette::Unchanged;
    bool applications = false;   // the applications' desktop services installed, their windows opened
    bool show = false;           // the first full repaint and the visible pointer
};

// Brings the desktop up to where the tasks would start. Returns null, or the message the shell ends with
// when a step failed ("" for a failure without a message); what stands by then stays up.
const char* startDesktop(const StartOptions& options);

// The shell's start-up; never returns (it ends through core::endShell).
int shellMain(int argc, char** argv);

}  // namespace kob::startup
