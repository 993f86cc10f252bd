// Reading and writing kob.dat, the pointer and colour settings it carries, and the records' common part.
#include "core/desktopfile.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/apps.h"
#include "window/input.h"
#include "platform/machine/farheap.h"
#include "platform/dos/hostfile.h"
#include "platform/dos/hostio.h"
#include "platform/machine/graphics.h"
#include "platform/machine/mouse.h"
#include "window/colours.h"
#include "window/window.h"

namespace kob::core {

namespace {

DesktopHeader g_header;
bool g_loaded = false;
uint8_t* g_records = nullptr;
size_t g_recordBytes = 0;

constexpr int MinDoubleClickTime = 100;  // exclusive bounds of an accepted double-click time
constexpr int MaxDoubleClickTime = 999;
constexpr int MaxLevel = 15;
constexpr int MaxColour = 15;

void decodeHeader(const uint8_t* raw, DesktopHeader& h) {
    h.pointerX = getSigned(raw + HeaderPointerX);
    h.pointerY = getSigned(raw + HeaderPointerY);
    h.mickeyRatio = getWord(raw + HeaderMickeyRatio);
    h.doubleClickTime = getWord(raw + HeaderDoubleClickTime);
    for (int i = 0; i < PaletteEntries; ++i) {
        h.red[i] = getWord(raw + HeaderRed + 2 * i);
        h.green[i] = getWord(raw + HeaderGreen + 2 * i);
        h.blue[i] = getWord(raw + HeaderBlue + 2 * i);
    }
    h.recordCount = getWord(raw + HeaderRecordCount);
    for (int i = 0; i < DesktopRoleCount; ++i) h.colourRoles[i] = getSigned(raw + HeaderColourRoles + 2 * i);
}

void encodeHeader(const DesktopHeader& h, uint8_t* raw) {
    putWord(raw + HeaderPointerX, static_cast<uint16_t>(h.pointerX));
    putWord(raw + HeaderPointerY, static_cast<uint16_t>(h.pointerY));
    putWord(raw + HeaderMickeyRatio, h.mickeyRatio);
    putWord(raw + HeaderDoubleClickTime, h.doubleClickTime);
    for (int i = 0; i < PaletteEntries; ++i) {
        putWord(raw + HeaderRed + 2 * i, h.red[i]);
        putWord(raw + HeaderGreen + 2 * i, h.green[i]);
        putWord(raw + HeaderBlue + 2 * i, h.blue[i]);
    }
    putWord(raw + HeaderRecordCount, h.recordCount);
    for (int i = 0; i < DesktopRoleCount; ++i) putWord(raw + HeaderColourRoles + 2 * i, static_cast<uint16_t>(h.colourRoles[i]));
}

uint16_t clampWord(int v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)); }

// The application that writes a record for the window, or null.
const Application* recordWriterFor(const win::Window* w) {
    const Application* app = applicationByType(w->type);
    if (!app || app->recordLength == 0 || !app->record || !app->recordBuffer) return nullptr;
    return app;
}

// The directory part of a path, for the new file beside the old one.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

void putClamped(uint8_t* p, int32_t v) {
    putWord(p, static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX))));
}

void resetDesktopFile() {
    releaseDesktopRecords();
    g_header = DesktopHeader{};
    g_loaded = false;
}

void releaseDesktopRecords() {
    heap::release(g_records);
    g_records = nullptr;
    g_recordBytes = 0;
}

bool desktopLoaded() { return g_loaded; }
const DesktopHeader& desktopHeader() { return g_header; }
uint8_t* desktopRecords() { return g_records; }
size_t desktopRecordBytes() { return g_recordBytes; }

