// Fault injection through the DOS services' host calls: randomized copies and moves of files and trees
// with host failures (ENOSPC, EIO, EDQUOT, EROFS, EACCES, EXDEV, EINTR, short reads and writes, failing
// rename, link, in-host copy, fsync and close) and keys at random points; after every trial the three promises are checked:
// no source byte is lost, nothing outside the marked entries changes, no destination file is replaced by
// a partial one and no "TMP*.$$$" stays. KOB_FAULT_TRIALS sets the number of trials (1,000 by default),
// KOB_FAULT_SEED the seed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fileops/engine.h"
#include "files/doslayer.h"
#include "platform/dos/error.h"
#include "platform/dos/files.h"
#include "platform/dos/hostio.h"
#include "platform/machine/keyboard.h"
#include "support/dostree.h"
#include "window/input.h"

using namespace kob;
namespace fs = std::filesystem;

namespace {

// The injector: every host call of the seam may fail with one of the errors that call can give.
struct Injector {
    std::mt19937 random;
    double chance = 0.0;   // of a fault on each call
    int faultsLeft = 0;    // at most this many per trial
    long faults = 0;       // in the whole run
    double keyChance = 0.0;  // of a key arriving on a read
    KeyWord key = NoKey;

    bool hit() {
        if (faultsLeft <= 0) return false;
        if (std::uniform_real_distribution<double>(0, 1)(random) >= chance) return false;
        --faultsLeft;
        ++faults;
        return true;
    }
    int pick(std::initializer_list<int> errors) {
        std::uniform_int_distribution<size_t> d(0, errors.size() - 1);
        return errors.begin()[d(random)];
    }
};

Injector g_in;

int fail(int err) {
    errno = err;
    return -1;
}

int fOpen(int dir, const char* path, int flags, mode_t mode) {
    if (g_in.hit()) return fail(g_in.pick({ENOSPC, EIO, EDQUOT, EROFS, EACCES, EINTR}));
    return ::openat(dir, path, flags, mode);
}
ssize_t fRead(int fd, void* buffer, size_t count) {
    if (g_in.keyChance > 0 && std::uniform_real_distribution<double>(0, 1)(g_in.random) < g_in.keyChance)
        kbd::hostPush(g_in.key);
    if (g_in.hit()) {
        switch (g_in.pick({0, 1, 2, 3})) {
        case 0: return fail(EIO);
        case 1: return fail(EINTR);
        case 2: return 0;  // the end, too early
        default:           // a short read, as the host may give
            return ::read(fd, buffer, count > 1 ? count / 2 : count);
        }
    }
    return ::read(fd, buffer, count);
}
ssize_t fWrite(int fd, const void* buffer, size_t count) {
    if (g_in.hit()) {
        switch (g_in.pick({0, 1, 2, 3, 4})) {
        case 0: return fail(ENOSPC);
        case 1: return fail(EIO);
        case 2: return fail(EDQUOT);
        case 3: return fail(EINTR);
        default: return ::write(fd, buffer, count > 1 ? count / 2 : count);  // a short write
        }
    }
    return ::write(fd, buffer, count);
}
int fClose(int fd) {
    int r = ::close(fd);
    if (g_in.hit()) return fail(g_in.pick({EIO, EINTR, ENOSPC, EDQUOT}));
    return r;
}
// The data reaches the disk only as far as the checks need: no real fsync, so a trial takes a
// millisecond, not a disk flush.
int fFsync(int) {
    if (g_in.hit()) return fail(g_in.pick({EIO, EINTR, ENOSPC, EDQUOT}));
    return 0;
}
int fFutimens(int fd, const struct timespec times[2]) {
    if (g_in.hit()) return fail(g_in.pick({EIO, EROFS, EACCES, EINTR}));
    return ::futimens(fd, times);
}
int fRename(int fromDir, const char* from, int toDir, const char* to) {
    if (g_in.hit()) return fail(g_in.pick({EXDEV, EIO, EACCES, ENOSPC, EROFS, EINTR}));
    return ::renameat(fromDir, from, toDir, to);
}
int fRenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (g_in.hit()) return fail(g_in.pick({EXDEV, EIO, EACCES, EROFS}));
    return dos::realHostIo().renameNoReplace(fromDir, from, toDir, to);
}
ssize_t fCopyRange(int from, int to, size_t count) {
    if (g_in.keyChance > 0 && std::uniform_real_distribution<double>(0, 1)(g_in.random) < g_in.keyChance)
        kbd::hostPush(g_in.key);
    if (g_in.hit()) {
        switch (g_in.pick({0, 1, 2, 3, 4, 5, 6})) {
        case 0: return fail(EIO);
        case 1: return fail(ENOSPC);
        case 2: return fail(EDQUOT);
        case 3: return fail(EINTR);
        case 4: return fail(EXDEV);  // not between these two: through the buffer
        case 5: return 0;            // the end, too early
        default:                     // a short copy, as the host may give
            return dos::realHostIo().copyRange(from, to, count > 1 ? count / 2 : count);
        }
    }
    return dos::realHostIo().copyRange(from, to, count);
}
int fLinkUnnamed(int fd, int toDir, const char* to) {
    if (g_in.hit()) return fail(g_in.pick({EIO, ENOSPC, EDQUOT, EROFS, EACCES, EEXIST, ENOENT, EXDEV, EINTR}));
    return dos::realHostIo().linkUnnamed(fd, toDir, to);
}
int fUnlink(int dir, const char* path) {
    if (g_in.hit()) return fail(g_in.pick({EIO, EACCES, EROFS, EINTR}));
    return ::unlinkat(dir, path, 0);
}
int fMkdir(const char* path, mode_t mode) {
    if (g_in.hit()) return fail(g_in.pick({ENOSPC, EIO, EDQUOT, EROFS, EACCES}));
    return ::mkdir(path, mode);
}
int fRmdir(const char* path) {
    if (g_in.hit()) return fail(g_in.pick({EIO, EACCES, EROFS}));
    return ::rmdir(path);
}
int fFchmod(int fd, mode_t mode) {
    if (g_in.hit()) return fail(g_in.pick({EIO, EPERM, EROFS}));
    return ::fchmod(fd, mode);
}

