// The picture scaled by the X server: a pixmap of the screen, a RENDER picture of it with a scale transform
// and the nearest filter, composited onto the window; every call through the libraries SDL has loaded.
#include "platform/frontend/sdl_xrender.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include "platform/frontend/sdl_ximage.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/Xrender.h>
#endif

namespace kob::sdl {

namespace {

// RENDER's transforms are 16.16 fixed point; X coordinates and sizes are 16 bits.
constexpr long long FixedOne = 65536;
constexpr int LargestCoordinate = 32767;

// 1 / scale in fixed point, rounded to the nearest.
long long inverseFixed(int scale) { return (FixedOne + scale / 2) / scale; }

// Whether nearest sampling through the fixed-point 1 / scale picks screen pixel k for every one of the
// `extent` * scale window pixels of the axis that nearest scaling fills with it. The server samples window
// pixel d at (d + 0.5) * inverse / 65536, off from (d + 0.5) / scale by up to
// extent * |inverse * scale - 65536| / 65536 plus one rounding, and takes the pixel below
// (sample - 1/65536); the exact sample lies 0.5 / scale inside its pixel's share.
bool axisIsExact(int scale, int extent) {
    if (scale < 1) return false;
    const long long drift = std::llabs(inverseFixed(scale) * scale - FixedOne);
    return static_cast<long long>(scale) * extent * drift + 2LL * scale < FixedOne / 2;
}

}  // namespace

bool serverCanScale(const Placement& pl) {
    if (pl.width % screen::Width != 0 || pl.height % screen::Height != 0) return false;
    if (pl.x < 0 || pl.y < 0 || pl.x + pl.width > LargestCoordinate || pl.y + pl.height > LargestCoordinate) return false;
    return axisIsExact(pl.width / screen::Width, screen::Width) && axisIsExact(pl.height / screen::Height, screen::Height);
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// A whole frame goes up in strips of this many rows, so the staging buffer stays small (80 KB).
constexpr int StagingRows = 32;
constexpr int StagingPixels = screen::Width * StagingRows;

template <typename Function>
bool lookUp(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

struct ServerScale {
    void* x11 = nullptr;
    void* xrender = nullptr;
    Display* display = nullptr;
    ::Window window = 0;
    int depth = 0;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    Picture source = 0;  // the pixmap, scaled
    Picture target = 0;  // the window
    int scaleX = 0, scaleY = 0;  // of the source's transform; 0: none set yet
    uint32_t staging[StagingPixels];

    decltype(&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype(&::XCreatePixmap) createPixmap = nullptr;
    decltype(&::XFreePixmap) freePixmap = nullptr;
    decltype(&::XCreateGC) createGc = nullptr;
    decltype(&::XFreeGC) freeGc = nullptr;
    decltype(&::XInitImage) initImage = nullptr;
    decltype(&::XPutImage) putImage = nullptr;
    decltype(&::XFlush) flush = nullptr;
    decltype(&::XEventsQueued) eventsQueued = nullptr;
    decltype(&::XRenderQueryExtension) queryExtension = nullptr;
    decltype(&::XRenderQueryVersion) queryVersion = nullptr;
    decltype(&::XRenderFindVisualFormat) findVisualFormat = nullptr;
    decltype(&::XRenderFindFormat) findFormat = nullptr;
    decltype(&::XRenderCreatePicture) createPicture = nullptr;
    decltype(&::XRenderFreePicture) freePicture = nullptr;
    decltype(&::XRenderSetPictureTransform) setTransform = nullptr;
    decltype(&::XRenderSetPictureFilter) setFilter = nullptr;
    decltype(&::XRenderComposite) composite = nullptr;
    decltype(&::XRenderFillRectangles) fillRectangles = nullptr;
};

namespace {

bool lookUpAll(ServerScale* s) {
    void* x = s->x11;
    void* r = s->xrender;
    return lookUp(x, "XGetWindowAttributes", s->getWindowAttributes) && lookUp(x, "XCreatePixmap", s->createPixmap) &&
           lookUp(x, "XFreePixmap", s->freePixmap) && lookUp(x, "XCreateGC", s->createGc) &&
           lookUp(x, "XFreeGC", s->freeGc) && lookUp(x, "XInitImage", s->initImage) &&
           lookUp(x, "XPutImage", s->putImage) && lookUp(x, "XFlush", s->flush) &&
           lookUp(x, "XEventsQueued", s->eventsQueued) && lookUp(r, "XRenderQueryExtension", s->queryExtension) &&
           lookUp(r, "XRenderQueryVersion", s->queryVersion) &&
           lookUp(r, "XRenderFindVisualFormat", s->findVisualFormat) && lookUp(r, "XRenderFindFormat", s->findFormat) &&
           lookUp(r, "XRenderCreatePicture", s->createPicture) && lookUp(r, "XRenderFreePicture", s->freePicture) &&
           lookUp(r, "XRenderSetPictureTransform", s->setTransform) &&
           lookUp(r, "XRenderSetPictureFilter", s->setFilter) && lookUp(r, "XRenderComposite", s->composite) &&
           lookUp(r, "XRenderFillRectangles", s->fillRectangles);
}

// Transforms and filters came with RENDER 0.6.
constexpr int TransformMinor = 6;

// The picture's pixels as RENDER formats: the window's visual, and for the pixmap one of the same depth with
// no alpha (a 32-bit window's alpha would otherwise come from the unused top byte).
bool findFormats(ServerScale* s, XRenderPictFormat*& windowFormat, XRenderPictFormat*& pixmapFormat) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!s->queryExtension(s->display, &event, &error) || !s->queryVersion(s->display, &major, &minor) ||
        (major == 0 && minor < TransformMinor))
        return false;
    XWindowAttributes attributes{};
    if (!s->getWindowAttributes(s->display, s->window, &attributes) || !attributes.visual) return false;
    const Visual* v = attributes.visual;
    // SDL prefers a DirectColor visual where there is one and loads it with a linear ramp: pixel values mean
    // the same there as on a TrueColor visual.
    if ((v->c_class != TrueColor && v->c_class != DirectColor) || (attributes.depth != 24 && attributes.depth != 32) ||
        v->red_mask != 0xFF0000 || v->green_mask != 0x00FF00 || v->blue_mask != 0x0000FF)
        return false;
    s->depth = attributes.depth;
    windowFormat = s->findVisualFormat(s->display, attributes.visual);
    XRenderPictFormat wanted{};
    wanted.type = PictTypeDirect;
    wanted.depth = attributes.depth;
    wanted.direct.red = 16;
    wanted.direct.redMask = 0xFF;
    wanted.direct.green = 8;
    wanted.direct.greenMask = 0xFF;
    wanted.direct.blue = 0;
    wanted.direct.blueMask = 0xFF;
    wanted.direct.alphaMask = 0;
    const unsigned long fields = PictFormatType | PictFormatDepth | PictFormatRed | PictFormatRedMask | PictFormatGreen |
                                 PictFormatGreenMask | PictFormatBlue | PictFormatBlueMask | PictFormatAlphaMask;
    pixmapFormat = s->findFormat(s->display, fields, &wanted, 0);
    return windowFormat && pixmapFormat;
}

void setScale(ServerScale* s, int scaleX, int scaleY) {
    XTransform t{};
    t.matrix[0][0] = static_cast<XFixed>(inverseFixed(scaleX));
    t.matrix[1][1] = static_cast<XFixed>(inverseFixed(scaleY));
    t.matrix[2][2] = static_cast<XFixed>(FixedOne);
    s->setTransform(s->display, s->source, &t);
    s->scaleX = scaleX;
    s->scaleY = scaleY;
}

// One screen rectangle into the pixmap, in strips through the staging buffer, then composited scaled.
void send(ServerScale* s, const uint8_t* pixels, const uint32_t* colours, const Placement& pl, const Rect& r) {
    const int w = r.width();
    if (w <= 0 || r.height() <= 0) return;
    const int stripRows = StagingPixels / w;
    for (int top = r.top; top <= r.bottom; top += stripRows) {
        const int rows = std::min(stripRows, r.bottom + 1 - top);
        for (int y = 0; y < rows; ++y)
            screen::toColours(pixels + (top + y) * screen::Width + r.left, colours, s->staging + y * w, w);
        XImage image = colourImage(reinterpret_cast<char*>(s->staging), w, rows, w * 4, s->depth);
        if (!s->initImage(&image)) return;
        s->putImage(s->display, s->pixmap, s->gc, &image, 0, 0, r.left, top, static_cast<unsigned>(w),
                    static_cast<unsigned>(rows));
    }
    const int sx = s->scaleX, sy = s->scaleY;
    s->composite(s->display, PictOpSrc, s->source, None, s->target, r.left * sx, r.top * sy, 0, 0, pl.x + r.left * sx,
                 pl.y + r.top * sy, static_cast<unsigned>(w * sx), static_cast<unsigned>(r.height() * sy));
}

void blackenAround(ServerScale* s, const Placement& pl, int areaWidth, int areaHeight) {
    const int right = pl.x + pl.width, bottom = pl.y + pl.height;
    const int bars[4][4] = {{0, 0, areaWidth, pl.y},
                            {0, bottom, areaWidth, areaHeight - bottom},
                            {0, pl.y, pl.x, pl.height},
                            {right, pl.y, areaWidth - right, pl.height}};
    XRectangle rects[4];
    int count = 0;
    for (const auto& b : bars)
        if (b[2] > 0 && b[3] > 0)
            rects[count++] = XRectangle{static_cast<short>(b[0]), static_cast<short>(b[1]),
                                        static_cast<unsigned short>(std::min(b[2], LargestCoordinate)),
                                        static_cast<unsigned short>(std::min(b[3], LargestCoordinate))};
    const XRenderColor black{0, 0, 0, 0xFFFF};
    if (count > 0) s->fillRectangles(s->display, PictOpSrc, s->target, &black, rects, count);
}

}  // namespace

ServerScale* openServerScale(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return nullptr;
    auto* s = new ServerScale;
    s->display = info.info.x11.display;
    s->window = info.info.x11.window;
    s->x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    s->xrender = dlopen("libXrender.so.1", RTLD_LAZY | RTLD_NOLOAD);
    XRenderPictFormat* windowFormat = nullptr;
    XRenderPictFormat* pixmapFormat = nullptr;
    if (!s->x11 || !s->xrender || !lookUpAll(s) || !findFormats(s, windowFormat, pixmapFormat)) {
        closeServerScale(s);
        return nullptr;
    }
    s->pixmap = s->createPixmap(s->display, s->window, screen::Width, screen::Height, static_cast<unsigned>(s->depth));
    s->gc = s->createGc(s->display, s->pixmap, 0, nullptr);
    s->source = s->createPicture(s->display, s->pixmap, pixmapFormat, 0, nullptr);
    s->target = s->createPicture(s->display, s->window, windowFormat, 0, nullptr);
    if (!s->pixmap || !s->gc || !s->source || !s->target) {
        closeServerScale(s);
        return nullptr;
    }
    s->setFilter(s->display, s->source, FilterNearest, nullptr, 0);
    return s;
}

void serverPresent(ServerScale* s, const screen::Composer* composer, const Placement& pl, int areaWidth, int areaHeight,
                   const Rect* rects, int count, bool whole, bool& eventsRead) {
    const int scaleX = pl.width / screen::Width, scaleY = pl.height / screen::Height;
    if (scaleX != s->scaleX || scaleY != s->scaleY) setScale(s, scaleX, scaleY);
    const uint8_t* pixels = screen::pixels(composer);
    const uint32_t* colours = screen::colours(composer);
    if (whole) {
        blackenAround(s, pl, areaWidth, areaHeight);
        send(s, pixels, colours, pl, Rect{0, 0, screen::Width - 1, screen::Height - 1});
    } else {
        for (int i = 0; i < count; ++i) send(s, pixels, colours, pl, rects[i]);
    }
    s->flush(s->display);
    // Writing a big request may have waited for the server, and the X library reads the connection while
    // it waits: those events are in its buffers, where a sleep on the connection would not see them. Its
    // flush ends with a read that does not block, which takes them into the queue: counting the queue is
    // enough, a second read would find nothing more.
    eventsRead = s->eventsQueued(s->display, QueuedAlready) > 0;
}

void closeServerScale(ServerScale* s) {
    if (!s) return;
    if (s->target) s->freePicture(s->display, s->target);
    if (s->source) s->freePicture(s->display, s->source);
    if (s->gc) s->freeGc(s->display, s->gc);
    if (s->pixmap) s->freePixmap(s->display, s->pixmap);
    if (s->flush && (s->target || s->source || s->gc || s->pixmap)) s->flush(s->display);
    if (s->xrender) dlclose(s->xrender);
    if (s->x11) dlclose(s->x11);
    delete s;
}

#else
struct ServerScale {};
ServerScale* openServerScale(SDL_Window*) { return nullptr; }
void serverPresent(ServerScale*, const screen::Composer*, const Placement&, int, int, const Rect*, int, bool,
                   bool& eventsRead) {
    eventsRead = true;
}
void closeServerScale(ServerScale*) {}
#endif

}  // namespace kob::sdl
