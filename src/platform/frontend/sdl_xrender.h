// The X server scales the picture: the 640 x 400 screen kept in a pixmap on the server and composited onto
// the window at a whole scale with RENDER, so the program keeps no window-sized framebuffer and sends
// only the changed screen pixels, never window pixels.
#pragma once
#include <SDL.h>

#include "base/rect.h"
#include "platform/frontend/sdl_presenter.h"
#include "platform/machine/compose.h"

namespace kob::sdl {

struct ServerScale;
// Null unless the window is on an X server with RENDER, its visual is true colour of 24 or 32 bits with the
// picture's 0x00RRGGBB masks, and every call needed is in the libX11 and libXrender that SDL has loaded.
ServerScale* openServerScale(SDL_Window* window);
// Whether the server shows the screen at this placement with exactly the pixels of nearest scaling: a whole
// scale on both axes, small enough for RENDER's fixed-point transform to land in every pixel's share.
bool serverCanScale(const Placement& placement);
// Sends the changed rectangles (screen pixels) and composites them scaled onto the window; `whole` sends
// the whole screen and blackens the bars around it in the area of areaWidth x areaHeight. Flushes and waits
// for nothing. `eventsRead`: the X library read events from the connection meanwhile.
void serverPresent(ServerScale* server, const screen::Composer* composer, const Placement& placement, int areaWidth,
                   int areaHeight, const Rect* rects, int count, bool whole, bool& eventsRead);
void closeServerScale(ServerScale* server);

}  // namespace kob::sdl
