// Running programs from the shell on the host: argument vectors, never a shell string, except for the
// interpreter of mode 1, where the shell's own file names are quoted and an opened entry is no text at all.
#include "platform/dos/exec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "base/sjis.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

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

std::vector<std::string> hostCommand(RunMode mode, const std::vector<Argument>& args) {
    std::vector<std::string> out;
    size_t first = 0;
    if (mode == RunMode::Interpreter && args.size() >= 2 && sjis::upperAscii(args[1].text) == "/C") first = 2;
    if (first < args.size() && isOpenedEntry(args[first])) {
        // An opened entry runs as the file it is, by its path: its name is never command text. The
        // interpreter reads a batch file as its script, as the DOS one runs a ".bat" it is given.
        // One that no longer names a file runs nothing (its text must not go to a PATH search).
        Resolved r;
        if (resolvePath(args[first].text, ResolveMode::Existing, &r) != DosError::None) return out;
        if (args[first].kind == ArgumentKind::BatchFile) out.push_back(hostInterpreter());
        out.push_back(r.host);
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
            if (resolvePath(a.text, ResolveMode::Existing, &r) == DosError::None &&
                (local || access(r.host.c_str(), X_OK) == 0))
                out.push_back(r.host);
            else
                out.push_back(sjis::toUtf8(a.text));
            continue;
        }
        out.push_back(hostWord(a));
    }
    return out;
}

Result<int> runChild(const std::vector<std::string>& hostArgv) {
    if (hostArgv.empty()) return failWith(DosError::FileNotFound);
    std::string dir = hostDirectoryOf(currentDrive());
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
