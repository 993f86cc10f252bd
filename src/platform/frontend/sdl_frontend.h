// The SDL2 front end: host keys and the mouse (its wheel too) mapped to the PC-9801 keyboard and pointer,
// ALT+RETURN between a window and the full screen, frames presented (platform/frontend/sdl_presenter.h)
// only on change and at most once a refresh, and an idle wait that sleeps until input or the next wake
// deadline.
//
// Environment: KOB_SCALE=N  initial window size N times 640 x 400 (1..8; without it the largest that fits
//                the display with room for a title bar);
//              KOB_ASPECT=4:3  show the screen at the 4:3 shape of the PC-98's monitor (pixels 1.2 times taller);
//              KOB_TRACE_PRESENT=1  one line on stderr per presented frame, "present US input US"
//                (wall-clock microseconds of the present and of the first input event it shows, 0 when none).
#pragma once
#include "platform/frontend/sdl_presenter.h"

namespace kob {

// The program's start-up: it ends the process with exit(code); a return counts as its exit code.
using ProgramMain = int (*)(int argc, char** argv);

// Opens the window and runs `program` with it as the front end. Without a display prints one line on
// stderr saying how to run it and returns 88 (the start-up failure code). Returns the program's return
// value when it returns.
int runSdl(ProgramMain program, int argc, char** argv);

namespace sdl {

constexpr int NoDisplayExitCode = 88;

// Called when the user closes the window; by default the process ends with exit code 0.
void setQuitHandler(void (*handler)());

// Pointer speed. At the mouse driver's default mickey ratio the pointer is where the host cursor is. At
// any other ratio the host cursor's motion counts as mickeys (one per screen pixel it crosses), the
// driver scales them, and the host cursor is put back onto the pointer after each motion.
class PointerSpeed {
public:
    // A motion of the host cursor to drawable-area point (areaX, areaY); returns the mickeys it is worth
    // (fractions are kept for the next motion). The first motion after reset() is worth none.
    void motion(const Placement& placement, int areaX, int areaY, int& mickeysX, int& mickeysY);
    void reset() { known_ = false; }
    bool known() const { return known_; }

private:
    bool known_ = false;
    int lastX_ = 0, lastY_ = 0;
    long long restX_ = 0, restY_ = 0;  // in screen pixels times the placement's size
};

}  // namespace sdl

}  // namespace kob