int readDesktopFile(const std::string& path) {
    resetDesktopFile();
    struct stat st {};
    // Anything but a plain file is refused like an unreadable one, and so is a file shorter than its header.
    const int fd = hostfile::openPlain(path.c_str(), O_RDONLY, &st);
    if (fd < 0) return DesktopCannotRead;
    if (st.st_size > static_cast<off_t>(MaxDesktopBytes) || st.st_size < static_cast<off_t>(DesktopHeaderBytes)) {
        ::close(fd);
        return DesktopCannotRead;
    }
    uint8_t raw[DesktopHeaderBytes];
    const size_t recordBytes = static_cast<size_t>(st.st_size) - DesktopHeaderBytes;
    uint8_t* records = nullptr;
    if (recordBytes > 0) {
        records = static_cast<uint8_t*>(heap::allocate(recordBytes));
        if (!records) {
            ::close(fd);
            return DesktopNoMemory;
        }
    }
    const bool complete = hostfile::readAll(fd, raw, DesktopHeaderBytes) == static_cast<ssize_t>(DesktopHeaderBytes) &&
                          (recordBytes == 0 || hostfile::readAll(fd, records, recordBytes) == static_cast<ssize_t>(recordBytes));
    ::close(fd);
    if (!complete) {
        heap::release(records);
        return DesktopCannotRead;
    }
    decodeHeader(raw, g_header);
    g_records = records;
    g_recordBytes = recordBytes;
    g_loaded = true;
    return DesktopOk;
}

