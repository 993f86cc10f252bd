// The single-file copy: a small file to a free name through a file named once complete, anything else
// through a temporary file that takes the destination's place in one step; and the identity looks.
#include "files/copy.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "files/doslayer.h"
#include "files/internal.h"
#include "platform/dos/dirs.h"
#include "platform/dos/error.h"
#include "platform/dos/files.h"

namespace kob::files {

namespace {

using dos::lastFailure;

// The block of a long copy: one host call, polled for once per chunk of it. A power of two, so every
// block starts on a boundary of the host's page cache; blocks of 64 x 16,000 bytes left each one
// straddling pages and made a copy within the host 30 % slower.
constexpr uint64_t BlockBytes = uint64_t{1} << 20;
// How much of a copy is written before its writing to the disk is started, where a flush follows; a copy
// of at least this much forces itself to the disk there.
constexpr uint64_t WriteAheadBytes = uint64_t{8} << 20;

bool escapePressed() {
    KeyWord key = pollKey();
    return key != NoKey && scanOf(key) == ScanEsc;
}


// The source's host permission bits given to the copy where the umask took some of them. They are a
// courtesy (a FAT file system refuses most mode changes): false only for a hardware-level error.
bool giveHostMode(const dos::FileStatus& source, int out, uint32_t hostMode) {
    return dos::creationKeepsMode(hostMode) || guarded([&] { return dos::copyHostMode(source, out); }).ok() ||
           !dos::criticalFlag();
}

// The last steps on a copy's complete data: a copy that must reach the disk is one a move deletes the
// source after, so its source must be at its end (one that grew meanwhile would lose its new end); the
// date and time carried over; the data on the disk when it must be. False when any of them fails.
bool finishData(int in, int out, const dos::FileStatus& source, unsigned char* io, bool flushed) {
    if (flushed && guarded([&] { return dos::readBlock(in, io, 1); }).valueOr(-1) != 0) return false;
    if (guarded([&] { return dos::setHostTime(out, source); }).failed()) return false;
    return !flushed || guarded([&] { return dos::commitFile(out); }).ok();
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
    const dos::Result<int> created = guarded([&] { return dos::createUnnamedBeside(target, hostMode, &made); });
    if (created.failed())
        return dos::lastError() == dos::DosError::InvalidFunction && !dos::criticalFlag() ? Unnamed::NeedsName
                                                                                          : Unnamed::Failed;
    const int out = created.value();
    // Until it is named, closing it is all it takes for the host to take it away.
    auto drop = [&](Unnamed result) {
        (void)dos::closeFile(out);
        return result;
    };
    const dos::FileStatus& status = source.status;
    if (!giveHostMode(status, out, hostMode)) return drop(Unnamed::Failed);
    const int64_t size = status.size;
    if (size > 0) {
        if (guarded([&] { return dos::readBlock(in, io, static_cast<size_t>(size)); }).valueOr(-1) != size)
            return drop(Unnamed::Failed);
        if (escapePressed()) return drop(Unnamed::Abandoned);
        if (guarded([&] { return dos::writeBlock(out, io, static_cast<size_t>(size)); }).valueOr(-1) != size)
            return drop(Unnamed::Failed);
    }
    if (!finishData(in, out, status, io, flush == CopyFlush::Always)) return drop(Unnamed::Failed);
    if (guarded([&] { return dos::nameUnnamed(out, &made, target, destination, source.hostName); }).failed()) {
        const dos::DosError why = dos::lastError();
        const bool named = !dos::criticalFlag() && (why == dos::DosError::FileExists ||
                                                     why == dos::DosError::InvalidFunction);
        return drop(named ? Unnamed::NeedsName : Unnamed::Failed);
    }
    if (guarded([&] { return dos::closeFile(out); }).failed()) {
        // The name holds data the host may not have written, and it named nothing before: taken away.
        removeTemporary(made);
        return Unnamed::Failed;
    }
    return Unnamed::Copied;
}

}  // namespace

Status makeDirectoryLike(const char* source, const char* parent, char* out, size_t capacity) {
    std::string dosName;
    if (const Status made = guarded([&] {
            const std::string name = dos::hostNameOf(source);
            return name.empty() ? lastFailure() : dos::makeHostDirectory(parent, name, &dosName);
        });
        made.failed())
        return made;
    const size_t length = std::strlen(parent);
    if (length + 1 + dosName.size() + 1 > capacity) return lastFailure();
    std::memcpy(out, parent, length + 1);
    addSeparator(out, capacity);
    std::strcat(out, dosName.c_str());
    return {};
}

CopyResult copyFile(const char* source, const char* destination, void* buffer, unsigned size, CopyFlush flush,
             CopyOnto onto, const CopyAs& as) {
    if (!buffer || size == 0 || !source || !destination) return CopyResult::Failed;
    unsigned chunk = size > MaxTransfer ? MaxTransfer : size;
    dos::clearCriticalFlag();
    Step step;

    size_t dirLength = directoryPartLength(destination);
    // No room for a temporary name is a copy that cannot be made, never one the user gave up.
    if (dirLength + 13 > PathBytes) return CopyResult::Failed;
    char temp[PathBytes];
    std::memcpy(temp, destination, dirLength);

    // The source, with its host name for a new destination's letter case, the size the copy must reach
    // (a read that ends early, a host returning 0 too soon, is a failure, never a shorter copy reported
    // as complete), its permission bits and its date and time (carried over once the data is written).
    dos::OpenedFile opened;
    const dos::Result<int> openedIn = guarded([&] { return dos::openFile(source, dos::OpenMode::Read, &opened); });
    if (openedIn.failed()) return CopyResult::Failed;
    const int in = openedIn.value();
    const dos::FileStatus& status = opened.status;
    const std::string& sourceHostName = opened.hostName;
    const int64_t sourceSize = status.size;
    // The file that is open now is what gets copied: it must be the one the caller saw listed.
    if (as.listed && as.listed->known()) {
        dos::HostId reading;
        if (guarded([&] { return dos::handleIdentity(in, sourceHostName, &reading); }).failed() ||
            !(reading == *as.listed)) {
            (void)dos::closeFile(in);
            return CopyResult::NotListed;
        }
    }

    // The destination as its name leads now, looked up once: for what holds the name, and for the
    // directory the temporary file goes to. Another name of the source itself is refused before anything
    // is written, when the caller asks for that.
    dos::Destination target;
    const std::string_view exactHost = as.sourceHostName ? std::string_view(sourceHostName) : std::string_view();
    if (guarded([&] { return dos::resolveDestination(destination, &target, exactHost); }).failed()) {
        (void)dos::closeFile(in);
        return CopyResult::Failed;
    }
    if ((onto == CopyOnto::NeverItself && dos::destinationIsFile(target, status)) || dos::reachedByAlias(target)) {
        (void)dos::closeFile(in);
        return CopyResult::Failed;
    }

    // The copy's file gets the source's permission bits (a copied program stays executable), never
    // read-only: the owner may always write the copy.
    const uint32_t hostMode = (status.hostMode & 0777) | S_IWUSR;
    if (!target.place.exists && sourceSize <= static_cast<int64_t>(chunk)) {
        const Unnamed r = copyUnnamed(in, opened, target, destination, static_cast<unsigned char*>(buffer), flush,
                                      hostMode);
        if (r != Unnamed::NeedsName || dos::seekFile(in, 0, dos::SeekFrom::Start).valueOr(-1) != 0) {
            (void)dos::closeFile(in);
            return r == Unnamed::Copied      ? CopyResult::Done
                   : r == Unnamed::Abandoned ? CopyResult::Abandoned
                                             : CopyResult::Failed;
        }
    }

    // The temporary file under the first number still free in the destination's directory.
    int out = -1;
    dos::CreatedFile made;
    if (createTemporary(temp, dirLength, &out, &made, hostMode, &target) != 0) {
        (void)dos::closeFile(in);
        return CopyResult::Failed;
    }
    auto abandon = [&](CopyResult result) {
        (void)dos::closeFile(out);
        (void)dos::closeFile(in);
        removeTemporary(made);
        return result;
    };

    if (!giveHostMode(status, out, hostMode)) return abandon(CopyResult::Failed);

    // Chunks, with one keyboard poll each. A file longer than one chunk moves through a block of many
    // chunks, so the host sees few large calls; the keyboard is still polled once per chunk of it.
    auto* io = static_cast<unsigned char*>(buffer);
    size_t ioBytes = chunk;
    std::unique_ptr<unsigned char[]> block;
    if (sourceSize > static_cast<int64_t>(chunk)) {
        const uint64_t chunks = (static_cast<uint64_t>(sourceSize) + chunk - 1) / chunk;
        const size_t want = static_cast<size_t>(chunks * chunk < BlockBytes ? chunks * chunk : BlockBytes);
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
    // Started a few blocks at a time: one call a block cost more than the writing it started.
    int64_t unstarted = 0, unstartedCount = 0;
    auto wrote = [&](int64_t from, int64_t count) {
        if (!writeAhead) return;
        if (unstartedCount == 0) unstarted = from;
        unstartedCount = from + count - unstarted;
        if (unstartedCount < static_cast<int64_t>(WriteAheadBytes)) return;
        dos::startWriting(out, unstarted, unstartedCount);
        unstartedCount = 0;
    };
    while (copied < sourceSize) {
        if (sparse && copied >= stretchEnd) {
            int64_t start = 0;
            if (guarded([&] { return dos::dataExtent(in, copied, &start, &stretchEnd); }).failed()) return abandon(CopyResult::Failed);
            if (start >= sourceSize) break;
            if (start > copied) {
                if (dos::seekFile(out, start, dos::SeekFrom::Start).valueOr(-1) != start) return abandon(CopyResult::Failed);
                copied = start;
            }
            if (stretchEnd > sourceSize || stretchEnd <= copied) stretchEnd = sourceSize;
        }
        const int64_t left = (sparse ? stretchEnd : sourceSize) - copied;
        const size_t want = left < static_cast<int64_t>(ioBytes) ? static_cast<size_t>(left) : ioBytes;
        if (inHost) {
            for (size_t polled = 0; polled < want; polled += chunk)
                if (escapePressed()) return abandon(CopyResult::Abandoned);
            const int64_t put = guardedBlock([&] { return dos::copyBlock(in, out, want); });
            if (put != dos::CopyBlockUnavailable || dos::criticalFlag()) {
                // Fewer bytes: the source ended early or the disk is full; either way no complete copy.
                if (put != static_cast<int64_t>(want)) return abandon(CopyResult::Failed);
                wrote(copied, put);
                copied += put;
                continue;
            }
            inHost = false;  // not between these two files: this block and the rest through the buffer
        }
        int64_t got = guarded([&] { return dos::readBlock(in, io, want); }).valueOr(-1);
        if (got < 0) return abandon(CopyResult::Failed);
        if (got == 0) break;
        for (int64_t polled = 0; polled < got; polled += chunk)
            if (escapePressed()) return abandon(CopyResult::Abandoned);
        int64_t put = guarded([&] { return dos::writeBlock(out, io, static_cast<size_t>(got)); }).valueOr(-1);
        if (put != got) return abandon(CopyResult::Failed);
        wrote(copied, got);
        copied += got;
    }
    if (sparse && copied < sourceSize) {
        // Only a hole is left: the copy gets its size, and the source is read to its end.
        if (dos::seekFile(out, sourceSize, dos::SeekFrom::Start).valueOr(-1) != sourceSize ||
            guarded([&] { return dos::writeFile(out, io, 0); }).valueOr(-1) != 0 ||
            dos::seekFile(in, sourceSize, dos::SeekFrom::Start).valueOr(-1) != sourceSize)
            return abandon(CopyResult::Failed);
        copied = sourceSize;
    }
    if (copied != sourceSize) return abandon(CopyResult::Failed);
    if (unstartedCount > 0) dos::startWriting(out, unstarted, unstartedCount);

    // Date and time carried over, the data on the disk, then both closed; a failed close is a failure.
    // The flush is what keeps a replaced file from becoming a partial one after a crash; a name that is
    // free loses nothing, so a plain copy skips it, as cp does, and takes the name only while it is
    // still free (below).
    const bool flushed = flush == CopyFlush::Always ||
                         (writeAhead && sourceSize >= static_cast<int64_t>(WriteAheadBytes));
    if (!finishData(in, out, status, io, flushed)) return abandon(CopyResult::Failed);
    const dos::Status closed = guarded([&] { return dos::closeFile(out); });
    (void)dos::closeFile(in);
    if (closed.failed()) {
        removeTemporary(made);
        return CopyResult::Failed;
    }

    // The temporary file takes the destination's place in one step: there is never a moment with
    // neither file. An existing destination is replaced only by data on the disk; a read-only one or a
    // directory is refused there and stays as it is.
    dos::Status put = guarded([&] { return dos::replaceCreated(made, target, destination, sourceHostName, flushed); });
    if (put.failed() && !flushed && dos::lastError() == dos::DosError::FileExists && !dos::criticalFlag()) {
        const dos::Result<int> again = guarded([&] { return dos::openFile(temp, dos::OpenMode::Read); });
        bool onDisk = again.ok() && guarded([&] { return dos::commitFile(again.value()); }).ok();
        if (again.ok()) (void)dos::closeFile(again.value());
        put = onDisk ? guarded([&] { return dos::replaceCreated(made, target, destination, sourceHostName); })
                     : lastFailure();
    }
    if (put.failed()) {
        removeTemporary(made);
        return CopyResult::Failed;
    }
    if (as.reachedDisk) *as.reachedDisk = flushed;
    return CopyResult::Done;
}

Status entryIdentity(const char* path, dos::EntryIdentity* identity) {
    return guarded([&] { return dos::entryIdentity(path, identity); });
}

bool sameFile(const char* a, const char* b) {
    dos::EntryIdentity x, y;
    if (entryIdentity(a, &x).failed() || entryIdentity(b, &y).failed()) return false;
    return sameFile(x, y);
}

bool sameFile(const dos::EntryIdentity& x, const dos::EntryIdentity& y) {
    return x.reachable && y.reachable && x.device == y.device && x.inode == y.inode;
}

}  // namespace kob::files
