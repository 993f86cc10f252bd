// The SDL2 window: the composed 640 x 400 screen integer-scaled and letterboxed, host keys and the mouse
// (its wheel too) mapped to the PC-9801 keyboard and pointer, ALT+RETURN between a window and the full
// screen, frames presented only on change and at most once a refresh, and an idle wait that sleeps until
// input or the next wake deadline.
//
// Environment: KOB_SCALE=N  initial window size N times 640 x 400 (1..8; without it the largest that fits
//                the display with room for a title bar);
//              KOB_ASPECT=4:3  show the screen at the 4:3 shape of the PC-98's monitor (pixels 1.2 times taller);
//              KOB_TRACE_PRESENT=1  one line on stderr per presented frame, "present US input US"
//                (wall-clock microseconds of the present and of the first input event it shows, 0 when none).
#pragma once
#include <cstdint>
#include <string>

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

enum class Aspect { Square, FourThree };

struct Options {
    int scale = 0;  // 0: the largest that fits the display
    Aspect aspect = Aspect::Square;
    bool tracePresent = false;
};
Options optionsFromEnvironment();

// Room a window manager's title bar and frame take above and below the drawable area of a window.
constexpr int TitleBarRoom = 48;
// The largest whole scale (1..8) at which a window of the screen, with TitleBarRoom above it, fits a usable
// display area of this size; 1 when even that does not fit. A display exactly 640 x N wide takes N: the
// side borders of a frame are a few pixels at most.
int fittingScale(int usableWidth, int usableHeight, Aspect aspect);

// Where the screen lands in a drawable area of the given size: the largest whole multiple that fits,
// centred; a fraction only when even one times does not fit.
struct Placement {
    int x, y, width, height;
};
Placement placeScreen(int areaWidth, int areaHeight, Aspect aspect);
// A drawable-area point to a screen pixel, clamped to 0..639, 0..399 (the letterbox bars map to the edge).
void areaToScreen(const Placement& placement, int areaX, int areaY, int& screenX, int& screenY);
// The drawable-area point at the centre of a screen pixel (the way back, for moving the host cursor).
void screenToArea(const Placement& placement, int screenX, int screenY, int& areaX, int& areaY);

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

// The window and the way to it (the X server's scaling, the window's surface, or a renderer and a
// streaming texture), also used by the present benchmark.
struct Presenter;
Presenter* openPresenter(const Options& options, std::string& error);  // SDL video must be initialised
// Composes what changed, sends those rectangles to the window and presents them; `whole` sends everything
// (the window was exposed or resized). False when nothing had changed and nothing was presented.
bool presentFrame(Presenter* presenter, bool whole);
// After a presented frame: whether the X library may hold events it read meanwhile, or requests are still
// unsent (always after SDL's update and the renderer's; after a frame sent directly or scaled by the X server
// only when events came).
bool presentLeftEvents(const Presenter* presenter);
void closePresenter(Presenter* presenter);
// SDL's name of the renderer in use, or at the window's present size "x11 render" (the X server scales)
// or "window surface".
const char* rendererName(Presenter* presenter);
void drawableSize(Presenter* presenter, int& width, int& height);  // pixels of the window's drawable area
// The window's framebuffer as presented on the surface path (for tests); null on the renderer path and
// where the X server scales (the window has no framebuffer in the program then: read the window back).
const uint32_t* windowPixels(Presenter* presenter, int& width, int& height, int& pitchPixels);

}  // namespace sdl

}  // namespace kob
