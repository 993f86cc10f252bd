// The desktop file kob.dat: pointer settings, palette, colour roles and one record per application window.
//
// Layout (16-bit words, little-endian, at most 64,000 bytes): a 154-byte header, then the records from the
// back-most window to the front-most. Header: pointer x, pointer y, mickey ratio, double-click time
// (offsets 0-6), red, green and blue levels of the 16 palette entries (8, 40, 72), the record count (104),
// the 24 colour roles (106). Every record starts with the 24-byte common part (see RecordField).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "window/window.h"

namespace kob::core {

constexpr size_t DesktopHeaderBytes = 154;
constexpr size_t MaxDesktopBytes = 64000;
constexpr size_t CommonPartBytes = 24;
constexpr int PaletteEntries = 16;
constexpr int DesktopRoleCount = 24;

// Byte offsets of the header fields.
enum HeaderOffset : size_t {
    HeaderPointerX = 0,
    HeaderPointerY = 2,
    HeaderMickeyRatio = 4,
    HeaderDoubleClickTime = 6,
    HeaderRed = 8,
    HeaderGreen = 40,
    HeaderBlue = 72,
    HeaderRecordCount = 104,
    HeaderColourRoles = 106,
};

// Byte offsets of the common part of every record.
enum RecordField : size_t {
    RecordType = 0,
    RecordFlags = 2,
    RecordX = 4,
    RecordY = 6,
    RecordWidth = 8,
    RecordHeight = 10,
    RecordRestoreX = 12,
    RecordRestoreY = 14,
    RecordRestoreWidth = 16,
    RecordRestoreHeight = 18,
    RecordPictureX = 20,
    RecordPictureY = 22,
};

// The direction of a record operation: RecordSave writes the window into the record, anything else loads.
enum RecordDirection : int { RecordLoad = 0, RecordSave = 64 };

enum DesktopResult : int { DesktopOk = 0, DesktopCannotRead = -1, DesktopNoMemory = -2 };

struct DesktopHeader {
    int16_t pointerX = 0, pointerY = 0;
    uint16_t mickeyRatio = 4;
    uint16_t doubleClickTime = 200;
    uint16_t red[PaletteEntries] = {}, green[PaletteEntries] = {}, blue[PaletteEntries] = {};
    uint16_t recordCount = 0;
    int16_t colourRoles[DesktopRoleCount] = {};
};

// Little-endian 16-bit words in byte buffers (records are read and written through these only).
inline uint16_t getWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t getSigned(const uint8_t* p) { return static_cast<int16_t>(getWord(p)); }
inline void putWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Stores a coordinate or size clamped to the signed 16-bit range.
void putClamped(uint8_t* p, int32_t v);

// Reads the file. A file shorter than the header, longer than 64,000 bytes, not a plain file, or one that
// cannot be read completely is DesktopCannotRead; the loaded flag is then clear. Reading again first
// releases what an earlier read kept.
int readDesktopFile(const std::string& path);
bool desktopLoaded();
const DesktopHeader& desktopHeader();  // meaningful when loaded
// The records as read (null when the file held none) and their length in bytes.
uint8_t* desktopRecords();
size_t desktopRecordBytes();
// Releases the records buffer (after the restore); the header and the loaded flag stay.
void releaseDesktopRecords();
// Forgets everything read (tests, and before a new read).
void resetDesktopFile();

// Writes the header and a record for every top-level window whose application has one, back to front.
// The new file is written beside the old one, forced to the disk and then renamed over it, so a failure
// leaves the old file as it was. Records that would take the file past 64,000 bytes are left out. 0, or
// -1 with errno telling why (ENOSPC for a full disk).
int writeDesktopFile(const std::string& path);
// desktopDirectory() + "kob.dat" (desktopdir.h), or the former kob.dat that start-up could not move.
std::string desktopFilePath();
// The writer the end of the shell and a program's start use: writeDesktopFile(desktopFilePath()). A
// failure is told on standard error, "kob: cannot write PATH: REASON", and gives -1 with errno kept.
int writeDesktop();

// Start-up step "pointer settings": position and mickey ratio from the header (when loaded), the
// double-click time only when it lies strictly between 100 and 999. Sets them on the mouse driver.
void applyDesktopPointerSettings();
// Start-up step "palette and colour roles": the 16 palette entries and the 24 colour roles from the header
// (when loaded). Levels are clamped to 0..15; a role outside -1..15 keeps its default.
void applyDesktopColours();

// The 24-byte common part of every record, as its fields say (no clamping, no checks).
struct CommonPart {
    win::WindowType type = win::WindowType::None;
    win::WindowFlag flags = win::WindowFlag::None;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t restoreX = 0, restoreY = 0, restoreWidth = 0, restoreHeight = 0;
    int32_t pictureX = 0, pictureY = 0;
};
// The one reader and writer of the common part for every application's record handler. The writer
// clamps each value to its 16-bit field.
CommonPart readCommonPart(const uint8_t* record);

// The flags a window made from a record takes: the record's state flags only (Hidden, Minimised,
// Maximised, the small-picture pair), so that a damaged record cannot make a window modal; the frame is
// always decorated.
constexpr win::WindowFlag RecordStateFlags = win::WindowFlag::Hidden | win::WindowFlag::Minimised |
                                             win::WindowFlag::Maximised | win::WindowFlag::SmallPicture |
                                             win::WindowFlag::SmallPictureAlt;
constexpr win::WindowFlag restoredFlags(win::WindowFlag recorded) {
    return (recorded & RecordStateFlags) | win::WindowFlag::Decorated;
}

// Where a window opens and with which flags.
struct WindowPlace {
    int32_t x = 0, y = 0, width = 0, height = 0;
    win::WindowFlag flags = win::WindowFlag::Decorated;
};
// The place of a window made from a record: the recorded position, the recorded size kept between the
// minimum and the screen size (what the window system itself would allow), and restoredFlags.
WindowPlace recordedPlace(const uint8_t* record, int32_t minWidth, int32_t minHeight);
void writeCommonPart(uint8_t* record, const win::Window& window);

// The common part of a record: RecordSave stores type, flags, position, size, restore rectangle and
// picture position of the window (each clamped to its 16-bit field); any other direction copies only the
// restore rectangle and the picture position back into the window.
void commonPart(win::Window* window, uint8_t* record, int direction);

}  // namespace kob::core
