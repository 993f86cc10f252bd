// Fuzz target: the seven picture files cut from one input (in load order, each at its size, the last ones
// short or missing when the input ends early) are loaded, every icon drawn at the screen's edges and every
// pointer shape set and composed under the pointer near a corner. Nothing may crash or trip a sanitizer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/compose.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "window/hittest.h"
#include "window/pictures.h"
#include "window/target.h"
#include "window/window.h"
#include "workdir.h"

using namespace kob;

namespace {

struct PictureFile {
    const char* name;
    int size;
};
constexpr PictureFile Files[] = {
    {"dir.igd", win::IconBytes},      {"file.igd", win::IconBytes},     {"exe.igd", win::IconBytes},
    {"bat.igd", win::IconBytes},      {"arrow.cgd", win::PointerBytes}, {"file.cgd", win::PointerBytes},
    {"disable.cgd", win::PointerBytes},
};

std::string workDirectory() {
    static const std::string dir = fuzz::workDirectory("pic");
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        heap::setBudget(64ull * 1024 * 1024);
        mouse::hostSetPresent(true);
        mouse::reset();
        return true;
    }();
    (void)once;
    const std::string dir = workDirectory();
    size_t at = 0;
    for (const PictureFile& f : Files) {
        const std::string path = dir + f.name;
        if (at >= size) {
            ::unlink(path.c_str());
            continue;
        }
        const size_t n = std::min(size - at, static_cast<size_t>(f.size));
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data + at, 1, n, out);
            std::fclose(out);
        }
        at += n;
    }
    if (win::loadPictures(dir) != win::LoadOk) {
        if (win::picturesLoaded() || win::icon(win::Icon::Directory)) __builtin_trap();  // a failed load keeps nothing
        return 0;
    }
    if (win::startWindowSystem(4) != 0) return 0;
    win::setTarget(win::desktop(), win::TargetMode::FrameColumns);
    const int columns[] = {-3, 0, 38, gfx::BytesPerRow - 4, gfx::BytesPerRow - 1};
    const int rows[] = {-31, 0, 184, gfx::ScreenHeight - 32, gfx::ScreenHeight - 1};
    for (int i = 0; i < 4; ++i)
        for (int c : columns)
            for (int r : rows) win::drawIcon(c, r, static_cast<win::Icon>(i));
    // The shapes' bytes only ever become pixels; one composition with each under the pointer, clipped at
    // the bottom-right corner, reads all of them.
    static std::vector<uint32_t> pixels(static_cast<size_t>(gfx::ScreenWidth) * gfx::ScreenHeight);
    mouse::show();
    mouse::hostMoveTo(gfx::ScreenWidth - 9, gfx::ScreenHeight - 9);
    for (win::CursorKind kind : {win::CursorKind::Normal, win::CursorKind::Accept, win::CursorKind::Refuse}) {
        win::setCursor(kind);
        screen::compose(pixels.data());
    }
    mouse::hide();
    static const uint8_t blank[64] = {};  // the driver keeps the shape it is given: not one about to be freed
    mouse::setCursorShape(0, 0, blank);
    win::shutDownWindowSystem();
    win::releasePictures();
    return 0;
}
