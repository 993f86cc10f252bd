// The directory of kob.dat, and the move of an old kob.dat into the state directory.
#include "core/desktopdir.h"

#include "core/desktopfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/hostfile.h"
#include "platform/dos/hostio.h"
#include "window/pictures.h"

namespace kob::core {

namespace {

constexpr const char* FileName = "kob.dat";
constexpr const char* MovingName = "kob.dat.moving";  // the copy while it is written, beside its final name
constexpr mode_t StateDirectoryMode = 0700;            // what the XDG rules ask for a directory they make
constexpr size_t CopyChunk = 16 * 1024;

std::string formerKept;  // kob.dat where it was, when settleDesktopFile could not move it; else empty

// An environment value that names an absolute directory, with "/" at its end; "" for anything else.
std::string absoluteDirectory(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') return {};
    std::string dir = value;
    if (dir.back() != '/') dir += '/';
    return dir;
}

// $VARIABLE/kob/ for an absolute value, else $HOME/`fallback`/kob/; "" without an absolute HOME.
std::string userDirectory(const char* variable, const char* fallback) {
    std::string base = absoluteDirectory(variable);
    if (base.empty()) {
        const std::string home = absoluteDirectory("HOME");
        if (home.empty()) return {};
        base = home + fallback + "/";
    }
    return base + "kob/";
}

bool kobdatSet() {
    const char* kobdat = std::getenv("KOBDAT");
    return kobdat && *kobdat;
}

bool isPlainFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The directory and its missing parents; true when it is a directory at the end.
bool makeDirectories(const std::string& dir) {
    const dos::HostIo& io = dos::hostIo();
    for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (io.mkdir(part.c_str(), StateDirectoryMode) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void syncDirectory(const std::string& dir) {
    const dos::HostIo& io = dos::hostIo();
    const int fd = io.open(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    io.fsync(fd);
    io.close(fd);
}

// Gives `from` the name `to` without replacing a file of that name (the host-call table's rename keeps that
// promise also where the file system has no such rename).
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    return dos::hostIo().renameNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

// The whole of `from` into a new file `to` forced to the disk, with the same permission bits.
bool copyFile(const std::string& from, const std::string& to) {
    const dos::HostIo& io = dos::hostIo();
    const int in = io.open(AT_FDCWD, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        io.close(in);
        return false;
    }
    io.unlink(AT_FDCWD, to.c_str());
    const int out = io.open(AT_FDCWD, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            st.st_mode & 0777);
    if (out < 0) {
        io.close(in);
        return false;
    }
    bool ok = true;
    char buffer[CopyChunk];
    for (;;) {
        const ssize_t n = hostfile::readAll(in, buffer, sizeof buffer);
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!hostfile::writeAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
        if (static_cast<size_t>(n) < sizeof buffer) break;
    }
    ok = ok && io.fsync(out) == 0;
    ok = io.close(out) == 0 && ok;
    io.close(in);
    return ok;
}

}  // namespace

std::string desktopDirectory() {
    if (kobdatSet()) {
        std::string dir = std::getenv("KOBDAT");
        if (dir.back() != '/') dir += '/';
        return dir;
    }
    const std::string state = userDirectory("XDG_STATE_HOME", ".local/state");
    return state.empty() ? win::programDirectory() : state;
}

std::string formerDesktopDirectory() { return userDirectory("XDG_DATA_HOME", ".local/share"); }

DesktopMove moveDesktopFile(const std::string& from, const std::string& to) {
    const std::string source = from + FileName, target = to + FileName;
    if (from.empty() || from == to || !isPlainFile(source)) return DesktopMove::Nothing;
    if (exists(target)) return DesktopMove::KeptBoth;
    if (renameWithoutReplacing(source, target) == 0) {
        syncDirectory(to);
        syncDirectory(from);
        return DesktopMove::Moved;
    }
    if (errno == EEXIST) return DesktopMove::KeptBoth;
    if (errno != EXDEV) return DesktopMove::Failed;
    // Another file system: a copy under a name of its own, named kob.dat only once it is whole.
    const std::string moving = to + MovingName;
    const dos::HostIo& io = dos::hostIo();
    if (!copyFile(source, moving) || renameWithoutReplacing(moving, target) != 0) {
        const int why = errno;
        io.unlink(AT_FDCWD, moving.c_str());
        errno = why;
        return why == EEXIST ? DesktopMove::KeptBoth : DesktopMove::Failed;
    }
    syncDirectory(to);
    io.unlink(AT_FDCWD, source.c_str());
    syncDirectory(from);
    return DesktopMove::Moved;
}

std::string settleDesktopFile() {
    formerKept.clear();
    const std::string state = userDirectory("XDG_STATE_HOME", ".local/state");
    if (kobdatSet() || state.empty()) return desktopFilePath();
    const std::string former = formerDesktopDirectory();
    DesktopMove move = DesktopMove::Failed;
    if (makeDirectories(state)) move = moveDesktopFile(former, state);
    const int why = errno;
    if (move == DesktopMove::Failed && isPlainFile(former + FileName)) {
        std::fprintf(stderr, "kob: cannot move %s%s to %s: %s; it is used where it is\n", former.c_str(), FileName,
                     state.c_str(), std::strerror(why));
        std::fflush(stderr);
        formerKept = former + FileName;
    }
    return desktopFilePath();
}

std::string desktopFilePath() {
    if (!kobdatSet() && !formerKept.empty()) return formerKept;
    return desktopDirectory() + FileName;
}

void resetDesktopDirectory() { formerKept.clear(); }

}  // namespace kob::core
