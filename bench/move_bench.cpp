// Moves from one file system to another and deletes of whole trees, side by side with the host's tools:
// a tree of 5,000, 10,000 and 20,000 small files moved by the engine from a tmpfs (KOB_BENCH_TMPFS, default
// /dev/shm) to the disk under the benchmark's build directory (KOB_BENCH_DIR to choose another), against
// `cp -a` + `sync -f` + `rm -rf` (the same work with the same guarantee: nothing removed before its copy is on
// the disk) and against `mv`; one 1 GiB file moved the same way against `mv`; and a tree of 20,000 files
// deleted by the engine against `rm -rf`.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/engine.h"
#include "files/doslayer.h"
#include "platform/dos/attr.h"
#include "platform/dos/drives.h"
#include "platform/dos/names.h"
#include "window/input.h"
#include "measure.h"

using namespace kob;
using namespace kob::bench;
namespace fs = std::filesystem;

namespace {

constexpr int FilesPerDirectory = 200;
constexpr size_t SmallFileBytes = 1500;

struct Places {
    std::string from;  // drive A:, on the tmpfs
    std::string to;    // drive B:, on the disk
    ~Places() {
        std::error_code ec;
        if (!from.empty()) fs::remove_all(from, ec);
        if (!to.empty()) fs::remove_all(to, ec);
    }
};

const Places& places() {
    static Places p = [] {
        Places made;
        const char* tmpfs = std::getenv("KOB_BENCH_TMPFS");
        // Named for the process: two runs at once (two builds side by side) never share a tree.
        const std::string own = std::to_string(::getpid());
        made.from = std::string(tmpfs ? tmpfs : "/dev/shm") + "/kob-move-bench-";
        made.from += own;
        const char* disk = std::getenv("KOB_BENCH_DIR");
        made.to = disk ? std::string(disk) : fs::current_path().string() + "/benchtmp";
        made.to += "-move-";
        made.to += own;
        fs::remove_all(made.from);
        fs::remove_all(made.to);
        fs::create_directories(made.from);
        fs::create_directories(made.to);
        return made;
    }();
    return p;
}

// A: and B: on the two places while a benchmark here runs; the other benchmarks' drives come back after.
struct OwnDrives {
    std::string before;
    OwnDrives() {
        for (int d = 0; d < 26; ++d)
            if (dos::driveMapped(d)) before += std::string(before.empty() ? "" : ";") + char('A' + d) + "=" + dos::driveRoot(d);
        dos::setDriveMap("A=" + places().from + ";B=" + places().to);
    }
    ~OwnDrives() {
        if (!before.empty()) dos::setDriveMap(before);
        dos::forgetAllNames();
    }
};

// A tree of `files` small files, 200 a directory, as host directory <root>/tree.
void makeTree(const std::string& root, int files) {
    const std::string small(SmallFileBytes, 's');
    for (int f = 0; f < files; ++f) {
        const std::string dir = root + "/tree/D" + std::to_string(f / FilesPerDirectory);
        if (f % FilesPerDirectory == 0) fs::create_directories(dir);
        const int fd = ::open((dir + "/F" + std::to_string(f % FilesPerDirectory) + ".TXT").c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) continue;
        if (::write(fd, small.data(), small.size()) < 0) {}
        ::close(fd);
    }
}

// Both sides empty and on the disk, the names forgotten: every run starts alike.
void clearBoth() {
    const Places& p = places();
    std::error_code ec;
    fs::remove_all(p.from + "/tree", ec);
    fs::remove_all(p.to + "/tree", ec);
    ::sync();
    dos::forgetAllNames();
}

// User and system time of a timed part: this process's, or its children's (a command's).
struct CpuTime {
    int who;
    double milliseconds = 0;
    struct rusage before {};
    explicit CpuTime(int whose) : who(whose) {}
    static double of(const struct rusage& u) {
        auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
        return ms(u.ru_utime) + ms(u.ru_stime);
    }
    void start() { ::getrusage(who, &before); }
    void stop() {
        struct rusage after {};
        ::getrusage(who, &after);
        milliseconds += of(after) - of(before);
    }
};

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// The engine's Move of one marked entry of A:\ (a path) to B:\, as the File menu hands it over.
bool moveWithKob(const char* path) {
    const char* paths[] = {path};
    files::Selection s;
    s.directory = "A:\\";
    s.paths = paths;
    s.count = 1;
    files::changeDirectory("A:\\");
    win::input().key = NoKey;
    return files::moveMarkedEntries(s, "B:\\", files::EngineView{}) == files::EngineResult::Done;
}

struct MoveTimes {
    double kob = 0, peer = 0, mv = 0;
    bool moved = false;
};

MoveTimes moveRound(int files) {
    const Places& p = places();
    MoveTimes t;
    clearBoth();
    makeTree(p.from, files);
    t.kob = millisecondsOf([&] { t.moved = moveWithKob("A:\\TREE") && !fs::exists(p.from + "/tree"); });
    clearBoth();
    makeTree(p.from, files);
    t.peer = millisecondsOf([&] {
        run("cp -a '" + p.from + "/tree' '" + p.to + "/tree' && sync -f '" + p.to + "/tree' && rm -rf '" + p.from +
            "/tree'");
    });
    clearBoth();
    makeTree(p.from, files);
    t.mv = millisecondsOf([&] { run("mv '" + p.from + "/tree' '" + p.to + "/tree'"); });
    return t;
}

// Each size moved by Kob, by cp -a + sync -f + rm -rf and by mv in turns, round after round: the medians,
// Kob's share of the peer's time at 20,000 files, how Kob's time grows from 5,000 to 20,000 files (the
// exponent log(t20k / t5k) / log(4): 1 for a cost per file that stays the same), and Kob's last round at
// 20,000 files over its first (above 1: slower on every repeat).
void FileOps_MoveTree_KobAndPeers(benchmark::State& state) {
    const OwnDrives drives;
    const int sizes[] = {5000, 10000, 20000};
    std::vector<double> kob[3], peer[3], mv[3];
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const MoveTimes t = moveRound(sizes[i]);
            if (!t.moved) state.SkipWithError("move failed");
            kob[i].push_back(t.kob);
            peer[i].push_back(t.peer);
            mv[i].push_back(t.mv);
        }
    }
    clearBoth();
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(sizes[i] / 1000) + "k";
        state.counters["kob_" + n + "_ms"] = median(kob[i]);
        state.counters["peer_" + n + "_ms"] = median(peer[i]);
        state.counters["mv_" + n + "_ms"] = median(mv[i]);
    }
    const double k5 = median(kob[0]), k20 = median(kob[2]), p20 = median(peer[2]), m20 = median(mv[2]);
    state.counters["ratio_20k"] = p20 > 0 ? k20 / p20 : 0;
    state.counters["ratio_mv_20k"] = m20 > 0 ? k20 / m20 : 0;
    state.counters["kob_growth"] = k5 > 0 ? std::log(k20 / k5) / std::log(4.0) : 0;
    state.counters["kob_repeat"] = kob[2].size() > 1 && kob[2].front() > 0 ? kob[2].back() / kob[2].front() : 0;
}

