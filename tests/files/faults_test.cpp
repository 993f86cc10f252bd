// Fault injection through the DOS services' host calls: randomized copies and moves of files and trees
// with host failures (ENOSPC, EIO, EDQUOT, EROFS, EACCES, EXDEV, EINTR, short reads and writes, failing
// rename, link, in-host copy, fsync, syncfs and close) and keys at random points; after every trial the three promises are checked:
// no source byte is lost, nothing outside the marked entries changes, no destination file is replaced by
// a partial one and no "TMP*.$$$" stays. A second suite puts another program beside the operation, one
// that changes the tree between any two host calls, and checks that this never costs a file either.
// KOB_FAULT_TRIALS sets the number of trials of each (by default 1,000 and 3,000), KOB_FAULT_SEED the seed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

#include "files/copy.h"
#include "files/doslayer.h"
#include "files/engine.h"
#include "platform/dos/attr.h"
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
int fSyncfs(int) {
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
    io.syncfs = &fSyncfs;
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
    files::Selection selection;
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
    files::EngineView view;
    files::EngineResult result = files::EngineResult::Done;
    if (t.remove) {
        // Delete, as the File menu does it: entry by entry in the source directory.
        if (!files::changeDirectory("A:\\SRC")) result = files::EngineResult::Failed;
        for (const std::string& m : t.marked) {
            uint8_t attributes = 0;
            (void)files::getAttributes(m.c_str(), &attributes);
            if (result == files::EngineResult::Done &&
                files::deleteEntry("A:\\SRC", m.c_str(), attributes) != files::EngineResult::Done)
                result = files::EngineResult::Failed;
        }
    } else if (t.move) {
        result = files::moveMarkedEntries(selection, t.destinationDos.c_str(), view);
    } else {
        result = files::copyMarkedEntries(selection, t.destinationDos.c_str(), view);
    }
    dos::resetHostIo();
    kbd::reset();
    ++tally.trials;
    tally.failed += result != files::EngineResult::Done;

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
    if (t.alias && !t.remove && result != files::EngineResult::Failed) report(tally, number, "a copy onto the source itself went ahead", scenario);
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

// ---------------------------------------------------------------------------------------------------
// The second actor: another program changing the tree between any two host calls of an operation. It
// makes, deletes, renames, rewrites and swaps files for case variants, and renames directories. After each
// trial one checker compares the tree with a model of every file the trial knows: where it must be now,
// what it holds, and whether the operation had to say that it left something undone.

namespace {

enum class Operation { Copy, Move, Delete, Duplicate };
const char* const OperationNames[] = {"copy", "move", "delete", "duplicate"};

// A file the trial knows: one made before the operation, or one the actor made.
struct Item {
    std::string path;   // host path below the tree root now; empty once the actor removed it
    std::string bytes;  // what it holds; every item's bytes are unique in the trial
    bool marked = false;       // a marked entry or inside one
    bool destination = false;  // in the destination before the operation: it may be replaced
    bool made = false;         // by the actor
    bool written = false;      // by the actor
    std::string story;         // what the actor did to it
};

enum class Breach { OutsideChanged, SourceLost, ActorFileLost, TemporaryLeft, NotReported, HandlesOpen, Count };
const char* const BreachNames[] = {
    "a file outside the marked entries changed or disappeared",
    "a marked file is neither at the source nor at the destination",
    "a file the actor made or wrote inside a marked tree was lost",
    "a temporary file left",
    "something marked was left undone and not reported",
    "handles left open",
};

enum class HostCall {
    Open, Read, Write, Close, Fsync, Futimens, Rename, RenameNoReplace, Unlink, Mkdir, Rmdir, Statvfs, Fchmod,
    LinkUnnamed, CopyRange, Syncfs,
};
const char* const HostCallNames[] = {"open",   "read",  "write",   "close",  "fsync",       "futimens",
                                     "rename", "renameNoReplace", "unlink", "mkdir", "rmdir", "statvfs",
                                     "fchmod", "linkUnnamed",     "copyRange", "syncfs"};

// Case-insensitive, as DOS names are: rel is place or below it.
bool under(const std::string& rel, const std::string& place) {
    if (rel.size() < place.size()) return false;
    for (size_t i = 0; i < place.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(rel[i])) != std::toupper(static_cast<unsigned char>(place[i])))
            return false;
    return rel.size() == place.size() || rel[place.size()] == '/';
}

std::string parentOf(const std::string& rel) {
    size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// A host rename of the directory `from` to `to`: a path at or below it is now below `to`. True when the
// path moved.
bool movePath(std::string& path, const std::string& from, const std::string& to) {
    if (path.compare(0, from.size(), from) != 0 || (path.size() != from.size() && path[from.size()] != '/'))
        return false;
    path = to + path.substr(from.size());
    return true;
}
void movePaths(std::vector<std::string>& paths, const std::string& from, const std::string& to) {
    for (std::string& p : paths) movePath(p, from, to);
}

// The actor's actions, one table. Each picks its target among what is there now and keeps the model up
// to date; false when there was nothing to act on.
struct World;
bool createFile(World& w, std::string* what);
bool createInMarkedDirectory(World& w, std::string* what);
bool deleteFile(World& w, std::string* what);
bool renameFile(World& w, std::string* what);
bool replaceByCaseVariant(World& w, std::string* what);
bool writeInto(World& w, std::string* what);
bool renameDirectory(World& w, std::string* what);

struct ActorAction {
    const char* name;
    bool (*act)(World& w, std::string* what);
};
const ActorAction ActorActions[] = {
    {"create a file", createFile},
    {"create a file inside a marked directory", createInMarkedDirectory},
    {"delete a file", deleteFile},
    {"rename a file", renameFile},
    {"replace a file by a case variant", replaceByCaseVariant},
    {"write into a file", writeInto},
    {"rename a directory", renameDirectory},
};
constexpr size_t ActorActionCount = sizeof ActorActions / sizeof ActorActions[0];

// One trial's tree, its model and the actor's state.
struct World {
    testsupport::DosTree& tree;
    std::mt19937 random;
    Operation op = Operation::Copy;
    std::vector<Item> items;
    std::string sourceRoot = "a/src";          // where the source directory is now
    std::vector<std::string> markedPlaces;     // the marked entries' host paths now
    std::vector<std::string> destinations;     // every host path the destination had (a directory, or a file)
    std::string destinationDos;                // as the operation is given it
    std::string description;                   // the operation, for the traces

    // The actor.
    int actionsLeft = 0;
    double chance = 0;
    long calls = 0;
    int names = 0;               // fresh names made
    std::string progress;        // the engine's last entry line
    std::vector<std::string> steps;
    std::vector<long> actionCounts = std::vector<long>(ActorActionCount);

    World(testsupport::DosTree& t, uint32_t seed) : tree(t), random(seed) {}

    std::string host(const std::string& rel) const { return tree.path(rel); }
    std::string relative(const char* hostPath) const {
        std::string p = hostPath ? hostPath : "";
        const std::string& root = tree.root();
        if (p.compare(0, root.size(), root) == 0 && p.size() > root.size()) return p.substr(root.size() + 1);
        return p;
    }
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
    std::string fresh(const char* prefix, const char* extension) {
        return prefix + std::to_string(++names) + extension;
    }
    // Whether the item's file is there as the model has it (and not replaced by an engine's copy).
    bool holds(const Item& item) const { return !item.path.empty() && readHost(host(item.path)) == item.bytes; }
    std::vector<size_t> heldItems() const {
        std::vector<size_t> held;
        for (size_t i = 0; i < items.size(); ++i)
            if (holds(items[i])) held.push_back(i);
        return held;
    }
    bool insideMarked(const std::string& rel) const {
        for (const std::string& place : markedPlaces)
            if (under(rel, place)) return true;
        return false;
    }
    bool inDestination(const std::string& rel) const {
        for (const std::string& d : destinations)
            if (under(rel, d)) return true;
        return false;
    }
    // The directories of the tree now, below the source, the destination and (with outsideToo) the outside.
    std::vector<std::string> directories(bool outsideToo) const {
        std::vector<std::string> dirs;
        std::error_code ec;
        const std::string& root = tree.root();
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
            std::string rel = it->path().string().substr(root.size() + 1);
            if (under(rel, sourceRoot) || inDestination(rel) || (outsideToo && under(rel, "outside")))
                dirs.push_back(rel);
        }
        return dirs;
    }
    Item& add(const std::string& rel, std::string bytes) {
        tree.write(rel, bytes);
        Item item;
        item.path = rel;
        item.bytes = std::move(bytes);
        item.marked = insideMarked(rel);
        item.destination = inDestination(rel);
        items.push_back(item);
        return items.back();
    }

    // Called before every host call of the operation: maybe one action of the actor first.
    void beforeHostCall(HostCall call, const char* path) {
        ++calls;
        if (actionsLeft <= 0 || std::uniform_real_distribution<double>(0, 1)(random) >= chance) return;
        size_t a = pick(ActorActionCount);
        std::string what;
        if (!ActorActions[a].act(*this, &what)) return;
        --actionsLeft;
        ++actionCounts[a];
        std::string where = "before host call " + std::to_string(calls) + " " +
                            HostCallNames[static_cast<int>(call)];
        if (path) where += "(" + relative(path) + ")";
        if (!progress.empty()) where += " during \"" + progress + "\"";
        steps.push_back(what + ", " + where);
    }
};

// A new file of the actor's in one of the directories, with how the checker tells its story.
bool createIn(World& w, const std::vector<std::string>& dirs, const char* stem, const std::string& story,
              std::string* what) {
    if (dirs.empty()) return false;
    std::string rel = dirs[w.pick(dirs.size())] + "/" + w.fresh(stem, ".NEW");
    Item& item = w.add(rel, content(w.random, someSize(w.random)));
    item.made = true;
    item.story = "made by the actor" + story;
    *what = "create " + rel + story;
    return true;
}

bool createFile(World& w, std::string* what) { return createIn(w, w.directories(true), "N", "", what); }

bool createInMarkedDirectory(World& w, std::string* what) {
    std::vector<std::string> dirs;
    for (const std::string& d : w.directories(false))
        if (w.insideMarked(d)) dirs.push_back(d);
    return createIn(w, dirs, "M", " inside a marked directory", what);
}

bool deleteFile(World& w, std::string* what) {
    std::vector<size_t> held = w.heldItems();
    if (held.empty()) return false;
    Item& item = w.items[held[w.pick(held.size())]];
    if (::unlink(w.host(item.path).c_str()) != 0) return false;
    *what = "delete " + item.path;
    item.path.clear();
    return true;
}

bool renameFile(World& w, std::string* what) {
    std::vector<size_t> held = w.heldItems();
    if (held.empty()) return false;
    size_t i = held[w.pick(held.size())];
    std::string dir = parentOf(w.items[i].path);
    std::vector<size_t> siblings;
    for (size_t k : held)
        if (k != i && parentOf(w.items[k].path) == dir) siblings.push_back(k);
    // Half of the time onto a neighbour's name, which the host replaces.
    std::optional<size_t> replaced;
    if (!siblings.empty() && w.random() % 2) replaced = siblings[w.pick(siblings.size())];
    std::string to = replaced ? w.items[*replaced].path : dir + "/" + w.fresh("R", ".REN");
    Item& item = w.items[i];
    if (::rename(w.host(item.path).c_str(), w.host(to).c_str()) != 0) return false;
    *what = "rename " + item.path + " to " + to + (replaced ? " (replacing it)" : "");
    item.story += (item.story.empty() ? "" : ", ") + std::string("renamed by the actor from ") + item.path;
    item.path = to;
    if (replaced) w.items[*replaced].path.clear();
    return true;
}

bool replaceByCaseVariant(World& w, std::string* what) {
    std::vector<size_t> held = w.heldItems();
    if (held.empty()) return false;
    const Item& old = w.items[held[w.pick(held.size())]];
    std::string dir = parentOf(old.path), name = old.path.substr(dir.size() + 1), variant = name;
    bool hasUpper = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    for (char& c : variant) c = static_cast<char>(hasUpper ? std::tolower(static_cast<unsigned char>(c))
                                                           : std::toupper(static_cast<unsigned char>(c)));
    std::string to = dir + "/" + variant;
    if (variant == name || w.tree.exists(to)) return false;
    std::string from = old.path;
    bool marked = old.marked, destination = old.destination;
    if (::unlink(w.host(from).c_str()) != 0) return false;
    for (Item& it : w.items)
        if (it.path == from) it.path.clear();
    Item& item = w.add(to, content(w.random, someSize(w.random)));
    item.made = true;
    item.marked = item.marked || marked;
    item.destination = item.destination || destination;
    item.story = "made by the actor in place of " + from;
    *what = "replace " + from + " by " + to;
    return true;
}

bool writeInto(World& w, std::string* what) {
    std::vector<size_t> held = w.heldItems();
    if (held.empty()) return false;
    Item& item = w.items[held[w.pick(held.size())]];
    std::string chunk = content(w.random, 8 + w.random() % 57);
    off_t at = static_cast<off_t>(w.random() % (item.bytes.size() + 1));
    int fd = ::open(w.host(item.path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = ::pwrite(fd, chunk.data(), chunk.size(), at);
    ::close(fd);
    if (n <= 0) return false;
    item.bytes = readHost(w.host(item.path));
    item.written = true;
    item.story += (item.story.empty() ? "" : ", ") + std::string("written into by the actor");
    *what = "write " + std::to_string(n) + " bytes at " + std::to_string(at) + " into " + item.path;
    return true;
}

bool renameDirectory(World& w, std::string* what) {
    std::vector<std::string> dirs = w.directories(false);
    if (dirs.empty()) return false;
    std::string from = dirs[w.pick(dirs.size())];
    std::string to = parentOf(from) + "/" + w.fresh("D", "");
    if (::rename(w.host(from).c_str(), w.host(to).c_str()) != 0) return false;
    for (Item& item : w.items)
        if (movePath(item.path, from, to))
            item.story += (item.story.empty() ? "" : ", ") + ("its directory renamed by the actor from " + from);
    movePath(w.sourceRoot, from, to);
    movePaths(w.markedPlaces, from, to);
    // The destination's new name holds what was copied so far; the engine may make the old one again.
    std::vector<std::string> renamed = w.destinations;
    movePaths(renamed, from, to);
    for (const std::string& d : renamed)
        if (std::find(w.destinations.begin(), w.destinations.end(), d) == w.destinations.end())
            w.destinations.push_back(d);
    *what = "rename directory " + from + " to " + to;
    return true;
}

World* g_world = nullptr;

// The first path argument of a host call, for the trace.
inline const char* pathOf(const char* p) { return p; }
template <typename T>
const char* pathOf(T) {
    return nullptr;
}
template <typename... A>
const char* firstPath(A... args) {
    const char* path = nullptr;
    ((path = path ? path : pathOf(args)), ...);
    return path;
}

// Every host call lets the actor act first, then goes to the host.
template <auto Member, HostCall Call>
struct ActorHook;
template <typename R, typename... A, R (*dos::HostIo::*Member)(A...), HostCall Call>
struct ActorHook<Member, Call> {
    static R call(A... args) {
        if (g_world) g_world->beforeHostCall(Call, firstPath(args...));
        return (dos::realHostIo().*Member)(args...);
    }
};

dos::HostIo actorIo() {
    dos::HostIo io = dos::realHostIo();
    io.open = &ActorHook<&dos::HostIo::open, HostCall::Open>::call;
    io.read = &ActorHook<&dos::HostIo::read, HostCall::Read>::call;
    io.write = &ActorHook<&dos::HostIo::write, HostCall::Write>::call;
    io.close = &ActorHook<&dos::HostIo::close, HostCall::Close>::call;
    // No real flush, as for the injector: the checks need no disk.
    io.fsync = [](int) {
        if (g_world) g_world->beforeHostCall(HostCall::Fsync, nullptr);
        return 0;
    };
    io.syncfs = [](int) {
        if (g_world) g_world->beforeHostCall(HostCall::Syncfs, nullptr);
        return 0;
    };
    io.futimens = &ActorHook<&dos::HostIo::futimens, HostCall::Futimens>::call;
    io.rename = &ActorHook<&dos::HostIo::rename, HostCall::Rename>::call;
    io.renameNoReplace = &ActorHook<&dos::HostIo::renameNoReplace, HostCall::RenameNoReplace>::call;
    io.unlink = &ActorHook<&dos::HostIo::unlink, HostCall::Unlink>::call;
    io.mkdir = &ActorHook<&dos::HostIo::mkdir, HostCall::Mkdir>::call;
    io.rmdir = &ActorHook<&dos::HostIo::rmdir, HostCall::Rmdir>::call;
    io.statvfs = &ActorHook<&dos::HostIo::statvfs, HostCall::Statvfs>::call;
    io.fchmod = &ActorHook<&dos::HostIo::fchmod, HostCall::Fchmod>::call;
    io.linkUnnamed = &ActorHook<&dos::HostIo::linkUnnamed, HostCall::LinkUnnamed>::call;
    if (io.copyRange) io.copyRange = &ActorHook<&dos::HostIo::copyRange, HostCall::CopyRange>::call;
    return io;
}

struct Finding {
    Breach kind;
    std::string detail;
};

// The one checker: every item where it may be, no temporary file, no handle, and a report for what
// was left undone.
std::vector<Finding> check(const World& w, bool reported) {
    std::vector<Finding> found;
    std::vector<std::string> names;
    Files after = snapshot(w.tree.root(), &names);
    std::map<std::string, std::vector<std::string>> byBytes;
    for (const auto& [rel, bytes] : after) byBytes[bytes].push_back(rel);
    auto describe = [&](const Item& item) {
        std::string d = item.path + (item.story.empty() ? "" : " (" + item.story + ")");
        auto at = byBytes.find(item.bytes);
        if (at == byBytes.end()) return d + ": its bytes are nowhere";
        std::string where;
        for (const std::string& p : at->second) where += (where.empty() ? "" : ", ") + p;
        return d + ": its bytes are only at " + where;
    };

    std::string undone;
    for (const Item& item : w.items) {
        if (item.path.empty() || item.destination) continue;  // the actor took it away; or may be replaced
        auto at = after.find(item.path);
        bool atPlace = at != after.end() && at->second == item.bytes;
        bool inDestination = false;
        if (auto copies = byBytes.find(item.bytes); copies != byBytes.end())
            for (const std::string& p : copies->second) inDestination = inDestination || w.inDestination(p);

        if (!item.marked) {
            // The actor's own files outside the marked entries are its business, and so is a file it
            // renamed onto the destination's name.
            if (!item.made && !item.written && !atPlace && !w.inDestination(item.path))
                found.push_back({Breach::OutsideChanged, describe(item)});
            continue;
        }
        if (w.op == Operation::Delete) {
            if (!item.made && !item.written && atPlace) undone += " " + item.path + " (still there)";
            continue;
        }
        if (!atPlace && !inDestination)
            found.push_back({item.made || item.written ? Breach::ActorFileLost : Breach::SourceLost, describe(item)});
        if (item.made || item.written) continue;  // the operation may not have seen it
        if (!inDestination) undone += " " + item.path + " (not at the destination)";
        else if (w.op == Operation::Move && atPlace) undone += " " + item.path + " (still at the source)";
    }
    // A marked directory that a move or delete left behind, whatever it holds now.
    if (w.op == Operation::Move || w.op == Operation::Delete)
        for (const std::string& place : w.markedPlaces)
            if (fs::is_directory(fs::symlink_status(w.host(place))))
                undone += " " + place + " (the directory is still there)";
    if (!undone.empty() && !reported) found.push_back({Breach::NotReported, "undone:" + undone});
    for (const std::string& rel : names)
        if (isTemporary(rel)) found.push_back({Breach::TemporaryLeft, rel});
    if (dos::openHandleCount() != 0) found.push_back({Breach::HandlesOpen, std::to_string(dos::openHandleCount())});
    return found;
}

// An entry of the source directory: its host name and DOS name.
struct TopEntry {
    std::string host, dos;
    bool directory = false;
};

// The source, the outside and the destination of one trial, and its operation.
std::vector<TopEntry> buildWorld(World& w) {
    std::mt19937& random = w.random;
    auto size = [&] { return 16 + someSize(random); };  // never empty: every item's bytes are its own
    w.tree.mapDrives("A=a;B=b");
    w.tree.makeDir("outside/deep");
    w.add("outside/O1.TXT", content(random, size()));
    w.add("outside/deep/O2.TXT", content(random, size()));

    w.tree.makeDir("a/src");
    std::vector<TopEntry> top;
    for (int i = 0, n = 1 + static_cast<int>(random() % 3); i < n; ++i) {
        std::string name = "F" + std::to_string(i) + ".DAT";
        top.push_back({name, name, false});
    }
    if (random() % 3 == 0) top.push_back({"low.txt", "LOW.TXT", false});  // a host name in lower case
    if (random() % 3 != 0) top.push_back({"TREE", "TREE", true});
    const int ops = static_cast<int>(random() % 20);
    w.op = ops < 6 ? Operation::Copy : ops < 13 ? Operation::Move : ops < 16 ? Operation::Delete : Operation::Duplicate;

    std::vector<TopEntry> marked;
    if (w.op == Operation::Duplicate) {
        marked.push_back(top[random() % top.size()]);
    } else {
        for (const TopEntry& e : top)
            if (random() % 3 != 0) marked.push_back(e);
        if (marked.empty()) marked.push_back(top[random() % top.size()]);
    }
    for (const TopEntry& e : marked) w.markedPlaces.push_back("a/src/" + e.host);

    // The destination: a directory for Copy and Move, a new name beside the entry for Duplicate, or, for
    // a file, now and then the name of an unmarked neighbour, which the duplicate replaces.
    std::string& destinationDos = w.destinationDos;
    if (w.op == Operation::Copy || w.op == Operation::Move) {
        bool sameDrive = random() % 3 == 0;
        destinationDos = sameDrive ? "A:\\OTHER" : "B:\\DST";
        w.destinations.push_back(sameDrive ? "a/OTHER" : "b/DST");
    } else if (w.op == Operation::Duplicate) {
        std::string name = marked[0].directory ? "DUPTREE" : "DUP.DAT";
        if (!marked[0].directory && random() % 3 == 0)
            for (const TopEntry& e : top)
                if (!e.directory && e.host != marked[0].host && e.host == e.dos) name = e.host;
        destinationDos = name;
        w.destinations.push_back("a/src/" + name);
    }

    for (const TopEntry& e : top) {
        if (e.directory) {
            w.tree.makeDir("a/src/TREE/SUB");
            w.add("a/src/TREE/T1.DAT", content(random, size()));
            w.add("a/src/TREE/SUB/S1.DAT", content(random, size()));
            w.add("a/src/TREE/SUB/S2.DAT", content(random, size()));
        } else {
            w.add("a/src/" + e.host, content(random, size()));
        }
    }
    if ((w.op == Operation::Copy || w.op == Operation::Move) && random() % 2 == 0) {
        const std::string& d = w.destinations[0];
        w.tree.makeDir(d + "/TREE/SUB");
        w.add(d + "/F0.DAT", content(random, size()));
        w.add(d + "/TREE/SUB/S1.DAT", content(random, size()));
        // A listing of its own: one just like the source's would count as the source directory.
        w.add(d + "/OLD.DAT", content(random, size()));
    }

    w.description = std::string(OperationNames[static_cast<int>(w.op)]) + " of";
    for (const TopEntry& e : marked) w.description += " " + e.dos;
    if (!destinationDos.empty()) w.description += " to " + destinationDos;
    return marked;
}

// Delete and Duplicate as the File menu does them, over the engine and the file layer; true when
// something failed (the menu shows which entries stayed, or an alert).
bool deleteAsTheMenuDoes(const std::vector<TopEntry>& marked, const std::vector<uint8_t>& attributes,
                         const std::vector<dos::HostId>& listed) {
    if (!files::changeDirectory("A:\\SRC")) return true;
    bool failed = false;
    for (size_t i = 0; i < marked.size(); ++i)
        if (files::deleteEntry("A:\\SRC", marked[i].dos.c_str(), attributes[i], &listed[i]) != files::EngineResult::Done)
            failed = true;
    return failed;
}

bool duplicateAsTheMenuDoes(const TopEntry& entry, const std::string& answer, const dos::HostId& listed) {
    std::vector<unsigned char> buffer(files::CopyBufferBytes);
    if (!files::changeDirectory("A:\\SRC")) return true;
    win::input().key = NoKey;
    if (!files::stillListed(entry.dos.c_str(), listed)) return true;
    files::CopyAs as;
    as.listed = &listed;
    if (!entry.directory)
        return files::sameFile(entry.dos.c_str(), answer.c_str()) ||
               files::copyFile(entry.dos.c_str(), answer.c_str(), buffer.data(), files::CopyBufferBytes,
                               files::CopyFlush::Always, files::CopyOnto::Anything, as) != files::CopyResult::Done;
    if (files::makeDirectory(answer.c_str()).failed() || files::enterDirectory(entry.dos.c_str()).failed()) return true;
    std::string target = "A:\\SRC\\" + answer;
    const files::EngineResult result = files::destinationInside(target.c_str())
                                           ? files::EngineResult::Failed
                                           : files::copyTree(target.c_str(), buffer.data(), files::CopyBufferBytes);
    files::changeDirectory("A:\\SRC");
    return result != files::EngineResult::Done;
}

struct ActorTally {
    long trials = 0, actions = 0, failed = 0;
    std::vector<long> actionCounts = std::vector<long>(ActorActionCount);
    std::vector<long> breaches = std::vector<long>(static_cast<size_t>(Breach::Count));
    std::vector<std::vector<std::string>> examples = std::vector<std::vector<std::string>>(
        static_cast<size_t>(Breach::Count));
    long violations() const {
        long n = 0;
        for (long b : breaches) n += b;
        return n;
    }
};

constexpr size_t ExamplesPerKind = 3;
constexpr long ActorTrials = 3000;  // by default: a few seconds

void runActorTrial(long number, uint32_t seed, ActorTally& tally) {
    static const std::string base = treeBase();
    std::optional<testsupport::DosTree> scratch;
    if (base.empty()) scratch.emplace();
    else scratch.emplace(base);
    World w(*scratch, seed);
    std::vector<TopEntry> marked = buildWorld(w);

    std::vector<std::string> paths;
    for (const TopEntry& e : marked) paths.push_back("A:\\SRC\\" + e.dos);
    std::vector<const char*> pointers;
    for (const std::string& p : paths) pointers.push_back(p.c_str());
    files::Selection selection;
    selection.directory = "A:\\SRC";
    selection.paths = pointers.data();
    selection.count = pointers.size();
    // The attributes and host files as the viewer's listing gave them before the command.
    std::vector<uint8_t> attributes(marked.size());
    std::vector<dos::HostId> listed(marked.size());
    files::changeDirectory("A:\\SRC");
    for (size_t i = 0; i < marked.size(); ++i) {
        (void)files::getAttributes(marked[i].dos.c_str(), &attributes[i]);
        dos::FindData f;
        if (files::findFirst(marked[i].dos.c_str(), dos::AttrAll, &f).ok()) {
            listed[i] = f.host;
            dos::findClose(&f);
        }
    }
    selection.listed = listed.data();

    struct Seen {
        World* world;
        bool alerted = false;
    } seen{&w};
    files::EngineView view;
    view.context = &seen;
    view.writeRow = [](void* c, int column, const char* text, bool) {
        if (column != 0) return;
        std::string line = text;
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        static_cast<Seen*>(c)->world->progress = line;
    };
    view.alert = [](void* c, const char*) { static_cast<Seen*>(c)->alerted = true; };

    w.actionsLeft = 1 + static_cast<int>(w.random() % 3);
    w.chance = std::uniform_real_distribution<double>(0.01, 0.3)(w.random);
    kbd::reset();
    win::input().key = NoKey;
    g_world = &w;
    dos::setHostIo(actorIo());
    bool failed = false;
    switch (w.op) {
    case Operation::Copy:
        failed = files::copyMarkedEntries(selection, w.destinationDos.c_str(), view) != files::EngineResult::Done;
        break;
    case Operation::Move:
        failed = files::moveMarkedEntries(selection, w.destinationDos.c_str(), view) != files::EngineResult::Done;
        break;
    case Operation::Delete: failed = deleteAsTheMenuDoes(marked, attributes, listed); break;
    case Operation::Duplicate: failed = duplicateAsTheMenuDoes(marked[0], w.destinationDos, listed[0]); break;
    }
    dos::resetHostIo();
    g_world = nullptr;
    kbd::reset();

    ++tally.trials;
    tally.failed += failed;
    for (size_t a = 0; a < ActorActionCount; ++a) {
        tally.actionCounts[a] += w.actionCounts[a];
        tally.actions += w.actionCounts[a];
    }
    for (const Finding& f : check(w, failed || seen.alerted)) {
        size_t k = static_cast<size_t>(f.kind);
        ++tally.breaches[k];
        if (tally.examples[k].size() >= ExamplesPerKind) continue;
        std::string trace = "trial " + std::to_string(number) + " (KOB_FAULT_SEED=" + std::to_string(seed) +
                            " KOB_FAULT_TRIALS=1 repeats it): " + w.description + ", " +
                            (failed || seen.alerted ? "reported a failure" : "reported success");
        if (w.steps.empty()) trace += "\n      actor: nothing";
        for (const std::string& s : w.steps) trace += "\n      actor: " + s;
        trace += "\n      " + f.detail;
        tally.examples[k].push_back(trace);
    }
}


TEST(FaultSuite, ASecondActorChangingTheTreeNeverCostsAFile) {
    const long trials = fromEnvironment("KOB_FAULT_TRIALS", ActorTrials);
    const long seed = fromEnvironment("KOB_FAULT_SEED", 20261220);
    ActorTally tally;
    // Each trial has a seed of its own, so that one trial can be run again alone.
    for (long i = 1; i <= trials; ++i) runActorTrial(i, static_cast<uint32_t>(seed + i - 1), tally);

    auto perThousand = [&](long n) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", 1000.0 * static_cast<double>(n) / static_cast<double>(trials));
        return std::string(text);
    };
    std::string summary = "second actor: seed " + std::to_string(seed) + ", trials " + std::to_string(tally.trials) +
                          ", actor actions " + std::to_string(tally.actions) + ", operations that reported a failure " +
                          std::to_string(tally.failed) + ", violations " + std::to_string(tally.violations());
    for (size_t a = 0; a < ActorActionCount; ++a)
        summary += "\n  action " + std::string(ActorActions[a].name) + ": " + std::to_string(tally.actionCounts[a]);
    for (size_t k = 0; k < tally.breaches.size(); ++k) {
        summary += "\n  violation " + std::string(BreachNames[k]) + ": " + std::to_string(tally.breaches[k]) + " (" +
                   perThousand(tally.breaches[k]) + " per 1,000 trials)";
        for (const std::string& e : tally.examples[k]) summary += "\n    " + e;
    }
    std::printf("%s\n", summary.c_str());
    EXPECT_EQ(tally.trials, trials);
    EXPECT_GT(tally.actions, trials / 2);  // the actor really acted
    EXPECT_EQ(tally.violations(), 0) << "the violations and their traces are listed above";
}

}  // namespace
