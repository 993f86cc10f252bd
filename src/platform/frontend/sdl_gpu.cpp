// The display behind the window: a DRI render node and a display that renders directly; the X connection and
// direct image requests on it.
#include "platform/frontend/sdl_gpu.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/frontend/sdl_ximage.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace kob::sdl {

namespace {

constexpr int FirstRenderNode = 128;  // /dev/dri/renderD128 onwards
constexpr int RenderNodeCount = 64;

bool renderNodeUsable() {
    char path[32];
    for (int i = 0; i < RenderNodeCount; ++i) {
        std::snprintf(path, sizeof path, "/dev/dri/renderD%d", FirstRenderNode + i);
        if (access(path, R_OK | W_OK) == 0) return true;
    }
    return false;
}

// Asks the X server through the libX11 that SDL has already loaded (none is loaded for it here).
bool xServerRendersDirectly(void* display) {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return false;
    using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
    bool direct = false;
    if (query && display) {
        int opcode = 0, event = 0, error = 0;
        direct = query(display, "DRI3", &opcode, &event, &error) || query(display, "DRI2", &opcode, &event, &error);
    }
    dlclose(x11);
    return direct;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The atoms of _NET_SUPPORTED on the root window, through the libX11 that SDL has loaded.
bool rootSupports(Display* display, const char* wanted) {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return false;
    auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto getProperty = reinterpret_cast<int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                                unsigned long*, unsigned long*, unsigned char**)>(
        dlsym(x11, "XGetWindowProperty"));
    auto release = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
    bool found = false;
    if (internAtom && getProperty && release) {
        // Atoms that were never made are named by no window manager either.
        const Atom supported = internAtom(display, "_NET_SUPPORTED", True);
        const Atom atom = internAtom(display, wanted, True);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        constexpr long MostAtoms = 4096;
        if (supported != None && atom != None &&
            getProperty(display, DefaultRootWindow(display), supported, 0, MostAtoms, False, XA_ATOM, &type, &format,
                        &count, &after, &data) == Success &&
            data) {
            if (type == XA_ATOM && format == 32) {
                const auto* atoms = reinterpret_cast<const Atom*>(data);  // longs, as the X library gives them
                for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == atom;
            }
            release(data);
        }
    }
    dlclose(x11);
    return found;
}
#endif

}  // namespace

bool windowManagerFullScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return rootSupports(info.info.x11.display, "_NET_WM_STATE_FULLSCREEN");
#endif
    return true;
}

bool displayHasGpu(SDL_Window* window) {
    if (!renderNodeUsable()) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return false;
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
        case SDL_SYSWM_X11: return xServerRendersDirectly(info.info.x11.display);
#endif
        case SDL_SYSWM_WAYLAND: return true;
        default: return false;
    }
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The calls of the libX11 that SDL has loaded, looked up once.
struct DirectPut {
    void* x11 = nullptr;
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    int depth = 0;
    Status (*initImage)(XImage*) = nullptr;
    int (*putImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*eventsQueued)(Display*, int) = nullptr;
    int (*freeGc)(Display*, GC) = nullptr;
};

DirectPut* openDirectPut(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return nullptr;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return nullptr;
    auto* put = new DirectPut;
    put->x11 = x11;
    put->display = info.info.x11.display;
    put->window = info.info.x11.window;
    put->initImage = reinterpret_cast<decltype(put->initImage)>(dlsym(x11, "XInitImage"));
    put->putImage = reinterpret_cast<decltype(put->putImage)>(dlsym(x11, "XPutImage"));
    put->flush = reinterpret_cast<decltype(put->flush)>(dlsym(x11, "XFlush"));
    put->eventsQueued = reinterpret_cast<decltype(put->eventsQueued)>(dlsym(x11, "XEventsQueued"));
    put->freeGc = reinterpret_cast<decltype(put->freeGc)>(dlsym(x11, "XFreeGC"));
    auto attributesOf = reinterpret_cast<Status (*)(Display*, ::Window, XWindowAttributes*)>(dlsym(x11, "XGetWindowAttributes"));
    auto createGc = reinterpret_cast<GC (*)(Display*, Drawable, unsigned long, XGCValues*)>(dlsym(x11, "XCreateGC"));
    XWindowAttributes attributes{};
    // The pixels must mean the same to the server as to the framebuffer: a true-colour visual of 24 or 32
    // bits with red, green and blue in the framebuffer's places.
    const bool usable = put->initImage && put->putImage && put->flush && put->eventsQueued && put->freeGc &&
                        attributesOf && createGc &&
                        attributesOf(put->display, put->window, &attributes) && attributes.visual &&
                        (attributes.depth == 24 || attributes.depth == 32) && attributes.visual->red_mask == 0xFF0000 &&
                        attributes.visual->green_mask == 0x00FF00 && attributes.visual->blue_mask == 0x0000FF;
    if (usable) {
        put->depth = attributes.depth;
        put->gc = createGc(put->display, put->window, 0, nullptr);
    }
    if (!put->gc) {
        closeDirectPut(put);
        return nullptr;
    }
    return put;
}

XImage colourImage(char* pixels, int width, int height, int bytesPerLine, int depth) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = pixels;
    image.byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bytes_per_line = bytesPerLine;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0x00FF00;
    image.blue_mask = 0x0000FF;
    return image;
}

bool directPut(DirectPut* put, const SDL_Surface* s, const SDL_Rect* rects, int count, bool& eventsRead) {
    if (!put || !s || s->format->BytesPerPixel != 4 || s->format->Rmask != 0xFF0000 || s->format->Gmask != 0x00FF00 ||
        s->format->Bmask != 0x0000FF)
        return false;
    XImage image = colourImage(static_cast<char*>(s->pixels), s->w, s->h, s->pitch, put->depth);
    if (!put->initImage(&image)) return false;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        put->putImage(put->display, put->window, put->gc, &image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                      static_cast<unsigned>(r.h));
    }
    put->flush(put->display);
    // The X library reads the connection while a write waits for the server, into buffers a sleep on the
    // connection does not see. Its flush ends with a read that does not block, which takes them into the
    // queue: counting the queue is enough, a second read would find nothing more.
    eventsRead = put->eventsQueued(put->display, QueuedAlready) > 0;
    return true;
}

void closeDirectPut(DirectPut* put) {
    if (!put) return;
    if (put->gc) put->freeGc(put->display, put->gc);
    dlclose(put->x11);
    delete put;
}
#else
struct DirectPut {};
DirectPut* openDirectPut(SDL_Window*) { return nullptr; }
bool directPut(DirectPut*, const SDL_Surface*, const SDL_Rect*, int, bool&) { return false; }
void closeDirectPut(DirectPut*) {}
#endif

int displayConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

}  // namespace kob::sdl