dos::HostIo injectingIo() {
    dos::HostIo io = dos::realHostIo();
    io.open = &fOpen;
    io.read = &fRead;
    io.write = &fWrite;
    io.close = &fClose;
    io.fsync = &fFsync;
    io.futimens = &fFutimens;
    io.rename = &fRename;
    io.renameNoReplace = &fRenameNoReplace;
    io.linkUnnamed = &fLinkUnnamed;
    io.copyRange = &fCopyRange;
    io.unlink = &fUnlink;
    io.mkdir = &fMkdir;
    io.rmdir = &fRmdir;
    io.fchmod = &fFchmod;
    return io;
}

using Files = std::map<std::string, std::string>;  // relative host path -> content

std::string readHost(const fs::path& p) {
    std::string out;
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

// The regular files below a directory (links are not followed), and every name seen.
Files snapshot(const std::string& dir, std::vector<std::string>* names = nullptr) {
    Files files;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) return files;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = it->path().string().substr(dir.size() + 1);
        if (names) names->push_back(rel);
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) files[rel] = readHost(it->path());
    }
    return files;
}

bool isTemporary(const std::string& relative) {
    std::string name = fs::path(relative).filename().string();
    return name.rfind("TMP", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".$$$") == 0;
}

struct Trial {
    bool move = false;
    bool remove = false;       // a delete of the marked entries instead
    bool alias = false;        // the destination is the source directory under another drive
    bool sameDrive = false;
    std::vector<std::string> marked;  // top-level names under a/src
    std::string destinationDos;
    std::string destinationHost;      // relative to the tree
};

struct Tally {
    long trials = 0;
    long violations = 0;
    long moved = 0, failed = 0;
};

// Bytes that differ from file to file and from chunk to chunk, cheaply (a xorshift stream).
std::string content(std::mt19937& random, size_t size) {
    std::string s(size, '\0');
    uint64_t x = (static_cast<uint64_t>(random()) << 32) | random() | 1;
    for (size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(s.data() + i, &x, size - i < 8 ? size - i : 8);
    }
    return s;
}

size_t someSize(std::mt19937& random) {
    static const size_t sizes[] = {0, 1, 77, 999, 15999, 16000, 16001, 40000};
    return sizes[random() % (sizeof sizes / sizeof sizes[0])];
}

