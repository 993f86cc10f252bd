// Loading the seven picture files, and copying icon images onto the graphics planes.
#include "window/pictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/hostfile.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "window/target.h"

namespace kob::win {

namespace {

struct FileInfo {
    const char* name;
    int size;
};

constexpr int FileCount = 7;
constexpr FileInfo Files[FileCount] = {
    {"dir.igd", IconBytes},    {"file.igd", IconBytes},     {"exe.igd", IconBytes},      {"bat.igd", IconBytes},
    {"arrow.cgd", PointerBytes}, {"file.cgd", PointerBytes}, {"disable.cgd", PointerBytes},
};

uint8_t* g_buffers[FileCount] = {};
bool g_loaded = false;
std::string g_programDirectory = "./";
#ifdef KOB_DATA_DIR
std::string g_dataDirectory = KOB_DATA_DIR "/";
#else
std::string g_dataDirectory;
#endif

std::string withSeparator(std::string dir) {
    if (dir.empty()) return "./";
    if (dir.back() != '/') dir += '/';
    return dir;
}

bool readWhole(const std::string& path, uint8_t* buffer, int size) {
    // A pipe or a device in a picture's place would block the start: only plain files are read.
    const int fd = hostfile::openPlain(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const ssize_t got = hostfile::readAll(fd, buffer, static_cast<size_t>(size));
    ::close(fd);
    return got == static_cast<ssize_t>(size);
}

}  // namespace

void setProgramDirectory(const std::string& directory) { g_programDirectory = withSeparator(directory); }
std::string programDirectory() { return g_programDirectory; }

void setProgramDirectoryFromExecutable(const char* argv0) {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string full;
    if (n > 0) full.assign(path, static_cast<size_t>(n));
    else if (argv0) full = argv0;
    const size_t slash = full.rfind('/');
    setProgramDirectory(slash == std::string::npos ? std::string("./") : full.substr(0, slash + 1));
}

void setDataDirectory(const std::string& directory) {
    g_dataDirectory = directory.empty() ? std::string() : withSeparator(directory);
}
std::string dataDirectory() { return g_dataDirectory; }

std::string shippedFileDirectory(const char* fileName) {
    if (::access((g_programDirectory + fileName).c_str(), F_OK) == 0 || g_dataDirectory.empty()) return g_programDirectory;
    if (::access((g_dataDirectory + fileName).c_str(), F_OK) == 0) return g_dataDirectory;
    return g_programDirectory;
}

std::string pictureDirectory() {
    const char* env = std::getenv("KOBIGD");
    if (env && *env) return withSeparator(env);
    return shippedFileDirectory(Files[0].name);
}

void releasePictures() {
    for (uint8_t*& b : g_buffers) {
        kob::heap::release(b);
        b = nullptr;
    }
    g_loaded = false;
}

int loadPictures(const std::string& directory) {
    releasePictures();
    for (int i = 0; i < FileCount; ++i) {
        g_buffers[i] = static_cast<uint8_t*>(kob::heap::allocate(static_cast<size_t>(Files[i].size)));
        if (!g_buffers[i]) {
            releasePictures();
            return LoadNoMemory;
        }
    }
    const std::string dir = withSeparator(directory);
    for (int i = 0; i < FileCount; ++i) {
        if (!readWhole(dir + Files[i].name, g_buffers[i], Files[i].size)) {
            releasePictures();
            return LoadCannotRead;
        }
    }
    g_loaded = true;
    return LoadOk;
}

bool picturesLoaded() { return g_loaded; }

const uint8_t* icon(Icon which) {
    const int i = static_cast<int>(which);
    return g_loaded && i >= 0 && i < 4 ? g_buffers[i] + IconHeaderBytes : nullptr;
}

const uint8_t* pointerShape(Pointer which) {
    const int i = 4 + static_cast<int>(which);
    return g_loaded && i >= 4 && i < FileCount ? g_buffers[i] + IconHeaderBytes : nullptr;
}

void drawImage(int32_t column, int32_t y, int32_t widthBytes, int32_t height, const uint8_t* image) {
    using kob::win::target;
    if (!image || widthBytes <= 0 || height <= 0 || kob::win::graphicsSuppressed()) return;
    const int64_t c = int64_t(column) + target().originX / 8;
    const int64_t r = int64_t(y) + target().originY;
    const Rect& v = target().view;
    // Only byte columns lying wholly inside the view are drawn. The last one is found by rounding
    // down, so a view ending left of pixel 7 has none (truncating (right - 7) / 8 would give column 0).
    const int64_t firstColumn = std::max<int64_t>({c, (v.left + 7) / 8, 0});
    const int64_t lastColumn =
        std::min<int64_t>({c + widthBytes - 1, (int64_t(v.right) + 1) / 8 - 1, kob::gfx::BytesPerRow - 1});
    const int64_t firstRow = std::max<int64_t>({r, v.top, 0});
    const int64_t lastRow = std::min<int64_t>({r + height - 1, v.bottom, kob::gfx::ScreenHeight - 1});
    if (firstColumn > lastColumn || firstRow > lastRow) return;
    const size_t count = static_cast<size_t>(lastColumn - firstColumn + 1);
    const int64_t planeSize = int64_t(widthBytes) * height;
    const Rect written{static_cast<int32_t>(firstColumn * 8), static_cast<int32_t>(firstRow),
                       static_cast<int32_t>(lastColumn * 8 + 7), static_cast<int32_t>(lastRow)};
    for (int p = 0; p < kob::gfx::PlaneCount; ++p) {
        uint8_t* const plane = kob::gfx::plane(p, written);
        if (!plane) continue;
        const uint8_t* const source = image + p * planeSize;
        for (int64_t row = firstRow; row <= lastRow; ++row) {
            std::memcpy(plane + row * kob::gfx::BytesPerRow + firstColumn,
                        source + (row - r) * widthBytes + (firstColumn - c), count);
        }
    }
}

}  // namespace kob::win
