// The display behind the window: a DRI render node and a display that renders directly; the X connection.
#include "platform/frontend/sdl_gpu.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

}  // namespace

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
