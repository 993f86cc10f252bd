// The file layer over the DOS services: the critical-error flag is cleared before each check and read
// afterwards, and while it is raised an operation counts as failed.
#include "files/doslayer.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/sjis.h"
#include "platform/machine/tasks.h"
#include "platform/dos/attr.h"
#include "platform/dos/dirs.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/machine/endsignals.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"

namespace kob::files {

namespace {

char g_changeBuffer[DirectoryBytes];
char g_currentBuffer[DirectoryBytes];
DirectoryPrompt g_prompt = nullptr;

// Runs a DOS call with the flag cleared before it; a raised flag afterwards makes it a failure.
template <typename Fn>
int guarded(Fn fn) {
    dos::clearCriticalFlag();
    int result = fn();
    if (dos::criticalFlag()) return -1;
    return result;
}
template <typename Fn>
int64_t guardedBlock(Fn fn) {
    dos::clearCriticalFlag();
    int64_t result = fn();
    if (dos::criticalFlag()) return -1;
    return result;
}

// Chunks per host call in a long copy: 64 x 16,000 bytes, about a mebibyte.
constexpr uint64_t BlockChunks = 64;

int letterToDrive(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

// The full current directory of the current drive into a 69-byte buffer; false (and an empty text)
// when it cannot be read.
bool readCurrentDirectory(char* out) {
    char path[DirectoryBytes];
    int drive = dos::currentDrive();
    out[0] = '\0';
    if (dos::getCurrentDirectory(0, path, sizeof path) != 0) return false;
    int n = std::snprintf(out, DirectoryBytes, "%c:\\%s", 'A' + drive, path);
    if (n < 0 || static_cast<size_t>(n) >= DirectoryBytes) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// The change itself, without the flag and the read of the result: a drive alone, a drive and a directory,
// or a directory.
bool applyChange(const char* text, bool makeMissing) {
    size_t length = std::strlen(text);
    if (length >= 2 && text[length - 1] == ':') return selectDrive(letterToDrive(text[length - 2])) == 0;
    const char* directory = text;
    if (const char* colon = std::strchr(text, ':')) {
        if (colon == text || selectDrive(letterToDrive(colon[-1])) != 0) return false;
        directory = colon + 1;
    }
    if (dos::enterDirectory(directory) == 0) return true;
    if (!makeMissing) return false;
    dos::makeDirectory(directory);
    return dos::enterDirectory(directory) == 0;
}

// Creates the first free "TMP" + number + ".$$$" in the directory whose part of `temp` is its first
// dirLength bytes; the name is taken only if it is still free when made (another process may take it):
// 0 with the name in temp, where it went in *made and the handle in *out, -1 when the directory cannot be
// written, -2 when every number is taken. With `beside`, the directory is the one that destination was
// resolved in, not looked up again.
int createTemporary(char* temp, size_t dirLength, int* out, dos::CreatedFile* made, uint32_t hostMode = 0666,
                    const dos::Destination* beside = nullptr) {
    for (unsigned number = 1; number <= 99999; ++number) {
        // "TMP" + number + ".$$$": the caller left room for the longest.
        char* p = temp + dirLength;
        std::memcpy(p, "TMP", 3);
        p = std::to_chars(p + 3, temp + PathBytes, number).ptr;
        std::memcpy(p, ".$$$", 5);
        *out = guarded([&] {
            return beside ? dos::createNewFileBeside(*beside, temp + dirLength, temp, hostMode, made)
                          : dos::createNewFile(temp, hostMode, made);
        });
        if (*out >= 0) return 0;
        if (dos::lastError() != dos::DosError::FileExists || dos::criticalFlag()) return -1;
    }
    return -2;
}

bool escapePressed() {
    KeyWord key = pollKey();
    return key != NoKey && scanOf(key) == ScanEsc;
}

// Takes a temporary file away again, from where it was made. An interrupted or briefly failing unlink is
// tried again, so a failed copy leaves no "TMP*.$$$" behind unless the host refuses every time.
void removeTemporary(const dos::CreatedFile& temp) {
    constexpr int Tries = 4;
    for (int i = 0; i < Tries; ++i)
        if (dos::deleteCreated(temp) == 0) return;
}

// The source's host permission bits given to the copy where the umask took some of them. They are a
// courtesy (a FAT file system refuses most mode changes): false only for a hardware-level error.
bool giveHostMode(const dos::FileStatus& source, int out, uint32_t hostMode) {
    return dos::creationKeepsMode(hostMode) || guarded([&] { return dos::copyHostMode(source, out); }) == 0 ||
           !dos::criticalFlag();
}

// The last steps on a copy's complete data: a copy that must reach the disk is one a move deletes the
// source after, so its source must be at its end (one that grew meanwhile would lose its new end); the
// date and time carried over; the data on the disk when it must be. False when any of them fails.
bool finishData(int in, int out, const dos::FileStatus& source, unsigned char* io, bool flushed) {
    if (flushed && guardedBlock([&] { return dos::readBlock(in, io, 1); }) != 0) return false;
    if (guarded([&] { return dos::setHostTime(out, source); }) != 0) return false;
    return !flushed || guarded([&] { return dos::commitFile(out); }) == 0;
}

// How a copy without a temporary name ended.
enum class Unnamed {
    Copied,
    Failed,
    Abandoned,  // ESC
    NeedsName,  // nothing done that stays: the copy goes through a named temporary file after all
};

// A source of at most one chunk going to a name that is free: written to a file that has no name in the
// destination's directory yet, and named once complete. A temporary name would live only for the one
// chunk's write, while costing the directory two more changes; and nothing of a copy cut short by a
// crash stays behind. The source stays open. NeedsName where the host cannot make or name such a file,
// or when the name was taken meanwhile: a named copy then replaces what took it, as a copy does.
Unnamed copyUnnamed(int in, const dos::OpenedFile& source, const dos::Destination& target, const char* destination,
                    unsigned char* io, CopyFlush flush, uint32_t hostMode) {
    dos::CreatedFile made;
    const int out = guarded([&] { return dos::createUnnamedBeside(target, hostMode, &made); });
    if (out < 0)
        return dos::lastError() == dos::DosError::InvalidFunction && !dos::criticalFlag() ? Unnamed::NeedsName
                                                                                          : Unnamed::Failed;
    // Until it is named, closing it is all it takes for the host to take it away.
    auto drop = [&](Unnamed result) {
        dos::closeFile(out);
        return result;
    };
    const dos::FileStatus& status = source.status;
    if (!giveHostMode(status, out, hostMode)) return drop(Unnamed::Failed);
    const int64_t size = status.size;
    if (size > 0) {
        if (guardedBlock([&] { return dos::readBlock(in, io, static_cast<size_t>(size)); }) != size)
            return drop(Unnamed::Failed);
        if (escapePressed()) return drop(Unnamed::Abandoned);
        if (guardedBlock([&] { return dos::writeBlock(out, io, static_cast<size_t>(size)); }) != size)
            return drop(Unnamed::Failed);
    }
    if (!finishData(in, out, status, io, flush == CopyFlush::Always)) return drop(Unnamed::Failed);
    if (guarded([&] { return dos::nameUnnamed(out, &made, target, destination, source.hostName); }) != 0) {
        const dos::DosError why = dos::lastError();
        const bool named = !dos::criticalFlag() && (why == dos::DosError::FileExists ||
                                                     why == dos::DosError::InvalidFunction);
        return drop(named ? Unnamed::NeedsName : Unnamed::Failed);
    }
    if (guarded([&] { return dos::closeFile(out); }) != 0) {
        // The name holds data the host may not have written, and it named nothing before: taken away.
        removeTemporary(made);
        return Unnamed::Failed;
    }
    return Unnamed::Copied;
}

}  // namespace

KeyWord pollKey() {
    // A signal that ends the shell is not acted on in here but read as ESC: the copy or the walk that
    // polls gives up cleanly (no temporary file, no source deleted after a partial copy), and the shell
    // ends at its next wait outside such a poll.
    {
        const host::EndSignalHold hold;
        if (tasks::started()) {
            // Other tasks run now and may change what a step looked at.
            dos::forgetStepStats();
            tasks::yield();
        } else {
            host::poll();
        }
    }
    if (host::pendingEndSignal() != 0) return keyWordFor(ScanEsc, 0);
    KeyWord key = kbd::readKey(kbd::ReadMode::Peek);
    if (key == NoKey) return NoKey;
    kbd::readKey(kbd::ReadMode::Word);
    return key;
}

Step::Step() { dos::beginStep(); }
Step::~Step() { end(); }
void Step::end() {
    if (open) dos::endStep();
    open = false;
}

int openFile(const char* path, FileMode mode) {
    return guarded([&] {
        switch (mode) {
        case FileMode::Read: return dos::openFile(path, dos::OpenMode::Read);
        case FileMode::Write: return dos::openFile(path, dos::OpenMode::Write);
        case FileMode::Create: return dos::createFile(path);
        case FileMode::ReadExclusive: return dos::openFile(path, dos::OpenMode::ReadExclusive);
        }
        return -1;
    });
}

int readFile(int handle, void* buffer, unsigned count) {
    if (count > MaxTransfer) return -1;
    return guarded([&] { return dos::readFile(handle, buffer, static_cast<uint16_t>(count)); });
}

int writeFile(int handle, const void* buffer, unsigned count) {
    if (count > MaxTransfer) return -1;
    return guarded([&] { return dos::writeFile(handle, buffer, static_cast<uint16_t>(count)); });
}

void closeFile(int handle) { dos::closeFile(handle); }

int deleteFile(const char* path) { return guarded([&] { return dos::deleteFile(path); }); }
int makeDirectory(const char* path) { return guarded([&] { return dos::makeDirectory(path); }); }
int removeDirectory(const char* path) { return guarded([&] { return dos::removeDirectory(path); }); }
int enterDirectory(const char* path) { return guarded([&] { return dos::enterDirectory(path); }); }
int renameFile(const char* from, const char* to) { return guarded([&] { return dos::renameFile(from, to); }); }

int currentDrive() { return dos::currentDrive(); }
int driveCount() { return dos::driveCount(); }

int selectDrive(int drive) {
    if (drive < 0 || drive >= dos::driveCount()) return -1;
    dos::setCurrentDrive(drive);
    dos::clearCriticalFlag();
    char text[DirectoryBytes];
    bool read = readCurrentDirectory(text);
    if (!read && !dos::criticalFlag() && dos::driveReady(drive)) {
        // The drive answers but its directory was removed behind the shell's back: the drive's own
        // directory goes back to its root, or the drive could never be chosen again.
        dos::setDriveDirectory(drive, {});
        read = readCurrentDirectory(text);
    }
    if (dos::criticalFlag() || !read || text[0] != 'A' + drive) return -1;
    return 0;
}

uint32_t freeSpace(int drive) {
    int d = drive == 0 ? dos::currentDrive() : drive - 1;
    uint64_t bytes = 0;
    dos::clearCriticalFlag();
    if (!dos::freeBytes64(d, &bytes) || dos::criticalFlag()) return 0;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

const char* changeDirectory(const char* text) {
    dos::clearCriticalFlag();
    bool changed = text && applyChange(text, false);
    dos::clearCriticalFlag();
    bool read = readCurrentDirectory(g_changeBuffer);
    if (dos::criticalFlag() || !changed || !read) return nullptr;
    return g_changeBuffer;
}

const char* currentDirectory() {
    bool changeFailed = false;
    int fallbackDrive = 0;
    for (;;) {
        dos::clearCriticalFlag();
        bool read = readCurrentDirectory(g_currentBuffer);
        if (read && !dos::criticalFlag() && !changeFailed) return g_currentBuffer;
        dos::showCriticalBox();
        g_currentBuffer[0] = '\0';
        if (g_prompt) {
            while (g_currentBuffer[0] == '\0') g_prompt(g_currentBuffer, sizeof g_currentBuffer);
            g_currentBuffer[sizeof g_currentBuffer - 1] = '\0';
        } else {
            // Nobody to ask: each drive's root in turn, and after the last one the root of the current
            // drive as text, so the caller still gets a place to show.
            while (fallbackDrive < dos::driveCount() && !dos::driveMapped(fallbackDrive)) ++fallbackDrive;
            if (fallbackDrive >= dos::driveCount()) {
                std::snprintf(g_currentBuffer, sizeof g_currentBuffer, "%c:\\", 'A' + dos::currentDrive());
                return g_currentBuffer;
            }
            std::snprintf(g_currentBuffer, sizeof g_currentBuffer, "%c:\\", 'A' + fallbackDrive++);
        }
        changeFailed = !applyChange(g_currentBuffer, false);
        dos::clearCriticalFlag();
    }
}

int enterOrMakeDirectory(char* buffer) {
    dos::clearCriticalFlag();
    bool done = applyChange(buffer, true);
    readCurrentDirectory(buffer);
    if (dos::criticalFlag()) {
        dos::clearCriticalFlag();
        dos::showCriticalBox();
        return -1;
    }
    return done ? 0 : -1;
}

int sameDirectory(const char* a, const char* b) {
    dos::clearCriticalFlag();
    dos::Resolved x, y;
    if (dos::resolvePath(a ? a : ".", dos::ResolveMode::Existing, &x) != dos::DosError::None ||
        dos::resolvePath(b ? b : ".", dos::ResolveMode::Existing, &y) != dos::DosError::None)
        return 0;
    return S_ISDIR(x.st.st_mode) && S_ISDIR(y.st.st_mode) && x.st.st_dev == y.st.st_dev &&
                   x.st.st_ino == y.st.st_ino
               ? 1
               : 0;
}

bool stillListed(const char* path, const dos::HostId& listed) {
    if (!listed.known()) return true;
    dos::HostId now;
    return guarded([&] { return dos::listedIdentity(path, &now); }) == 0 && now == listed;
}

int entryState(const char* path, EntryState* state) {
    return guarded([&] { return dos::listedIdentity(path, &state->id, &state->size, &state->modified); });
}

int commitVolume(const char* path) { return guarded([&] { return dos::commitVolume(path); }); }

int deleteUnchanged(const char* path, const EntryState& state) {
    return guarded([&] { return dos::deleteUnchanged(path, state.id, state.size, state.modified); });
}

int deleteListed(const char* path, const dos::HostId& listed) {
    if (!listed.known()) return deleteFile(path);
    return guarded([&] { return dos::deleteUnchanged(path, listed, -1, 0); });
}

int makeDirectoryLike(const char* source, const char* parent, char* out, size_t capacity) {
    std::string dosName;
    if (guarded([&] {
            const std::string name = dos::hostNameOf(source);
            return name.empty() ? -1 : dos::makeHostDirectory(parent, name, &dosName);
        }) != 0)
        return -1;
    const size_t length = std::strlen(parent);
    if (length + 1 + dosName.size() + 1 > capacity) return -1;
    std::memcpy(out, parent, length + 1);
    addSeparator(out, capacity);
    std::strcat(out, dosName.c_str());
    return 0;
}

int copyFile(const char* source, const char* destination, void* buffer, unsigned size, CopyFlush flush,
             CopyOnto onto, const CopyAs& as) {
    if (!buffer || size == 0 || !source || !destination) return -1;
    unsigned chunk = size > MaxTransfer ? MaxTransfer : size;
    dos::clearCriticalFlag();
    Step step;

    size_t dirLength = directoryPartLength(destination);
    // No room for a temporary name is a copy that cannot be made, never one the user gave up.
    if (dirLength + 13 > PathBytes) return -1;
    char temp[PathBytes];
    std::memcpy(temp, destination, dirLength);

    // The source, with its host name for a new destination's letter case, the size the copy must reach
    // (a read that ends early, a host returning 0 too soon, is a failure, never a shorter copy reported
    // as complete), its permission bits and its date and time (carried over once the data is written).
    dos::OpenedFile opened;
    int in = guarded([&] { return dos::openFile(source, dos::OpenMode::Read, &opened); });
    if (in < 0) return -1;
    const dos::FileStatus& status = opened.status;
    const std::string& sourceHostName = opened.hostName;
    const int64_t sourceSize = status.size;
    // The file that is open now is what gets copied: it must be the one the caller saw listed.
    if (as.listed && as.listed->known()) {
        dos::HostId reading;
        if (guarded([&] { return dos::handleIdentity(in, sourceHostName, &reading); }) != 0 ||
            !(reading == *as.listed)) {
            dos::closeFile(in);
            return CopyNotListed;
        }
    }

    // The destination as its name leads now, looked up once: for what holds the name, and for the
    // directory the temporary file goes to. Another name of the source itself is refused before anything
    // is written, when the caller asks for that.
    dos::Destination target;
    const std::string_view exactHost = as.sourceHostName ? std::string_view(sourceHostName) : std::string_view();
    if (guarded([&] { return dos::resolveDestination(destination, &target, exactHost); }) != 0) {
        dos::closeFile(in);
        return -1;
    }
    if ((onto == CopyOnto::NeverItself && dos::destinationIsFile(target, status)) || dos::reachedByAlias(target)) {
        dos::closeFile(in);
        return -1;
    }

    // The copy's file gets the source's permission bits (a copied program stays executable), never
    // read-only: the owner may always write the copy.
    const uint32_t hostMode = (status.hostMode & 0777) | S_IWUSR;
    if (!target.place.exists && sourceSize <= static_cast<int64_t>(chunk)) {
        const Unnamed r = copyUnnamed(in, opened, target, destination, static_cast<unsigned char*>(buffer), flush,
                                      hostMode);
        if (r != Unnamed::NeedsName || dos::seekFile(in, 0, dos::SeekFrom::Start) != 0) {
            dos::closeFile(in);
            return r == Unnamed::Copied ? 0 : r == Unnamed::Abandoned ? -2 : -1;
        }
    }

    // 1, 3, 4. The temporary file under the first number still free in the destination's directory.
    int out = -1;
    dos::CreatedFile made;
    if (createTemporary(temp, dirLength, &out, &made, hostMode, &target) != 0) {
        dos::closeFile(in);
        return -1;
    }
    auto abandon = [&](int result) {
        dos::closeFile(out);
        dos::closeFile(in);
        removeTemporary(made);
        return result;
    };

    if (!giveHostMode(status, out, hostMode)) return abandon(-1);

    // Chunks, with one keyboard poll each. A file longer than one chunk moves through a block of many
    // chunks, so the host sees few large calls; the keyboard is still polled once per chunk of it.
    auto* io = static_cast<unsigned char*>(buffer);
    size_t ioBytes = chunk;
    std::unique_ptr<unsigned char[]> block;
    if (sourceSize > static_cast<int64_t>(chunk)) {
        uint64_t chunks = (static_cast<uint64_t>(sourceSize) + chunk - 1) / chunk;
        size_t want = static_cast<size_t>(chunks < BlockChunks ? chunks : BlockChunks) * chunk;
        block.reset(new (std::nothrow) unsigned char[want]);
        if (block) {
            io = block.get();
            ioBytes = want;
        }
    }
    // Reads stop at the size the source had when opened, so a small file needs one read and no look
    // for its end. Where the host can copy between the two files itself, a block goes without passing
    // through the buffer: its chunks are polled for before it is copied.
    int64_t copied = 0;
    bool inHost = ioBytes > chunk && dos::copyBlockAvailable();
    // A file with holes is copied a stretch of data at a time; the holes between are only skipped over,
    // so they stay holes (the size is set at the end).
    const bool sparse = status.sparse && sourceSize > static_cast<int64_t>(chunk);
    int64_t stretchEnd = sparse ? 0 : sourceSize;
    // Each block written goes to the disk at once where a flush of the whole volume follows soon.
    const bool writeAhead = flush == CopyFlush::BeforeVolumeFlush;
    auto wrote = [&](int64_t from, int64_t count) {
        if (writeAhead) dos::startWriting(out, from, count);
    };
    while (copied < sourceSize) {
        if (sparse && copied >= stretchEnd) {
            int64_t start = 0;
            if (guarded([&] { return dos::dataExtent(in, copied, &start, &stretchEnd); }) != 0) return abandon(-1);
            if (start >= sourceSize) break;
            if (start > copied) {
                if (dos::seekFile(out, start, dos::SeekFrom::Start) != start) return abandon(-1);
                copied = start;
            }
            if (stretchEnd > sourceSize || stretchEnd <= copied) stretchEnd = sourceSize;
        }
        const int64_t left = (sparse ? stretchEnd : sourceSize) - copied;
        const size_t want = left < static_cast<int64_t>(ioBytes) ? static_cast<size_t>(left) : ioBytes;
        if (inHost) {
            for (size_t polled = 0; polled < want; polled += chunk)
                if (escapePressed()) return abandon(-2);
            const int64_t put = guardedBlock([&] { return dos::copyBlock(in, out, want); });
            if (put != dos::CopyBlockUnavailable || dos::criticalFlag()) {
                // Fewer bytes: the source ended early or the disk is full; either way no complete copy.
                if (put != static_cast<int64_t>(want)) return abandon(-1);
                wrote(copied, put);
                copied += put;
                continue;
            }
            inHost = false;  // not between these two files: this block and the rest through the buffer
        }
        int64_t got = guardedBlock([&] { return dos::readBlock(in, io, want); });
        if (got < 0) return abandon(-1);
        if (got == 0) break;
        for (int64_t polled = 0; polled < got; polled += chunk)
            if (escapePressed()) return abandon(-2);
        int64_t put = guardedBlock([&] { return dos::writeBlock(out, io, static_cast<size_t>(got)); });
        if (put != got) return abandon(-1);
        wrote(copied, got);
        copied += got;
    }
    if (sparse && copied < sourceSize) {
        // Only a hole is left: the copy gets its size, and the source is read to its end.
        if (dos::seekFile(out, sourceSize, dos::SeekFrom::Start) != sourceSize ||
            guarded([&] { return dos::writeFile(out, io, 0); }) != 0 ||
            dos::seekFile(in, sourceSize, dos::SeekFrom::Start) != sourceSize)
            return abandon(-1);
        copied = sourceSize;
    }
    if (copied != sourceSize) return abandon(-1);

    // Date and time carried over, the data on the disk, then both closed; a failed close is a failure.
    // The flush is what keeps a replaced file from becoming a partial one after a crash; a name that is
    // free loses nothing, so a plain copy skips it, as cp does, and takes the name only while it is
    // still free (below).
    const bool flushed = flush == CopyFlush::Always;
    if (!finishData(in, out, status, io, flushed)) return abandon(-1);
    int closed = guarded([&] { return dos::closeFile(out); });
    dos::closeFile(in);
    if (closed != 0) {
        removeTemporary(made);
        return -1;
    }

    // The temporary file takes the destination's place in one step: there is never a moment with
    // neither file. An existing destination is replaced only by data on the disk; a read-only one or a
    // directory is refused there and stays as it is.
    int put = guarded([&] { return dos::replaceCreated(made, target, destination, sourceHostName, flushed); });
    if (put != 0 && !flushed && dos::lastError() == dos::DosError::FileExists && !dos::criticalFlag()) {
        int again = guarded([&] { return dos::openFile(temp, dos::OpenMode::Read); });
        bool onDisk = again >= 0 && guarded([&] { return dos::commitFile(again); }) == 0;
        if (again >= 0) dos::closeFile(again);
        put = onDisk ? guarded([&] { return dos::replaceCreated(made, target, destination, sourceHostName); }) : -1;
    }
    if (put != 0) {
        removeTemporary(made);
        return -1;
    }
    return 0;
}

int entryIdentity(const char* path, dos::EntryIdentity* identity) {
    return guarded([&] { return dos::entryIdentity(path, identity); });
}

int sameFile(const char* a, const char* b) {
    dos::EntryIdentity x, y;
    if (entryIdentity(a, &x) != 0 || entryIdentity(b, &y) != 0) return 0;
    return sameFile(x, y);
}

int sameFile(const dos::EntryIdentity& x, const dos::EntryIdentity& y) {
    return x.reachable && y.reachable && x.device == y.device && x.inode == y.inode ? 1 : 0;
}

int deleteLink(const char* path) { return guarded([&] { return dos::deleteLink(path); }); }

size_t directoryPartLength(const char* path) {
    size_t cut = 0;
    std::string_view text(path);
    for (size_t i = 0; i < text.size();) {
        size_t n = sjis::charLength(text, i);
        if (n == 1 && (text[i] == '\\' || text[i] == '/' || text[i] == ':')) cut = i + 1;
        i += n;
    }
    return cut;
}

int writeWholeFile(const char* path, const void* data, unsigned size) {
    if (!path || (!data && size) || size > MaxTransfer) return -1;
    dos::clearCriticalFlag();
    uint8_t attributes;
    if (dos::getAttributes(path, &attributes) == 0 &&
        (attributes & (dos::AttrReadOnly | dos::AttrDirectory | dos::AttrVolume)))
        return -1;
    if (dos::criticalFlag()) return -1;

    const size_t dirLength = directoryPartLength(path);
    if (dirLength + 13 > PathBytes) return -1;
    char temp[PathBytes];
    std::memcpy(temp, path, dirLength);
    int out = -1;
    dos::CreatedFile made;
    if (createTemporary(temp, dirLength, &out, &made) != 0) return -1;
    const int put = size ? guarded([&] { return dos::writeFile(out, data, static_cast<uint16_t>(size)); }) : 0;
    const bool ok = put == static_cast<int>(size) && guarded([&] { return dos::commitFile(out); }) == 0;
    const bool closed = guarded([&] { return dos::closeFile(out); }) == 0;
    // The new file takes the old one's place in one step, keeping its host name.
    if (!ok || !closed || guarded([&] { return dos::replaceCreated(made, path); }) != 0) {
        removeTemporary(made);
        return -1;
    }
    return 0;
}

void displayForm(char* text) {
    std::string_view view(text);
    for (size_t i = 0; i < view.size();) {
        size_t n = sjis::charLength(view, i);
        if (n == 1 && text[i] == '\\') text[i] = '/';
        i += n;
    }
}

void dosForm(char* text) {
    for (char* p = text; *p; ++p)
        if (*p == '/') *p = '\\';
}

void addSeparator(char* text, size_t capacity) {
    std::string_view view(text);
    size_t lastStart = view.size();
    for (size_t i = 0; i < view.size(); i += sjis::charLength(view, i)) lastStart = i;
    if (lastStart < view.size() && sjis::charLength(view, lastStart) == 1) {
        char last = view[lastStart];
        if (last == '/' || last == '\\' || last == ':') return;
    }
    if (view.size() + 2 > capacity) return;
    text[view.size()] = '\\';
    text[view.size() + 1] = '\0';
}

int findFirst(const char* pattern, uint8_t attributes, dos::FindData* data, dos::SearchDetail detail) {
    return guarded([&] { return dos::findFirst(pattern, attributes, data, detail); });
}

int findNext(dos::FindData* data) { return guarded([&] { return dos::findNext(data); }); }

void findClose(dos::FindData* data) { dos::findClose(data); }

int lastErrorCode() { return static_cast<int>(dos::lastError()); }

int getAttributes(const char* path, uint8_t* attributes) {
    return guarded([&] { return dos::getAttributes(path, attributes); });
}

int setAttributes(const char* path, uint8_t attributes) {
    return guarded([&] { return dos::setAttributes(path, attributes); });
}

int getDateTime(const char* path, uint16_t* date, uint16_t* time) {
    int handle = guarded([&] { return dos::openFile(path, dos::OpenMode::Read); });
    if (handle < 0) return -1;
    dos::DosStamp stamp;
    int result = guarded([&] { return dos::getFileStamp(handle, &stamp); });
    dos::closeFile(handle);
    if (result == 0) {
        *date = stamp.date;
        *time = stamp.time;
    }
    return result;
}

int setDateTime(const char* path, uint16_t date, uint16_t time) {
    int handle = guarded([&] { return dos::openFile(path, dos::OpenMode::Read); });
    if (handle < 0) return -1;
    int result = guarded([&] { return dos::setFileStamp(handle, {date, time}); });
    dos::closeFile(handle);
    return result;
}

int setHandleDateTime(int handle, uint16_t date, uint16_t time) {
    return guarded([&] { return dos::setFileStamp(handle, {date, time}); });
}

void setDirectoryPrompt(DirectoryPrompt prompt) { g_prompt = prompt; }

}  // namespace kob::files
