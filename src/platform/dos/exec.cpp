// Running programs from the shell on the host: argument vectors, never a shell string, except for the
// interpreter of mode 1, where the shell's own file names are quoted and an opened entry is no text at all.
#include "platform/dos/exec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "base/sjis.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/volumedrive.h"

extern char** environ;

namespace kob::dos {

namespace {

// Why a program could not be started, as DOS's EXEC would say it.
Status notStarted(int err) {
    if (err == ENOENT || err == ENOTDIR) return failWith(DosError::FileNotFound);
    if (err == EACCES || err == EPERM) return failWith(DosError::AccessDenied);
    return failWith(DosError::GeneralFailure);
}

// A word that names an existing entry through DOS rules becomes its host path; switches stay. A name the
// shell put in is looked up even when it begins with "-" (it is a file, and the shell's names are full
// paths, so it never reaches a program as a switch).
std::string hostWord(const Argument& a) {
    const std::string& word = a.text;
    if (a.kind == ArgumentKind::Word) {
        if (word.empty() || word[0] == '-' || hasWildcards(word)) return sjis::toUtf8(word);
        if (word[0] == '/' && word.find_first_of("/\\", 1) == std::string::npos) return sjis::toUtf8(word);
    }
    Resolved r;
    if (!word.empty() && resolvePath(word, ResolveMode::Existing, &r) == DosError::None) return r.host;
    return sjis::toUtf8(word);
}

const char* hostInterpreter() {
    const char* comspec = std::getenv("COMSPEC");
    return comspec && *comspec ? comspec : "/bin/sh";
}

bool isOpenedEntry(const Argument& a) {
    return a.kind == ArgumentKind::ProgramFile || a.kind == ArgumentKind::BatchFile;
}

// ---- a program's copy out of a volume ----

constexpr mode_t PrivateMode = 0700;
constexpr size_t CopyChunk = 64 * 1024;

// Runs prepared and not yet ended, removed at the exit of the process that made them (a forked child
// leaves its parent's alone).
struct LiveRun {
    std::string directory, copy;
    pid_t owner = 0;
};
std::vector<LiveRun> liveRuns;
bool removedAtExit = false;

void removeRun(const std::string& directory, const std::string& copy) {
    if (!copy.empty()) ::unlink(copy.c_str());
    if (!directory.empty()) ::rmdir(directory.c_str());  // kept when the program left files there
}

void removeLiveRuns() {
    for (const LiveRun& r : liveRuns)
        if (r.owner == ::getpid()) removeRun(r.directory, r.copy);
    liveRuns.clear();
}

void remember(const HostRun& run) {
    if (!removedAtExit) {
        removedAtExit = true;
        std::atexit(removeLiveRuns);
    }
    for (LiveRun& r : liveRuns) {
        if (r.directory == run.privateDirectory) {
            r.copy = run.programCopy;
            return;
        }
    }
    liveRuns.push_back({run.privateDirectory, run.programCopy, ::getpid()});
}

void forget(const std::string& directory) {
    for (size_t i = 0; i < liveRuns.size(); ++i) {
        if (liveRuns[i].directory == directory) {
            liveRuns.erase(liveRuns.begin() + static_cast<long>(i));
            return;
        }
    }
}

// A directory no other user can change: owned by root or by us, and writable by no one else unless its
// sticky bit keeps them from renaming what is ours.
bool nobodyElseChanges(const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The directory itself and every one above it, by its real path; empty when any of them fails.
std::string safeRoot(const char* dir) {
    if (!dir || dir[0] != '/') return {};
    char real[PATH_MAX];
    if (!::realpath(dir, real)) return {};
    std::string path = real;
    for (size_t end = path.size();; end = path.rfind('/', end - 1)) {
        const std::string part = end == 0 ? std::string("/") : path.substr(0, end);
        struct stat st {};
        if (::lstat(part.c_str(), &st) != 0 || !nobodyElseChanges(st)) return {};
        if (end == 0) break;
    }
    return path == "/" ? std::string() : path;
}

// A new directory of our own for the run: under $TMPDIR when it is safe, else under /tmp.
bool makePrivateDirectory(HostRun* run) {
    if (!run->privateDirectory.empty()) return true;
    std::string root = safeRoot(std::getenv("TMPDIR"));
    if (root.empty()) root = safeRoot("/tmp");
    if (root.empty()) return false;
    std::string made = root + "/kob-XXXXXX";
    if (!::mkdtemp(made.data())) return false;
    struct stat st {};
    if (::lstat(made.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        ::rmdir(made.c_str());
        return false;
    }
    run->privateDirectory = made;
    remember(*run);
    return true;
}

bool writeAll(int fd, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The volume file `r` names, copied into the run's directory under its own name and made executable.
bool copyProgramOut(const Resolved& r, HostRun* run, std::string* hostPath) {
    const std::string name = sjis::toUtf8(r.name);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    if (!makePrivateDirectory(run)) return false;
    Result<int> source = openFile(fullDosForm(r.drive, r.components), OpenMode::Read);
    if (source.failed()) return false;
    const std::string copy = joinHost(run->privateDirectory, name);
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PrivateMode);
    bool ok = fd >= 0 && ::fchmod(fd, PrivateMode) == 0;  // whatever the umask
    std::vector<char> buffer(CopyChunk);
    while (ok) {
        const Result<int64_t> got = readBlock(source.value(), buffer.data(), buffer.size());
        if (got.failed()) ok = false;
        if (!ok || got.value() == 0) break;
        ok = writeAll(fd, buffer.data(), static_cast<size_t>(got.value()));
    }
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    (void)closeFile(source.value());
    if (fd >= 0 && !ok) ::unlink(copy.c_str());
    if (!ok) return false;
    run->programCopy = copy;
    remember(*run);
    *hostPath = copy;
    return true;
}

// The host path of the program file `r` names: the file itself, or with `run` its copy out of a volume.
bool programPath(const Resolved& r, HostRun* run, std::string* hostPath) {
    if (!r.host.empty()) {
        *hostPath = r.host;
        return true;
    }
    return run && isVolumeDrive(r.drive) && copyProgramOut(r, run, hostPath);
}

// What DOS runs by name: a volume's files have no execute bit of their own.
bool isProgramName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = sjis::upperAscii(name.substr(dot));
    return extension == ".COM" || extension == ".EXE" || extension == ".BAT";
}

std::vector<char*> pointers(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& s : argv) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::string shellQuote(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    out += "'";
    return out;
}

namespace {

std::vector<std::string> commandOf(RunMode mode, const std::vector<Argument>& args, HostRun* run) {
    std::vector<std::string> out;
    size_t first = 0;
    if (mode == RunMode::Interpreter && args.size() >= 2 && sjis::upperAscii(args[1].text) == "/C") first = 2;
    if (first < args.size() && isOpenedEntry(args[first])) {
        // An opened entry runs as the file it is, by its path: its name is never command text. The
        // interpreter reads a batch file as its script, as the DOS one runs a ".bat" it is given.
        // One that no longer names a file runs nothing (its text must not go to a PATH search).
        Resolved r;
        std::string program;
        if (resolvePath(args[first].text, ResolveMode::Existing, &r) != DosError::None) return out;
        if (!programPath(r, run, &program)) return out;
        if (args[first].kind == ArgumentKind::BatchFile) out.push_back(hostInterpreter());
        out.push_back(program);
        for (size_t i = first + 1; i < args.size(); ++i) out.push_back(hostWord(args[i]));
        return out;
    }
    if (mode == RunMode::Interpreter) {
        out.push_back(hostInterpreter());
        out.push_back("-c");
        std::string line;
        for (size_t i = first; i < args.size(); ++i) {
            if (!line.empty()) line.push_back(' ');
            const Argument& a = args[i];
            line += a.kind == ArgumentKind::Word ? sjis::toUtf8(a.text) : shellQuote(hostWord(a));
        }
        out.push_back(line);
        return out;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const Argument& a = args[i];
        // The program itself: a file in reach by DOS rules, else a name for the PATH search.
        if (i == 0 && a.kind == ArgumentKind::Word) {
            Resolved r;
            bool local = a.text.find_first_of(":\\/") != std::string::npos || !std::getenv("PATH");
            const bool found = resolvePath(a.text, ResolveMode::Existing, &r) == DosError::None;
            if (found && r.host.empty() && isVolumeDrive(r.drive) && (local || isProgramName(r.name))) {
                std::string program;
                if (!programPath(r, run, &program)) return {};
                out.push_back(program);
            } else if (found && !r.host.empty() && (local || access(r.host.c_str(), X_OK) == 0)) {
                out.push_back(r.host);
            } else {
                out.push_back(sjis::toUtf8(a.text));
            }
            continue;
        }
        out.push_back(hostWord(a));
    }
    return out;
}

}  // namespace

std::vector<std::string> hostCommand(RunMode mode, const std::vector<Argument>& args) {
    return commandOf(mode, args, nullptr);
}

HostRun prepareHostRun(RunMode mode, const std::vector<Argument>& args) {
    HostRun run;
    run.argv = commandOf(mode, args, &run);
    const int drive = currentDrive();
    run.directory = hostDirectoryOf(drive);
    if (run.directory.empty() && isVolumeDrive(drive) && makePrivateDirectory(&run)) run.directory = run.privateDirectory;
    if (run.argv.empty()) endHostRun(&run);
    return run;
}

void endHostRun(HostRun* run) {
    if (!run) return;
    removeRun(run->privateDirectory, run->programCopy);
    forget(run->privateDirectory);
    if (run->directory == run->privateDirectory) run->directory.clear();
    run->privateDirectory.clear();
    run->programCopy.clear();
}

namespace {

Result<int> spawnAndWait(const std::vector<std::string>& hostArgv, const std::string& dir) {
    if (hostArgv.empty()) return failWith(DosError::FileNotFound);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> argv = pointers(hostArgv);
    // As a command shell does while a program runs: CTRL+C and CTRL+\ from the terminal end the child,
    // not the waiting shell. The child gets them back as they were before.
    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    sigset_t restored;
    sigemptyset(&restored);
    if (oldInt.sa_handler != SIG_IGN) sigaddset(&restored, SIGINT);
    if (oldQuit.sa_handler != SIG_IGN) sigaddset(&restored, SIGQUIT);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &restored);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    bool waited = rc == 0;
    while (waited && ::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) waited = false;
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    if (rc != 0) return notStarted(rc);
    if (!waited) return failWith(DosError::GeneralFailure);
    if (WIFEXITED(status)) {
        // posix_spawnp reports a failed exec in the child as exit code 127.
        return Result<int>(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) return Result<int>(128 + WTERMSIG(status));
    return failWith(DosError::GeneralFailure);
}

}  // namespace

Result<int> runChild(const std::vector<std::string>& hostArgv) {
    return spawnAndWait(hostArgv, hostArgv.empty() ? std::string() : hostDirectoryOf(currentDrive()));
}

Result<int> runChild(const HostRun& run) { return spawnAndWait(run.argv, run.directory); }

Status execInPlace(const std::vector<std::string>& hostArgv) {
    if (hostArgv.empty()) return failWith(DosError::FileNotFound);
    std::string dir = hostDirectoryOf(currentDrive());
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) return failWith(DosError::PathNotFound);
    std::vector<char*> argv = pointers(hostArgv);
    // Tells the launcher that what ends next is the program, not the shell, so it starts the shell again.
    const char* mark = std::getenv("KOB_EXEC_MARK");
    if (mark && *mark) {
        // Made new and never through a link (the launcher removes it before each start of the shell).
        int fd = ::open(mark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    ::execvp(argv[0], argv.data());
    const int err = errno;
    if (mark && *mark) ::unlink(mark);  // the shell goes on
    return notStarted(err);
}

}  // namespace kob::dos