void report(Tally& tally, long number, const char* what, const std::string& detail) {
    ++tally.violations;
    ADD_FAILURE() << "trial " << number << ": " << what << ": " << detail;
}

// Where the trees go: a memory file system when there is one (thousands of trees on a disk file
// system spend their time in its flushes), else the build directory.
std::string treeBase() {
    struct stat st;
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm/kob-faults";
    return {};
}

// One randomized trial: builds the trees, runs the operation with faults, checks the promises.
void runTrial(long number, Tally& tally) {
    std::mt19937& random = g_in.random;
    static const std::string base = treeBase();
    std::optional<testsupport::DosTree> scratch;
    if (base.empty()) scratch.emplace();
    else scratch.emplace(base);
    testsupport::DosTree& tree = *scratch;
    Trial t;
    t.move = random() % 2;
    t.remove = random() % 6 == 0;
    t.alias = random() % 20 == 0;
    t.sameDrive = !t.alias && random() % 4 == 0;
    tree.mapDrives("A=a;B=b;C=a/src");

    // The outside: what links point to, never to be touched.
    tree.makeDir("outside/deep");
    tree.write("outside/O1.TXT", content(random, someSize(random)));
    tree.write("outside/deep/O2.TXT", content(random, 500));

    // The source: files, a tree, sometimes a read-only file, links.
    tree.makeDir("a/src");
    std::vector<std::string> top;
    int fileCount = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < fileCount; ++i) {
        std::string name = "F" + std::to_string(i) + ".DAT";
        tree.write("a/src/" + name, content(random, someSize(random)));
        top.push_back(name);
    }
    if (random() % 3 != 0) {
        tree.makeDir("a/src/TREE/SUB");
        tree.write("a/src/TREE/T1.DAT", content(random, someSize(random)));
        tree.write("a/src/TREE/SUB/S1.DAT", content(random, someSize(random)));
        tree.write("a/src/TREE/SUB/S2.DAT", content(random, someSize(random)));
        if (random() % 4 == 0) {
            tree.write("a/src/TREE/RO.DAT", content(random, 100));
            ::chmod(tree.path("a/src/TREE/RO.DAT").c_str(), 0444);
        }
        if (random() % 6 == 0) ::symlink(tree.path("outside").c_str(), tree.path("a/src/TREE/OUT").c_str());
        top.push_back("TREE");
    }
    if (random() % 4 == 0) {
        ::symlink(tree.path("outside/O1.TXT").c_str(), tree.path("a/src/FLINK").c_str());
        top.push_back("FLINK");
    }
    for (const std::string& name : top)
        if (random() % 3 != 0) t.marked.push_back(name);
    if (t.marked.empty()) t.marked.push_back(top[random() % top.size()]);

    // The destination, sometimes holding older files of the same names.
    if (t.alias) {
        t.destinationDos = "C:\\";
        t.destinationHost = "a/src";
    } else if (t.sameDrive) {
        t.destinationDos = "A:\\OTHER";
        t.destinationHost = "a/OTHER";
    } else {
        t.destinationDos = "B:\\DST";
        t.destinationHost = "b/DST";
    }
    if (!t.alias && random() % 2 == 0) {
        tree.makeDir(t.destinationHost + "/TREE/SUB");
        tree.write(t.destinationHost + "/F0.DAT", "older F0");
        tree.write(t.destinationHost + "/TREE/SUB/S1.DAT", "older S1");
    }

    // Before: what must survive.
    const std::string src = tree.path("a/src"), dst = tree.path(t.destinationHost);
    Files sourceBefore = snapshot(src);
    Files outsideBefore = snapshot(tree.path("outside"));
    Files destinationBefore = t.alias ? Files{} : snapshot(dst);
    // What each destination file may hold when the operation wrote it: the source's content (a file
    // link's copy holds its target's).
    Files sourceContent = sourceBefore;
    if (fs::is_symlink(tree.path("a/src/FLINK"))) sourceContent["FLINK"] = outsideBefore["O1.TXT"];

    std::vector<std::string> paths;
    for (const std::string& m : t.marked) paths.push_back("A:\\SRC\\" + m);
    std::vector<const char*> pointers;
    for (const std::string& p : paths) pointers.push_back(p.c_str());
    fileops::Selection selection;
    selection.directory = "A:\\SRC";
    selection.paths = pointers.data();
    selection.count = pointers.size();

    // The faults of this trial.
    g_in.faultsLeft = 1 + static_cast<int>(random() % 3);
    g_in.chance = std::uniform_real_distribution<double>(0.005, 0.15)(random);
    g_in.keyChance = random() % 8 == 0 ? 0.05 : 0.0;
    g_in.key = random() % 2 ? 0x001B : 0x1E61;
    kbd::reset();
    win::input().key = NoKey;
    dos::setHostIo(injectingIo());
    fileops::EngineView view;
    int result = 0;
    if (t.remove) {
        // Delete, as the File menu does it: entry by entry in the source directory.
        if (!files::changeDirectory("A:\\SRC")) result = -1;
        for (const std::string& m : t.marked) {
            uint8_t attributes = 0;
            files::getAttributes(m.c_str(), &attributes);
            if (result == 0 && fileops::deleteEntry("A:\\SRC", m.c_str(), attributes) != 0) result = -1;
        }
    } else if (t.move) {
        result = fileops::moveMarkedEntries(selection, t.destinationDos.c_str(), view);
    } else {
        result = fileops::copyMarkedEntries(selection, t.destinationDos.c_str(), view);
    }
    dos::resetHostIo();
    kbd::reset();
    ++tally.trials;
    tally.failed += result != 0;

    // After: the three promises.
    std::vector<std::string> everything;
    Files sourceAfter = snapshot(src);
    Files destinationAfter = t.alias ? Files{} : snapshot(dst);
    Files outsideAfter = snapshot(tree.path("outside"));
    snapshot(tree.root(), &everything);
    std::string scenario = std::string(t.remove ? "delete" : t.move ? "move" : "copy") + " to " + t.destinationDos;

    for (const auto& [rel, bytes] : sourceBefore) {
        if (t.remove) break;  // deleting them was asked for
        auto s = sourceAfter.find(rel);
        if (s != sourceAfter.end() && s->second == bytes) continue;
        auto d = destinationAfter.find(rel);
        if (t.move && d != destinationAfter.end() && d->second == bytes) {
            ++tally.moved;
            continue;
        }
        report(tally, number, "a source file lost or changed", scenario + ": " + rel);
    }
    if (t.alias && !t.remove && result != -1) report(tally, number, "a copy onto the source itself went ahead", scenario);
    if (outsideAfter != outsideBefore) report(tally, number, "something outside changed", scenario);
    for (const auto& [rel, bytes] : destinationAfter) {
        if (isTemporary(rel)) continue;  // counted below
        auto before = destinationBefore.find(rel);
        if (before != destinationBefore.end() && before->second == bytes) continue;
        auto from = sourceContent.find(rel);
        if (from != sourceContent.end() && from->second == bytes) continue;
        report(tally, number, "a partial or foreign destination file", scenario + ": " + rel);
    }
    for (const std::string& rel : everything)
        if (isTemporary(rel)) report(tally, number, "a temporary file left", scenario + ": " + rel);
    if (dos::openHandleCount() != 0) report(tally, number, "handles left open", scenario);
}

long fromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return std::strtol(text, nullptr, 10);
}

TEST(FaultInjection, NothingIsLostWhateverTheHostFails) {
    const long trials = fromEnvironment("KOB_FAULT_TRIALS", 1000);
    const long seed = fromEnvironment("KOB_FAULT_SEED", 20261220);
    g_in.random.seed(static_cast<uint32_t>(seed));
    g_in.faults = 0;
    Tally tally;
    for (long i = 1; i <= trials; ++i) runTrial(i, tally);
    std::printf("fault injection: seed %ld, trials %ld, faults injected %ld, operations failed %ld, "
                "files moved %ld, violations %ld\n",
                seed, tally.trials, g_in.faults, tally.failed, tally.moved, tally.violations);
    EXPECT_EQ(tally.trials, trials);
    EXPECT_GT(g_in.faults, trials / 2);  // the run really failed the host often
    EXPECT_EQ(tally.violations, 0);
}

}  // namespace
