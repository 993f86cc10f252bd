// The icon and pointer pictures: seven small files read once at start-up, and the opaque copy of an
// icon image onto the graphics planes relative to the drawing target.
#pragma once
#include <cstdint>
#include <string>

namespace kob::win {

enum class Icon : uint8_t { Directory, File, Program, Batch };
enum class Pointer : uint8_t { Arrow, File, Disable };  // normal, accept, refuse

constexpr int IconHeaderBytes = 4;
constexpr int IconBytes = 4 + 4 * 32 * 4;   // 516
constexpr int PointerBytes = 4 + 32 + 32;   // 68
constexpr int IconWidthBytes = 4;
constexpr int IconHeight = 32;

enum LoadResult : int { LoadOk = 0, LoadNoMemory = -1, LoadCannotRead = -2 };

// The program's own directory (with a trailing '/'); set once at start-up, e.g. from /proc/self/exe.
void setProgramDirectory(const std::string& directory);
std::string programDirectory();
// Sets the program directory from /proc/self/exe (falls back to argv0's directory, then "./").
void setProgramDirectoryFromExecutable(const char* argv0);
// The data directory of an installed shell (with a trailing '/'): compiled in as KOB_DATA_DIR, for a
// layout that keeps the program apart from its shipped files; "" when the build names none.
void setDataDirectory(const std::string& directory);
std::string dataDirectory();
// Where a shipped file is looked for without its environment variable: the program directory when the
// file is there (a build tree), else the data directory when it is there, else the program directory.
std::string shippedFileDirectory(const char* fileName);
// KOBIGD with a separator added when missing, else the shipped-file directory of the pictures.
std::string pictureDirectory();

// Reads dir.igd, file.igd, exe.igd, bat.igd, arrow.cgd, file.cgd, disable.cgd from the directory
// (a separator is added when missing). LoadNoMemory when the far heap refuses, LoadCannotRead for a
// missing or short file. A failed load leaves no pictures loaded.
int loadPictures(const std::string& directory);
void releasePictures();
bool picturesLoaded();

// The image data after the 4-byte header; null before a successful load.
const uint8_t* icon(Icon which);
const uint8_t* pointerShape(Pointer which);  // 64 bytes: AND mask, then XOR mask

// Copies a planar image (4 planes of widthBytes x height bytes each) to the planes at byte column
// `column` and row y relative to the drawing target, clipped to the view by whole bytes.
void drawImage(int32_t column, int32_t y, int32_t widthBytes, int32_t height, const uint8_t* image);
inline void drawIcon(int32_t column, int32_t y, Icon which) {
    drawImage(column, y, IconWidthBytes, IconHeight, icon(which));
}

}  // namespace kob::win