// One 1 GiB file moved by the engine's Move from the tmpfs to the disk, and by mv, in turns: the medians and
// their ratio. Kob's includes the flush that comes before the source goes; mv's has none.
void FileOps_MoveFile1GiB_KobAndMv(benchmark::State& state) {
    const OwnDrives drives;
    const Places& p = places();
    auto makeBig = [&] {
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
        const int fd = ::open((p.from + "/BIG.BIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int i = 0; fd >= 0 && i < 1024; ++i)
            if (::write(fd, chunk.data(), chunk.size()) < 0) break;
        if (fd >= 0) ::close(fd);
    };
    auto clearBig = [&] {
        std::error_code ec;
        fs::remove(p.from + "/BIG.BIN", ec);
        fs::remove(p.to + "/BIG.BIN", ec);
        ::sync();
        dos::forgetAllNames();
    };
    std::vector<double> kob, mv;
    for (auto _ : state) {
        clearBig();
        makeBig();
        bool moved = false;
        kob.push_back(millisecondsOf([&] { moved = moveWithKob("A:\\BIG.BIN"); }));
        if (!moved || fs::exists(p.from + "/BIG.BIN")) state.SkipWithError("move failed");
        clearBig();
        makeBig();
        mv.push_back(millisecondsOf([&] { run("mv '" + p.from + "/BIG.BIN' '" + p.to + "/BIG.BIN'"); }));
    }
    clearBig();
    state.counters["kob_ms"] = median(kob);
    state.counters["mv_ms"] = median(mv);
    state.counters["ratio"] = median(mv) > 0 ? median(kob) / median(mv) : 0;
}

// A tree of 20,000 files on the disk deleted by the engine's delete of a marked directory and by rm -rf, in
// turns: the medians and their ratio, and the median of the pairs' ratios (`pair_ratio`: a disk whose speed
// drifts, a shared one, slows both of a pair alike).
void FileOps_DeleteTree20k_KobAndRmRf(benchmark::State& state) {
    const OwnDrives drives;
    const Places& p = places();
    std::vector<double> kob, rm, pairs;
    CpuTime kobCpu(RUSAGE_SELF), rmCpu(RUSAGE_CHILDREN);
    for (auto _ : state) {
        clearBoth();
        makeTree(p.to, 20000);
        ::sync();
        files::changeDirectory("B:\\");
        win::input().key = NoKey;
        bool gone = false;
        kobCpu.start();
        kob.push_back(millisecondsOf([&] {
            gone = files::deleteEntry("B:\\", "TREE", dos::AttrDirectory) == files::EngineResult::Done &&
                   !fs::exists(p.to + "/tree");
        }));
        kobCpu.stop();
        if (!gone) state.SkipWithError("delete failed");
        clearBoth();
        makeTree(p.to, 20000);
        ::sync();
        rmCpu.start();
        rm.push_back(millisecondsOf([&] { run("rm -rf '" + p.to + "/tree'"); }));
        rmCpu.stop();
        pairs.push_back(rm.back() > 0 ? kob.back() / rm.back() : 0);
    }
    clearBoth();
    state.counters["kob_ms"] = median(kob);
    state.counters["rm_ms"] = median(rm);
    state.counters["ratio"] = median(rm) > 0 ? median(kob) / median(rm) : 0;
    state.counters["pair_ratio"] = median(pairs);
    // The processor time of each, user and system, per run: what the disk's waits do not blur.
    state.counters["kob_cpu_ms"] = kobCpu.milliseconds / static_cast<double>(kob.size());
    state.counters["rm_cpu_ms"] = rmCpu.milliseconds / static_cast<double>(rm.size());
}

}  // namespace

BENCHMARK(FileOps_MoveTree_KobAndPeers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FileOps_MoveFile1GiB_KobAndMv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FileOps_DeleteTree20k_KobAndRmRf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
