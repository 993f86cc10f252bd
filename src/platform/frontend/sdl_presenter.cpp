// The SDL window's picture: the window opened, the screen placed in it, and each frame's changed rectangles
// sent by one of three ways (the X server scales, the window's surface, or a renderer's texture).
#include "platform/frontend/sdl_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/machine/compose.h"
#include "platform/frontend/sdl_gpu.h"
#include "platform/frontend/sdl_xrender.h"

namespace kob::sdl {

namespace {

constexpr int DisplayWidth = screen::Width;
constexpr int FourThreeHeight = screen::Width * 3 / 4;  // 480
constexpr int MaxScale = 8;
// Frames changing at most this many window pixels are sent in the X requests themselves, with no wait for
// the server; bigger ones through SDL's shared memory, which waits for it.
constexpr int LargestDirectPutPixels = 65536;

int displayHeight(Aspect aspect) { return aspect == Aspect::FourThree ? FourThreeHeight : screen::Height; }

}  // namespace

// Three ways to the screen. With a graphics processor, or when SDL_RENDER_DRIVER names a renderer, a
// streaming texture takes the changed rectangles and the renderer scales and presents it. Without one no
// renderer (and no OpenGL) is ever loaded: an X server with RENDER scales the picture itself whenever the
// placement is a whole scale; otherwise the scaled picture is written straight into the window's surface
// and only the changed rectangles are sent to the display. The choice between the last two is made again
// every frame, as the window is resized.
enum class Way { None, Surface, Server };

struct Presenter {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // none on the surface path
    SDL_Texture* texture = nullptr;
    screen::Composer* composer = nullptr;
    Aspect aspect = Aspect::Square;
    // The surface path: the surface last drawn on, where the picture lands on it, and for every screen
    // column and row the first surface column and row it covers (one more entry: the end).
    SDL_Surface* surface = nullptr;
    SDL_Surface* picture = nullptr;  // the composer's picture in colour, for SDL's conversion to an unusual depth
    DirectPut* direct = nullptr;     // small frames straight to the X server; null elsewhere
    ServerScale* server = nullptr;   // the X server scales; null where it cannot
    Way way = Way::None;             // of the last frame
    int serverWidth = 0, serverHeight = 0;  // the drawable area of the last frame the server scaled
    bool leftEvents = true;          // see presentLeftEvents
    int areaWidth = 0, areaHeight = 0;
    Placement placement{};
    std::vector<int> columnStart = std::vector<int>(screen::Width + 1);
    std::vector<int> rowStart = std::vector<int>(screen::Height + 1);
    SDL_Rect dirty[screen::MaxChangedRects];
    screen::Changes changes{};
    bool fullScreen = false;
    // Full screen made here, without a window manager to ask: the window moved over the whole display,
    // and where it was before.
    bool ownFullScreen = false;
    SDL_Rect windowed{};
};

Options optionsFromEnvironment() {
    Options options;
    if (const char* scale = std::getenv("KOB_SCALE")) {
        int n = std::atoi(scale);
        if (n >= 1 && n <= MaxScale) options.scale = n;
    }
    if (const char* aspect = std::getenv("KOB_ASPECT"))
        if (std::strcmp(aspect, "4:3") == 0) options.aspect = Aspect::FourThree;
    if (const char* trace = std::getenv("KOB_TRACE_PRESENT")) options.tracePresent = trace[0] == '1';
    return options;
}

int fittingScale(int usableWidth, int usableHeight, Aspect aspect) {
    const int byWidth = usableWidth / DisplayWidth;
    const int byHeight = (usableHeight - TitleBarRoom) / displayHeight(aspect);
    return std::clamp(std::min(byWidth, byHeight), 1, MaxScale);
}

Placement placeScreen(int areaWidth, int areaHeight, Aspect aspect) {
    int w = DisplayWidth, h = displayHeight(aspect);
    areaWidth = std::max(areaWidth, 1);
    areaHeight = std::max(areaHeight, 1);
    int scale = std::min(areaWidth / w, areaHeight / h);
    Placement p{};
    if (scale >= 1) {
        p.width = w * scale;
        p.height = h * scale;
    } else {
        double f = std::min(static_cast<double>(areaWidth) / w, static_cast<double>(areaHeight) / h);
        p.width = std::max(1, static_cast<int>(std::floor(w * f)));
        p.height = std::max(1, static_cast<int>(std::floor(h * f)));
    }
    p.x = (areaWidth - p.width) / 2;
    p.y = (areaHeight - p.height) / 2;
    return p;
}

void areaToScreen(const Placement& placement, int areaX, int areaY, int& screenX, int& screenY) {
    long long dx = static_cast<long long>(areaX - placement.x) * screen::Width;
    long long dy = static_cast<long long>(areaY - placement.y) * screen::Height;
    // Floor division so a point left of or above the picture clamps to 0 rather than rounding towards it.
    long long sx = dx >= 0 ? dx / placement.width : -((-dx + placement.width - 1) / placement.width);
    long long sy = dy >= 0 ? dy / placement.height : -((-dy + placement.height - 1) / placement.height);
    screenX = static_cast<int>(std::clamp<long long>(sx, 0, screen::Width - 1));
    screenY = static_cast<int>(std::clamp<long long>(sy, 0, screen::Height - 1));
}

void screenToArea(const Placement& placement, int screenX, int screenY, int& areaX, int& areaY) {
    areaX = placement.x + static_cast<int>((2LL * screenX + 1) * placement.width / (2LL * screen::Width));
    areaY = placement.y + static_cast<int>((2LL * screenY + 1) * placement.height / (2LL * screen::Height));
}

namespace {

bool sameFormatAsComposer(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF;
}

// The surface size changed (or the surface is new): place the picture and map screen pixels to it.
void placeOnSurface(Presenter* p, SDL_Surface* s) {
    p->surface = s;
    p->areaWidth = s->w;
    p->areaHeight = s->h;
    p->placement = placeScreen(s->w, s->h, p->aspect);
    const Placement& pl = p->placement;
    for (int x = 0; x <= screen::Width; ++x)
        p->columnStart[static_cast<size_t>(x)] = pl.x + static_cast<int>(static_cast<long long>(x) * pl.width / screen::Width);
    for (int y = 0; y <= screen::Height; ++y)
        p->rowStart[static_cast<size_t>(y)] = pl.y + static_cast<int>(static_cast<long long>(y) * pl.height / screen::Height);
}

// Scales one screen rectangle into the surface by nearest pixel; returns the surface rectangle written.
// Each screen pixel covers the same surface pixels whichever rectangle it is drawn in, so pieces drawn
// frame by frame add up to exactly the whole picture.
SDL_Rect scaleInto(const Presenter* p, SDL_Surface* s, const Rect& r) {
    const uint8_t* pixels = screen::pixels(p->composer);
    const uint32_t* colours = screen::colours(p->composer);
    const int* cols = p->columnStart.data();
    const int* rows = p->rowStart.data();
    const int left = cols[r.left], right = cols[r.right + 1], top = rows[r.top], bottom = rows[r.bottom + 1];
    auto* base = static_cast<uint8_t*>(s->pixels);
    for (int y = r.top; y <= r.bottom; ++y) {
        const int first = rows[y], end = rows[y + 1];
        if (first == end) continue;
        auto* line = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(first) * s->pitch);
        const uint8_t* from = pixels + y * screen::Width;
        for (int x = r.left; x <= r.right; ++x) {
            const uint32_t colour = colours[from[x]];
            for (int to = cols[x]; to < cols[x + 1]; ++to) line[to] = colour;
        }
        for (int copy = first + 1; copy < end; ++copy)
            std::memcpy(base + static_cast<ptrdiff_t>(copy) * s->pitch + static_cast<ptrdiff_t>(left) * 4, line + left,
                        static_cast<size_t>(right - left) * 4);
    }
    return SDL_Rect{left, top, right - left, bottom - top};
}

// Blackens the bars around the picture; the picture itself is written whole after it (a window
// surface is megabytes: clearing it all first would write it twice).
void clearAround(SDL_Surface* s, const Placement& pl) {
    const int right = pl.x + pl.width, bottom = pl.y + pl.height;
    const SDL_Rect bars[] = {{0, 0, s->w, pl.y},
                             {0, bottom, s->w, s->h - bottom},
                             {0, pl.y, pl.x, pl.height},
                             {right, pl.y, s->w - right, pl.height}};
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(s, &bar, 0);
}

// The picture in 0x00RRGGBB for SDL to convert, made the first time a display needs it (a megabyte that
// the usual display never uses).
bool openPicture(Presenter* p) {
    if (!p->picture)
        p->picture = SDL_CreateRGBSurfaceWithFormat(0, screen::Width, screen::Height, 32, SDL_PIXELFORMAT_RGB888);
    return p->picture != nullptr;
}

void presentOnSurface(Presenter* p, bool whole) {
    SDL_Surface* s = SDL_GetWindowSurface(p->window);
    if (!s) return;
    if (s != p->surface || s->w != p->areaWidth || s->h != p->areaHeight) {
        placeOnSurface(p, s);
        whole = true;
    }
    const screen::Changes& ch = p->changes;
    if (!sameFormatAsComposer(s)) {
        // An unusual display depth: SDL converts, a whole frame at a time.
        if (!openPicture(p)) return;
        const uint8_t* pixels = screen::pixels(p->composer);
        const uint32_t* colours = screen::colours(p->composer);
        for (int y = 0; y < screen::Height; ++y)
            screen::toColours(pixels + y * screen::Width, colours,
                              reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p->picture->pixels) +
                                                          static_cast<ptrdiff_t>(y) * p->picture->pitch),
                              screen::Width);
        SDL_Rect dst{p->placement.x, p->placement.y, p->placement.width, p->placement.height};
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        SDL_BlitScaled(p->picture, nullptr, s, &dst);
        SDL_UpdateWindowSurface(p->window);
        return;
    }
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    if (whole || ch.whole) {
        clearAround(s, p->placement);
        scaleInto(p, s, Rect{0, 0, screen::Width - 1, screen::Height - 1});
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(p->window);
        return;
    }
    int count = 0;
    long long pixels = 0;
    for (int i = 0; i < ch.count; ++i) {
        SDL_Rect d = scaleInto(p, s, ch.rects[i]);
        if (d.w > 0 && d.h > 0) {
            p->dirty[count++] = d;
            pixels += static_cast<long long>(d.w) * d.h;
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (count == 0) return;
    bool eventsRead = true;
    if (pixels <= LargestDirectPutPixels && directPut(p->direct, s, p->dirty, count, eventsRead)) {
        p->leftEvents = eventsRead;
        return;
    }
    SDL_UpdateWindowSurfaceRects(p->window, p->dirty, count);
}

// The kept colour indexes of one screen rectangle, converted straight into the streaming texture.
void uploadToTexture(const Presenter* p, const Rect& r) {
    SDL_Rect area{r.left, r.top, r.width(), r.height()};
    void* to = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p->texture, &area, &to, &pitch) != 0) return;
    const uint8_t* pixels = screen::pixels(p->composer);
    const uint32_t* colours = screen::colours(p->composer);
    for (int y = 0; y < area.h; ++y)
        screen::toColours(pixels + (r.top + y) * screen::Width + r.left, colours,
                          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to) + static_cast<ptrdiff_t>(y) * pitch), area.w);
    SDL_UnlockTexture(p->texture);
}

