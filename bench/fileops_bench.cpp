// The copy engine against cp -a on the same data, side by side: one 1 GiB file, a tree of 20,000 small
// files, 20,000 small files in one directory, and 20,000 and 70,000 marked files of one directory copied
// as the Copy command copies marked entries (against cp -r), on the disk under the benchmark's build
// directory (KOB_BENCH_DIR to choose another).
// Both copy as the Copy operation does: to new names, which it does not force to the disk one by one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

#include "files/copy.h"
#include "files/doslayer.h"
#include "files/engine.h"
#include "platform/dos/drives.h"
#include "platform/dos/names.h"
#include "window/input.h"
#include "measure.h"

using namespace kob;
using namespace kob::bench;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t BigFileBytes = 1ull << 30;
constexpr int TreeDirectories = 100;
constexpr int FilesPerDirectory = 200;  // 20,000 files
constexpr int FlatFiles = 20000;        // in one directory: its name table grows with every copy
constexpr size_t SmallFileBytes = 1500;

// Named for the process: two runs at once (two builds side by side) never share a tree.
std::string baseDir() {
    const char* chosen = std::getenv("KOB_BENCH_DIR");
    std::string base = chosen ? std::string(chosen) : fs::current_path().string() + "/benchtmp";
    base += '-';
    base += std::to_string(::getpid());
    return base;
}

// The data goes when the benchmark program ends: a gibibyte is not left on the disk.
struct Scratch {
    std::string dir;
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};
Scratch g_scratch;

// The data, made once per run: A: holds the sources, B: the copies.
const std::string& data() {
    static std::string base = [] {
        std::string b = baseDir();
        fs::remove_all(b);
        fs::create_directories(b + "/a/tree");
        fs::create_directories(b + "/b");
        std::string small(SmallFileBytes, 's');
        auto write = [&](const std::string& path) {
            int sfd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (sfd < 0) return;
            if (::write(sfd, small.data(), small.size()) < 0) {}
            ::close(sfd);
        };
        for (int d = 0; d < TreeDirectories; ++d) {
            std::string dir = b + "/a/tree/D" + std::to_string(d);
            fs::create_directories(dir);
            for (int f = 0; f < FilesPerDirectory; ++f) write(dir + "/F" + std::to_string(f) + ".TXT");
        }
        fs::create_directories(b + "/a/flat");
        for (int f = 0; f < FlatFiles; ++f) write(b + "/a/flat/F" + std::to_string(f) + ".TXT");
        ::sync();
        dos::setDriveMap("A=" + b + "/a;B=" + b + "/b");
        g_scratch.dir = b;
        return b;
    }();
    return base;
}

