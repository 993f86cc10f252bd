// The picture's pixels as the X library describes an image, for the two ways that send them to an X server
// (kept apart from the other front-end headers: the X headers define names such as None and Window).
#pragma once
#include <SDL_syswm.h>

namespace kob::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
// An image of 32-bit 0x00RRGGBB pixels in the program's memory, for a window of `depth` (24 or 32) with the
// same masks; still to be completed by XInitImage.
XImage colourImage(char* pixels, int width, int height, int bytesPerLine, int depth);
#endif

}  // namespace kob::sdl
