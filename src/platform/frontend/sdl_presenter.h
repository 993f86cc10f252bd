// The SDL window's picture: the window opened at a size that fits the display, the composed 640 x 400
// screen placed in it (integer-scaled and letterboxed), frames presented as the changed rectangles only,
// and the switch between the window and the full screen.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

namespace kob::sdl {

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

SDL_Window* windowOf(const Presenter* presenter);
Aspect aspectOf(const Presenter* presenter);
// Between the window and the full screen. The picture is placed in whatever size the window gets, as
// after a resize.
void toggleFullScreen(Presenter* presenter);

}  // namespace kob::sdl