// The big file, made only when a benchmark of it runs.
void bigFile() {
    static const bool made = [] {
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
        int fd = ::open((data() + "/a/BIG.BIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (uint64_t done = 0; fd >= 0 && done < BigFileBytes; done += chunk.size())
            if (::write(fd, chunk.data(), chunk.size()) < 0) break;
        if (fd >= 0) ::close(fd);
        ::sync();
        dos::forgetAllNames();
        return true;
    }();
    (void)made;
}

// A directory of `count` small files, made only when a benchmark of it runs: host a/<host>, DOS A:\\<dos>.
void markedFiles(const char* host, int count) {
    const std::string dir = data() + "/a/" + host;
    if (fs::exists(dir)) return;
    fs::create_directories(dir);
    std::string small(SmallFileBytes, 'm');
    for (int f = 0; f < count; ++f) {
        int fd = ::open((dir + "/M" + std::to_string(f) + ".TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) continue;
        if (::write(fd, small.data(), small.size()) < 0) {}
        ::close(fd);
    }
    ::sync();
    dos::forgetAllNames();
}

void clearCopies() {
    fs::remove_all(data() + "/b");
    fs::create_directories(data() + "/b");
    dos::forgetAllNames();
    ::sync();
}

// User and system time of the timed part, reported per item: this process's for Kob, the children's for
// cp -a. The machine may be shared, so the two times tell more than the wall time alone.
struct CpuTimes {
    int who;
    double user = 0, system = 0;
    struct rusage before {};
    explicit CpuTimes(int whose) : who(whose) {}
    void start() { ::getrusage(who, &before); }
    void stop() {
        struct rusage after {};
        ::getrusage(who, &after);
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        user += seconds(after.ru_utime) - seconds(before.ru_utime);
        system += seconds(after.ru_stime) - seconds(before.ru_stime);
    }
    void report(benchmark::State& state, double items) const {
        state.counters["user_us"] = user * 1e6 / items;
        state.counters["sys_us"] = system * 1e6 / items;
    }
};

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

void FileOps_File1GiB_Kob(benchmark::State& state) {
    bigFile();
    std::vector<unsigned char> buffer(files::CopyBufferBytes);
    for (auto _ : state) {
        state.PauseTiming();
        clearCopies();
        state.ResumeTiming();
        if (files::copyFile("A:\\BIG.BIN", "B:\\BIG.BIN", buffer.data(), files::CopyBufferBytes,
                            files::CopyFlush::WhenReplacing) != files::CopyResult::Done)
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigFileBytes));
}

void FileOps_File1GiB_CpA(benchmark::State& state) {
    bigFile();
    for (auto _ : state) {
        state.PauseTiming();
        clearCopies();
        state.ResumeTiming();
        run("cp -a '" + data() + "/a/BIG.BIN' '" + data() + "/b/BIG.BIN'");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigFileBytes));
}

// The engine's copy of the directory A:\<name> (host a/<host>) into B:\<name>, the way Copy copies a
// marked directory.
// Ready for a copy of A:\<name> into an empty B:\<name>.
void prepareKobCopy(const std::string& from, const std::string& to) {
    clearCopies();
    (void)files::makeDirectory(to.c_str());
    files::changeDirectory(from.c_str());
    win::input().key = NoKey;
}

bool copyWithKob(const std::string& to, std::vector<unsigned char>& buffer) {
    return files::copyTree(to.c_str(), buffer.data(), files::CopyBufferBytes, files::CopyFlush::WhenReplacing) ==
           files::EngineResult::Done;
}

std::string cpCommand(const char* host, const char* name) {
    return "cp -a '" + data() + "/a/" + host + "' '" + data() + "/b/" + name + "'";
}

void copyDirectoryWithKob(benchmark::State& state, const char* name, int64_t files) {
    data();
    std::vector<unsigned char> buffer(files::CopyBufferBytes);
    const std::string from = std::string("A:\\") + name, to = std::string("B:\\") + name;
    CpuTimes cpu(RUSAGE_SELF);
    for (auto _ : state) {
        state.PauseTiming();
        prepareKobCopy(from, to);
        state.ResumeTiming();
        cpu.start();
        if (!copyWithKob(to, buffer)) state.SkipWithError("copy failed");
        cpu.stop();
    }
    state.SetItemsProcessed(state.iterations() * files);
    cpu.report(state, static_cast<double>(state.iterations() * files));
}

void copyDirectoryWithCp(benchmark::State& state, const char* host, const char* name, int64_t files) {
    data();
    CpuTimes cpu(RUSAGE_CHILDREN);
    for (auto _ : state) {
        state.PauseTiming();
        clearCopies();
        state.ResumeTiming();
        cpu.start();
        run(cpCommand(host, name));
        cpu.stop();
    }
    state.SetItemsProcessed(state.iterations() * files);
    cpu.report(state, static_cast<double>(state.iterations() * files));
}

void FileOps_Tree20k_Kob(benchmark::State& state) {
    copyDirectoryWithKob(state, "TREE", TreeDirectories * FilesPerDirectory);
}
void FileOps_Tree20k_CpA(benchmark::State& state) {
    copyDirectoryWithCp(state, "tree", "TREE", TreeDirectories * FilesPerDirectory);
}
// The tree copied by Kob and by cp -a in turns, pair after pair, so that a machine whose speed drifts
// (a shared one) slows both alike: `ratio` is the median of the pairs' ratios of wall time.
void FileOps_Tree20k_KobOverCpA(benchmark::State& state) {
    data();
    std::vector<unsigned char> buffer(files::CopyBufferBytes);
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, kobMs, cpMs;
    for (auto _ : state) {
        prepareKobCopy("A:\\TREE", "B:\\TREE");
        const auto kobStart = Clock::now();
        if (!copyWithKob("B:\\TREE", buffer)) state.SkipWithError("copy failed");
        const auto kobEnd = Clock::now();
        clearCopies();
        const auto cpStart = Clock::now();
        run(cpCommand("tree", "TREE"));
        const auto cpEnd = Clock::now();
        kobMs.push_back(std::chrono::duration<double, std::milli>(kobEnd - kobStart).count());
        cpMs.push_back(std::chrono::duration<double, std::milli>(cpEnd - cpStart).count());
        ratios.push_back(kobMs.back() / cpMs.back());
    }
    state.counters["ratio"] = median(ratios);
    state.counters["kob_ms"] = median(kobMs);
    state.counters["cp_ms"] = median(cpMs);
}

void FileOps_Flat20k_Kob(benchmark::State& state) { copyDirectoryWithKob(state, "FLAT", FlatFiles); }
void FileOps_Flat20k_CpA(benchmark::State& state) { copyDirectoryWithCp(state, "flat", "FLAT", FlatFiles); }

// Every file of A:\\<dos> marked, in the order a viewer lists them, the way Copy hands them over.
struct MarkedSelection {
    std::string directory;
    std::vector<std::string> paths;
    std::vector<const char*> pointers;
    files::Selection selection() const { return {directory.c_str(), pointers.data(), pointers.size()}; }
};

MarkedSelection markAll(const char* host, const char* dos) {
    MarkedSelection m;
    m.directory = std::string("A:\\") + dos;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data() + "/a/" + host)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) m.paths.push_back(m.directory + "\\" + n);
    for (const std::string& p : m.paths) m.pointers.push_back(p.c_str());
    return m;
}

