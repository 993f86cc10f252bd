// What the front end asks of the display behind the window: whether it draws with a graphics processor,
// found without creating a renderer (creating an OpenGL one to look at it loads the whole OpenGL stack,
// which stays in memory), and the connection to sleep on.
#pragma once
#include <SDL.h>

namespace kob::sdl {

// True when a render node of a graphics processor can be opened and the display uses it: a Wayland
// session, or an X server offering direct rendering (DRI3 or DRI2; Xvfb and plain VNC servers do not).
bool displayHasGpu(SDL_Window* window);

// The file descriptor of the window's X server connection, or -1 on another kind of display. Readable when
// the server has sent something SDL has not read yet.
int displayConnection(SDL_Window* window);

}  // namespace kob::sdl