void presentWithRenderer(Presenter* p, bool whole) {
    const screen::Changes& ch = p->changes;
    if (whole || ch.whole) {
        uploadToTexture(p, Rect{0, 0, screen::Width - 1, screen::Height - 1});
    } else {
        if (ch.count == 0) return;
        for (int i = 0; i < ch.count; ++i) uploadToTexture(p, ch.rects[i]);
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(p->renderer, &w, &h);
    Placement place = placeScreen(w, h, p->aspect);
    SDL_Rect dst{place.x, place.y, place.width, place.height};
    SDL_SetRenderDrawColor(p->renderer, 0, 0, 0, 255);
    SDL_RenderClear(p->renderer);
    SDL_RenderCopy(p->renderer, p->texture, nullptr, &dst);
    SDL_RenderPresent(p->renderer);
}

}  // namespace

Presenter* openPresenter(const Options& options, std::string& error) {
    auto* p = new Presenter;
    p->aspect = options.aspect;
    int scale = 2;
    SDL_Rect usable{};
    if (options.scale > 0)
        scale = std::clamp(options.scale, 1, MaxScale);
    else if (SDL_GetDisplayUsableBounds(0, &usable) == 0)  // the display a centred window opens on
        scale = fittingScale(usable.w, usable.h, options.aspect);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    p->window = SDL_CreateWindow("Kob", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, DisplayWidth * scale,
                                 displayHeight(options.aspect) * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    bool ready = false;
    if (p->window) {
        SDL_SetWindowMinimumSize(p->window, DisplayWidth / 2, displayHeight(options.aspect) / 2);
        if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) || displayHasGpu(p->window)) {
            // No vsync: presenting must never block a poll; pacing is done by the front end.
            p->renderer = SDL_CreateRenderer(p->window, -1, 0);
            if (p->renderer)
                p->texture = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                               screen::Width, screen::Height);
            ready = p->texture != nullptr;
        } else {
            // The window's own framebuffer (shared memory with the X server when it can be). Without the
            // hint SDL would open a hidden OpenGL window to decide whether to draw it through a texture.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            // The surface is made only when a frame needs it: the server's scaling needs none.
            p->server = openServerScale(p->window);
            ready = p->server || SDL_GetWindowSurface(p->window) != nullptr;
            if (ready) p->direct = openDirectPut(p->window);
        }
    }
    if (ready) p->composer = screen::openComposer();
    if (p->composer && !p->renderer && !p->server) {
        // A display whose pixels SDL has to convert gets its picture before the first frame.
        SDL_Surface* s = SDL_GetWindowSurface(p->window);
        if (s && !sameFormatAsComposer(s)) openPicture(p);
    }
    if (!p->composer) {
        error = SDL_GetError();
        closePresenter(p);
        return nullptr;
    }
    return p;
}

