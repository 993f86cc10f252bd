// The copy, move and delete engine: marked entries copied to one or more destinations, moved, whole
// trees copied and deleted, over the process-wide current directory and the key word as abort signal.
// It works on a plain list of the marked entries' DOS paths; what it shows goes through a view record,
// so the caller (a viewer, a drop, a test) decides where the progress lines and entry looks appear.
//
// Beyond the plain DOS rules it never copies or moves a file onto itself (another name of the same host
// file is refused before anything is written), never deletes through a symbolic link and never walks
// out of the tree it was given (links, other mounts and loops are not entered).
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/copy.h"
#include "files/doslayer.h"

namespace kob::files {

constexpr unsigned CopyBufferBytes = 16000;
constexpr size_t DestinationBytes = 100;
constexpr size_t TreePathBytes = 80;  // a destination path in a tree: at most 79 characters
constexpr int ProgressNameWidth = 13;
constexpr int DestinationColumn = 19;

// What became of an operation of the engine.
enum class [[nodiscard]] EngineResult {
    Done,
    Failed,
    Abandoned,  // given up by the user with a key
};

// How an entry item is drawn while a command works on it: the engine shows Working and Marked, a
// delete of the entry Deleted.
enum class EntryLook { Working, Marked, Deleted };

// Where the engine's output goes; every function may be null.
struct EngineView {
    void* context = nullptr;
    void (*clearRow)(void* context) = nullptr;  // the menu bar's text row
    // Writes a progress text at a column of that row; inColourZero: text colour 0, else the current one.
    void (*writeRow)(void* context, int column, const char* text, bool inColourZero) = nullptr;
    void (*repaintMenuBar)(void* context) = nullptr;
    void (*entryLook)(void* context, size_t index, EntryLook look) = nullptr;
    // The end of every copy and of every move that got past its destination checks: unmark all, empty
    // the marked list, counts to 0, refresh every viewer.
    void (*finish)(void* context) = nullptr;
    void (*alert)(void* context, const char* text) = nullptr;
};

// The source of an operation: the viewer's directory and its marked entries in list order, each a full
// DOS path (or a name) of an entry of that directory, with the host file each was listed as (`listed`, one
// per path, may be null: then the names are taken as they reach now).
struct Selection {
    const char* directory = nullptr;
    const char* const* paths = nullptr;
    size_t count = 0;
    const dos::HostId* listed = nullptr;
};

// Done, or Failed when anything failed: an entry that was not copied or moved (one whose name reaches another
// file than the one listed, or none, is left alone; a source that cannot go after its copy stays) makes it
// Failed, unless the user gave it up with a key. Between host drives a file keeps its own host name. Copy takes one
// or more destinations separated by blanks, Move one. A moved tree loses exactly what was copied of it, each
// file only while it is still what was copied, each directory only once empty: what came meanwhile stays.
EngineResult copyMarkedEntries(const Selection& source, const char* destinations, const EngineView& view);
// A move from a write-protected disk is refused before anything is copied.
EngineResult moveMarkedEntries(const Selection& source, const char* destination, const EngineView& view);

// Copies the contents of the current directory into an existing destination directory (at most 79
// characters), through the buffer, each entry under its own host name: Done, Failed (a file could not be
// copied, a directory could not be read, a path would pass the length limit, or an entry that cannot be
// copied faithfully: a link to a directory, another mount, a loop) or Abandoned (a key, or a file copy
// given up with ESC). Leaves the current directory as it found it. `flush` as for files::copyFile.
EngineResult copyTree(const char* destination, void* buffer, unsigned size,
                      files::CopyFlush flush = files::CopyFlush::Always);
// Deletes the contents of the current directory: Done when all is gone, else Failed (also when abandoned by
// a key, or when a directory in it cannot be read). Links are removed as links; other mounts and loops are
// not entered.
EngineResult deleteTree();

// Makes the destination (buffer of DestinationBytes, in and out) current, making it when missing, and
// checks it is not the source directory and its disk is not write protected (files::checkWritable); the
// source directory is current again afterwards. Done with the length of the destination with its
// separator in `length`, or Failed.
EngineResult prepareDestination(const char* sourceDirectory, char* destination, const EngineView& view,
                                size_t* length);

// True when the destination path (a directory plus an entry's name) or a directory above it is the
// current directory: copying the current directory there would copy it into itself.
bool destinationInside(const char* destinationPath);

// Removes an entry of the current directory (which is `directory`) by name: a link as a link, a
// directory with all its contents (the directory itself stays when something in it could not go), or a
// file. Done when it is gone; Failed when not, with nothing touched when `listed` is given and the name no
// longer reaches that host file; `directory` is current again afterwards.
EngineResult deleteEntry(const char* directory, const char* name, uint8_t attributes,
                         const dos::HostId* listed = nullptr);

// The name part of a DOS path (after the last "\", "/" or ":").
const char* nameOf(const char* path);

}  // namespace kob::files
