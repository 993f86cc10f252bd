// Whether the window's display draws with a graphics processor, found without creating a renderer
// (creating an OpenGL one to look at it loads the whole OpenGL stack, which stays in memory).
#pragma once
#include <SDL.h>

namespace kob::sdl {

// True when a render node of a graphics processor can be opened and the display uses it: a Wayland
// session, or an X server offering direct rendering (DRI3 or DRI2; Xvfb and plain VNC servers do not).
bool displayHasGpu(SDL_Window* window);

}  // namespace kob::sdl