int writeDesktopFile(const std::string& path) {
    DesktopHeader h;
    const mouse::State pointer = mouse::read();
    h.pointerX = static_cast<int16_t>(std::clamp(pointer.x, 0, INT16_MAX));
    h.pointerY = static_cast<int16_t>(std::clamp(pointer.y, 0, INT16_MAX));
    win::input().pointerX = h.pointerX;
    win::input().pointerY = h.pointerY;
    int ratioX = 4, ratioY = 4;
    mouse::mickeyRatio(ratioX, ratioY);
    h.mickeyRatio = clampWord(ratioX);
    h.doubleClickTime = clampWord(mouse::doubleClickTime());
    for (int i = 0; i < PaletteEntries; ++i) {
        const gfx::Rgb c = gfx::palette(i);
        h.red[i] = c.red;
        h.green[i] = c.green;
        h.blue[i] = c.blue;
    }
    for (int i = 0; i < DesktopRoleCount; ++i) h.colourRoles[i] = static_cast<int16_t>(win::colourRole(i));

    // The records, back-most window first; whatever would pass the size the reader takes is left out.
    std::vector<uint8_t> records;
    int count = 0;
    if (win::Window* desk = win::desktop()) {
        for (win::Window* w = win::backChild(desk); w && !win::isClientRecord(w); w = w->prev) {
            const Application* app = recordWriterFor(w);
            if (!app) continue;
            if (DesktopHeaderBytes + records.size() + app->recordLength > MaxDesktopBytes || count == UINT16_MAX) break;
            std::memset(app->recordBuffer, 0, app->recordLength);
            app->record(w, app->recordBuffer, RecordSave);
            records.insert(records.end(), app->recordBuffer, app->recordBuffer + app->recordLength);
            ++count;
        }
    }
    h.recordCount = static_cast<uint16_t>(count);
    uint8_t raw[DesktopHeaderBytes];
    encodeHeader(h, raw);

    // Beside the old file, so the rename stays on one file system; the old file stays until the new one is
    // complete on the disk. The host calls go through the DOS layer's table, where a test can fill the disk.
    const dos::HostIo& io = dos::hostIo();
    const std::string fresh = path + ".new";
    io.unlink(AT_FDCWD, fresh.c_str());
    const int fd = io.open(AT_FDCWD, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // The first step that fails gives the reason.
    int why = 0;
    auto check = [&why](bool ok) {
        if (!ok && why == 0) why = errno != 0 ? errno : EIO;
    };
    errno = 0;
    check(hostfile::writeAll(fd, raw, sizeof raw) && hostfile::writeAll(fd, records.data(), records.size()));
    check(io.fsync(fd) == 0);
    check(io.close(fd) == 0);
    if (why == 0) check(io.rename(AT_FDCWD, fresh.c_str(), AT_FDCWD, path.c_str()) == 0);
    if (why != 0) {
        io.unlink(AT_FDCWD, fresh.c_str());
        errno = why;
        return -1;
    }
    const int dirFd = io.open(AT_FDCWD, directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd >= 0) {
        io.fsync(dirFd);
        io.close(dirFd);
    }
    return 0;
}

int writeDesktop() {
    const std::string path = desktopFilePath();
    if (writeDesktopFile(path) == 0) return 0;
    const int why = errno;
    std::fprintf(stderr, "kob: cannot write %s: %s\n", path.c_str(), std::strerror(why));
    std::fflush(stderr);
    errno = why;
    return -1;
}

void applyDesktopPointerSettings() {
    if (!g_loaded) return;
    mouse::setPosition(g_header.pointerX, g_header.pointerY);
    mouse::setMickeyRatio(g_header.mickeyRatio, g_header.mickeyRatio);
    const int time = g_header.doubleClickTime;
    if (time > MinDoubleClickTime && time < MaxDoubleClickTime) mouse::setDoubleClickTime(time);
}

void applyDesktopColours() {
    if (!g_loaded) return;
    for (int i = 0; i < PaletteEntries; ++i)
        gfx::setPalette(i, std::min<int>(g_header.red[i], MaxLevel), std::min<int>(g_header.green[i], MaxLevel),
                        std::min<int>(g_header.blue[i], MaxLevel));
    for (int i = 0; i < DesktopRoleCount; ++i) {
        const int c = g_header.colourRoles[i];
        win::setColourRole(i, c >= -1 && c <= MaxColour ? c : win::defaultColourRole(i));
    }
}

CommonPart readCommonPart(const uint8_t* record) {
    CommonPart c;
    c.type = static_cast<win::WindowType>(getSigned(record + RecordType));
    c.flags = static_cast<win::WindowFlag>(getWord(record + RecordFlags));
    c.x = getSigned(record + RecordX);
    c.y = getSigned(record + RecordY);
    c.width = getSigned(record + RecordWidth);
    c.height = getSigned(record + RecordHeight);
    c.restoreX = getSigned(record + RecordRestoreX);
    c.restoreY = getSigned(record + RecordRestoreY);
    c.restoreWidth = getSigned(record + RecordRestoreWidth);
    c.restoreHeight = getSigned(record + RecordRestoreHeight);
    c.pictureX = getSigned(record + RecordPictureX);
    c.pictureY = getSigned(record + RecordPictureY);
    return c;
}

WindowPlace recordedPlace(const uint8_t* record, int32_t minWidth, int32_t minHeight) {
    const CommonPart saved = readCommonPart(record);
    return {.x = saved.x,
            .y = saved.y,
            .width = std::clamp<int32_t>(saved.width, minWidth, gfx::ScreenWidth),
            .height = std::clamp<int32_t>(saved.height, minHeight, gfx::ScreenHeight),
            .flags = restoredFlags(saved.flags)};
}

void writeCommonPart(uint8_t* record, const win::Window& w) {
    putWord(record + RecordType, static_cast<uint16_t>(w.type));
    putWord(record + RecordFlags, win::bitsOf(w.flags));
    putClamped(record + RecordX, w.x);
    putClamped(record + RecordY, w.y);
    putClamped(record + RecordWidth, w.width);
    putClamped(record + RecordHeight, w.height);
    putClamped(record + RecordRestoreX, w.restoreX);
    putClamped(record + RecordRestoreY, w.restoreY);
    putClamped(record + RecordRestoreWidth, w.restoreWidth);
    putClamped(record + RecordRestoreHeight, w.restoreHeight);
    putClamped(record + RecordPictureX, w.pictureX);
    putClamped(record + RecordPictureY, w.pictureY);
}

void commonPart(win::Window* w, uint8_t* record, int direction) {
    if (!w || !record) return;
    if (direction == RecordSave) {
        writeCommonPart(record, *w);
        return;
    }
    // A damaged file must not give a window a negative size to come back to.
    const CommonPart c = readCommonPart(record);
    w->restoreX = c.restoreX;
    w->restoreY = c.restoreY;
    w->restoreWidth = std::max<int32_t>(0, c.restoreWidth);
    w->restoreHeight = std::max<int32_t>(0, c.restoreHeight);
    w->pictureX = c.pictureX;
    w->pictureY = c.pictureY;
}

}  // namespace kob::core