namespace {

// Whether the X server scales a frame at the window's present size; that size and the placement in it.
bool serverScales(const Presenter* p, int& width, int& height, Placement& place) {
    if (!p || p->renderer || !p->server) return false;
    SDL_GetWindowSizeInPixels(p->window, &width, &height);
    place = placeScreen(width, height, p->aspect);
    return serverCanScale(place);
}

bool serverScalesNow(const Presenter* p) {
    int w = 1, h = 1;
    Placement place{};
    return serverScales(p, w, h, place);
}

}  // namespace

bool presentFrame(Presenter* p, bool whole) {
    screen::update(p->composer, p->changes);
    if (!whole && !p->changes.whole && p->changes.count == 0) return false;
    p->leftEvents = true;
    if (p->renderer) {
        presentWithRenderer(p, whole);
        return true;
    }
    int w = 1, h = 1;
    Placement place{};
    if (serverScales(p, w, h, place)) {
        // A new size or a way back from the surface needs the bars and the whole picture.
        const bool same = p->way == Way::Server && w == p->serverWidth && h == p->serverHeight;
        bool eventsRead = true;
        const screen::Changes& ch = p->changes;
        serverPresent(p->server, p->composer, place, w, h, ch.rects, ch.count, whole || ch.whole || !same, eventsRead);
        p->leftEvents = eventsRead;
        p->way = Way::Server;
        p->serverWidth = w;
        p->serverHeight = h;
        return true;
    }
    // What the server drew last is not in the surface.
    presentOnSurface(p, whole || p->way == Way::Server);
    p->way = Way::Surface;
    return true;
}