// One copy of the marked files of A:\\<dos> into B:\\<dos> by the engine, and one of the directory by cp -r;
// the wall times in milliseconds.
struct PairTimes {
    double kob = 0, cp = 0;
    bool copied = false;  // Kob's copy succeeded
};
PairTimes copyMarkedPair(const char* host, const char* dos, const MarkedSelection& marked) {
    PairTimes t;
    const std::string to = std::string("B:\\") + dos;
    clearCopies();
    files::changeDirectory(marked.directory.c_str());
    win::input().key = NoKey;
    t.kob = millisecondsOf(
        [&] {
            t.copied =
                files::copyMarkedEntries(marked.selection(), to.c_str(), files::EngineView{}) == files::EngineResult::Done;
        });
    clearCopies();
    t.cp = millisecondsOf([&] { run("cp -r '" + data() + "/a/" + host + "' '" + data() + "/b/" + dos + "'"); });
    return t;
}

// 20,000 and then 70,000 marked files of one directory, each copied by Kob and by cp -r in turns: the
// median times, Kob's share of cp -r's at each size, and how each grows with the directory: the exponent
// log(t70k / t20k) / log(3.5), 1 for a cost per file that stays the same, 2 for one that grows with it.
void FileOps_Marked20k70k_KobAndCpR(benchmark::State& state) {
    data();
    markedFiles("m20k", 20000);
    markedFiles("m70k", 70000);
    const MarkedSelection small = markAll("m20k", "M20K"), large = markAll("m70k", "M70K");
    std::vector<double> kob20, cp20, kob70, cp70;
    for (auto _ : state) {
        const PairTimes a = copyMarkedPair("m20k", "M20K", small);
        const PairTimes b = copyMarkedPair("m70k", "M70K", large);
        if (!a.copied || !b.copied) state.SkipWithError("copy failed");
        kob20.push_back(a.kob);
        cp20.push_back(a.cp);
        kob70.push_back(b.kob);
        cp70.push_back(b.cp);
    }
    clearCopies();
    const double k20 = median(kob20), c20 = median(cp20), k70 = median(kob70), c70 = median(cp70);
    const double sizes = std::log(70000.0 / 20000.0);
    state.counters["kob_20k_ms"] = k20;
    state.counters["cp_20k_ms"] = c20;
    state.counters["kob_70k_ms"] = k70;
    state.counters["cp_70k_ms"] = c70;
    state.counters["ratio_20k"] = c20 > 0 ? k20 / c20 : 0;
    state.counters["ratio_70k"] = c70 > 0 ? k70 / c70 : 0;
    state.counters["kob_growth"] = k20 > 0 ? std::log(k70 / k20) / sizes : 0;
    state.counters["cp_growth"] = c20 > 0 ? std::log(c70 / c20) / sizes : 0;
}

}  // namespace

BENCHMARK(FileOps_File1GiB_Kob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FileOps_File1GiB_CpA)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FileOps_Tree20k_Kob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FileOps_Tree20k_CpA)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FileOps_Tree20k_KobOverCpA)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(FileOps_Flat20k_Kob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FileOps_Flat20k_CpA)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FileOps_Marked20k70k_KobAndCpR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
