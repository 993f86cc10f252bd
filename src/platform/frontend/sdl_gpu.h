// What the front end asks of the display behind the window: whether it draws with a graphics processor,
// found without creating a renderer (creating an OpenGL one to look at it loads the whole OpenGL stack,
// which stays in memory), whether a window manager makes it full screen, the connection to sleep on, and a
// way to send small updates without a round trip.
#pragma once
#include <SDL.h>

namespace kob::sdl {

// True when a render node of a graphics processor can be opened and the display uses it: a Wayland
// session, or an X server offering direct rendering (DRI3 or DRI2; Xvfb and plain VNC servers do not).
bool displayHasGpu(SDL_Window* window);

// Whether a window manager is there to make the window full screen when SDL asks it: on X the root window
// names _NET_WM_STATE_FULLSCREEN among what its manager supports; true on other displays.
bool windowManagerFullScreen(SDL_Window* window);

// The file descriptor of the window's X server connection, or -1 on another kind of display. Readable when
// the server has sent something SDL has not read yet.
int displayConnection(SDL_Window* window);

// Sends rectangles of the window's framebuffer to the X server in the requests themselves, so nothing
// waits for the server (SDL's update waits for it every time, since its shared memory could be written
// again at once). Only for a framebuffer of 32-bit 0x00RRGGBB pixels on a window of the same visual.
struct DirectPut;
DirectPut* openDirectPut(SDL_Window* window);  // null when the display is not X or the formats differ
// False when it cannot (the caller then lets SDL update the window). `eventsRead`: the X library read events
// from the connection meanwhile, which only a look at the display takes.
bool directPut(DirectPut* put, const SDL_Surface* surface, const SDL_Rect* rects, int count, bool& eventsRead);
void closeDirectPut(DirectPut* put);

}  // namespace kob::sdl