bool presentLeftEvents(const Presenter* p) { return p->leftEvents; }

void drawableSize(Presenter* p, int& width, int& height) {
    width = height = 1;
    if (p->renderer)
        SDL_GetRendererOutputSize(p->renderer, &width, &height);
    else
        SDL_GetWindowSizeInPixels(p->window, &width, &height);  // the surface's size, without making one
}

const uint32_t* windowPixels(Presenter* p, int& width, int& height, int& pitchPixels) {
    SDL_Surface* s = p && !p->renderer && !serverScalesNow(p) ? SDL_GetWindowSurface(p->window) : nullptr;
    if (!s || s->format->BytesPerPixel != 4) return nullptr;
    width = s->w;
    height = s->h;
    pitchPixels = s->pitch / 4;
    return static_cast<const uint32_t*>(s->pixels);
}

const char* rendererName(Presenter* p) {
    if (p && !p->renderer && p->window) return serverScalesNow(p) ? "x11 render" : "window surface";
    SDL_RendererInfo info;
    return p && p->renderer && SDL_GetRendererInfo(p->renderer, &info) == 0 ? info.name : "none";
}

void closePresenter(Presenter* p) {
    if (!p) return;
    if (p->texture) SDL_DestroyTexture(p->texture);
    if (p->renderer) SDL_DestroyRenderer(p->renderer);
    if (p->picture) SDL_FreeSurface(p->picture);
    closeDirectPut(p->direct);
    closeServerScale(p->server);  // before the window its picture belongs to
    if (p->window) SDL_DestroyWindow(p->window);
    screen::closeComposer(p->composer);
    delete p;
}

SDL_Window* windowOf(const Presenter* p) { return p->window; }

Aspect aspectOf(const Presenter* p) { return p->aspect; }

// Without a window manager to ask, the window itself goes over the whole display without its frame, and
// back to where it was.
void toggleFullScreen(Presenter* p) {
    if (p->fullScreen) {
        if (p->ownFullScreen) {
            SDL_SetWindowSize(p->window, p->windowed.w, p->windowed.h);
            SDL_SetWindowPosition(p->window, p->windowed.x, p->windowed.y);
            SDL_SetWindowBordered(p->window, SDL_TRUE);
        } else {
            SDL_SetWindowFullscreen(p->window, 0);
        }
        p->fullScreen = p->ownFullScreen = false;
        return;
    }
    if (windowManagerFullScreen(p->window)) {
        p->fullScreen = SDL_SetWindowFullscreen(p->window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
        return;
    }
    SDL_Rect bounds{};
    const int display = SDL_GetWindowDisplayIndex(p->window);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
    SDL_GetWindowPosition(p->window, &p->windowed.x, &p->windowed.y);
    SDL_GetWindowSize(p->window, &p->windowed.w, &p->windowed.h);
    SDL_SetWindowBordered(p->window, SDL_FALSE);
    SDL_SetWindowPosition(p->window, bounds.x, bounds.y);
    SDL_SetWindowSize(p->window, bounds.w, bounds.h);
    p->fullScreen = p->ownFullScreen = true;
}

}  // namespace kob::sdl
