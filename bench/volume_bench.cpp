// Drives that are files, beside the host's tools: a viewer's first listing of a full 2HD disk image and of
// a 2,000-file LZH archive; 1 MB copied into and out of a 2HD image by the copy engine against mcopy; a
// 2,000-file LZH and ZIP extracted into a host directory by the engine against lha x (and lhasa x) and
// unzip; and the memory of an open archive drive on 20,000 members and on one 200 MB member
// (archive_memory, a process of its own). The data lies under the benchmark's build directory
// (KOB_BENCH_DIR to choose another) and goes when the program ends.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/copy.h"
#include "files/doslayer.h"
#include "files/engine.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "viewer/viewer.h"
#include "viewer_shell.h"
#include "window/input.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "measure.h"

using namespace kob;
using namespace kob::bench;
namespace fs = std::filesystem;

namespace {

constexpr int ArchiveFiles = 2000;
constexpr int BigArchiveMembers = 20000;
constexpr uint64_t BigMemberBytes = 200ull << 20;
constexpr size_t CopyBytes = 1 << 20;
// A 2HD disk as DOS formats it: 77 cylinders, 2 heads, 8 sectors of 1,024 bytes, clusters of one sector
// and a root of 192 entries.
const std::string Make2hd = "mkfs.fat --invariant -S 1024 -s 1 -r 192 -g 2/8 -h 0 -C ";
constexpr int Kib2hd = 77 * 2 * 8;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

std::string shellQuoted(const std::string& path) { return "'" + path + "'"; }

// Text-like bytes, so the archivers have something to compress: lines of words from a small table.
std::string textOf(size_t bytes, unsigned seed) {
    static const char* const words[] = {"drive", "image", "sector ", "archive", "member", "FAT", "copy ", "DOS",
                                        "1024", "cluster", "root", "table"};
    std::string s;
    uint32_t x = seed * 2654435761u + 1;
    while (s.size() < bytes) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 12];
        s += (x >> 8) % 9 == 0 ? "\r\n" : " ";
    }
    s.resize(bytes);
    return s;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The data, made once per run.
struct Data {
    std::string dir;
    std::string fullImage;  // a 2HD image filled up: 100 files in the root and 4 directories of 100
    std::string kobImage, mcopyImage;  // empty 2HD images, one for each side
    std::string lzh, zip;              // 2,000 files of 200 to 4,000 bytes, in the root
    std::string manyZip;               // 20,000 small members in 20 directories
    std::string bigZip;                // one member of 200 MB
    std::string host;                  // a host directory: the copies' side
    ~Data() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

Data g_data;

const Data& data() {
    static const bool made = [] {
        Data& d = g_data;
        const char* chosen = std::getenv("KOB_BENCH_DIR");
        d.dir = (chosen ? std::string(chosen) : fs::current_path().string() + "/benchtmp") + "-volume-" +
                std::to_string(::getpid());
        fs::remove_all(d.dir);
        fs::create_directories(d.dir + "/full");
        fs::create_directories(d.dir + "/flat");
        fs::create_directories(d.dir + "/host");
        d.host = d.dir + "/host";
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        // The full image: 100 files of 3 KB in the root and 4 directories of 100 files of 2 KB.
        for (int i = 0; i < 100; ++i) writeFile(d.dir + "/full/R" + std::to_string(i) + ".TXT", textOf(3000, i));
        for (int s = 0; s < 4; ++s) {
            const std::string sub = d.dir + "/full/SUB" + std::to_string(s);
            fs::create_directories(sub);
            for (int i = 0; i < 100; ++i) writeFile(sub + "/F" + std::to_string(i) + ".TXT", textOf(2000, s * 100 + i));
        }
        d.fullImage = d.dir + "/full.hdm";
        run(Make2hd + shellQuoted(d.fullImage) + " " + std::to_string(Kib2hd) + " >/dev/null && cd " + shellQuoted(d.dir + "/full") +
            " && mcopy -s -i " + shellQuoted(d.fullImage) + " * ::");
        // The copies' images, and the file copied into them.
        writeFile(d.host + "/IN.BIN", textOf(CopyBytes, 8));
        for (std::string* image : {&d.kobImage, &d.mcopyImage}) {
            *image = d.dir + (image == &d.kobImage ? "/kob.hdm" : "/mcopy.hdm");
            run(Make2hd + shellQuoted(*image) + " " + std::to_string(Kib2hd) + " >/dev/null");
        }
        // The archives of 2,000 files.
        for (int i = 0; i < ArchiveFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/F%05d.TXT", i);
            writeFile(d.dir + "/flat" + name, textOf(200 + (i * 37) % 3800, 1000 + i));
        }
        d.lzh = d.dir + "/flat.lzh";
        d.zip = d.dir + "/flat.zip";
        run("cd " + shellQuoted(d.dir + "/flat") + " && jlha cq ../flat.lzh F*.TXT >/dev/null 2>&1 && zip -q ../flat.zip F*.TXT");
        // The big ones: 20,000 members, and one of 200 MB.
        fs::create_directories(d.dir + "/many");
        for (int s = 0; s < 20; ++s) {
            const std::string sub = d.dir + "/many/D" + std::to_string(s);
            fs::create_directories(sub);
            for (int i = 0; i < BigArchiveMembers / 20; ++i) writeFile(sub + "/M" + std::to_string(i) + ".TXT", "m");
        }
        d.manyZip = d.dir + "/many.zip";
        run("cd " + shellQuoted(d.dir + "/many") + " && zip -qr -0 ../many.zip .");
        {
            std::ofstream big(d.dir + "/BIG.BIN", std::ios::binary);
            const std::string chunk = textOf(1 << 20, 99);
            for (uint64_t done = 0; done < BigMemberBytes; done += chunk.size()) big << chunk;
        }
        d.bigZip = d.dir + "/big.zip";
        run("cd " + shellQuoted(d.dir) + " && zip -q -1 big.zip BIG.BIN && rm -f BIG.BIN");
        return true;
    }();
    (void)made;
    return g_data;
}

// The benchmark's own drives while it runs; the other benchmarks' come back after.
struct OwnDrives {
    std::string before;
    explicit OwnDrives(const std::string& map) {
        for (int d = 0; d < 26; ++d)
            if (dos::driveMapped(d) && !dos::driveRoot(d).empty())
                before += std::string(before.empty() ? "" : ";") + char('A' + d) + "=" + dos::driveRoot(d);
        dos::setDriveMap(map);
    }
    ~OwnDrives() {
        dos::setDriveMap(before.empty() ? "A=" + data().host : before);
        dos::forgetAllNames();
    }
};

// A viewer opened on drive A: (the file), its entries read and sorted and the window painted; also the
// time the drive takes to mount (an archive reads its index then) and a host tool's listing beside it.
void viewerOnFile(benchmark::State& state, const std::string& file, const std::string& peerList) {
    std::vector<double> mounts;
    for (int i = 0; i < 5; ++i) {
        dos::setDriveMap("A=" + data().host);
        mounts.push_back(millisecondsOf([&] { dos::setDriveMap("A=" + file); }));
    }
    if (!bench::startShellParts(file)) {
        state.SkipWithError("cannot start");
        return;
    }
    for (auto _ : state) {
        win::Window* v = viewer::openViewerWindow(nullptr, 0, nullptr, nullptr);
        if (!v) {
            state.SkipWithError("cannot open a viewer");
            break;
        }
        win::setTarget(win::screenRecord(), win::TargetMode::Client);
        win::fullRepaint(v);
        state.PauseTiming();
        state.counters["entries"] = viewer::stateOf(v)->entryCount;
        viewer::destroyViewer(v);
        state.ResumeTiming();
    }
    bench::stopShellParts();
    std::vector<double> peer;
    for (int i = 0; i < 5; ++i) peer.push_back(millisecondsOf([&] { run(peerList + " >/dev/null 2>&1"); }));
    state.counters["mount_ms"] = median(mounts);
    state.counters["peer_list_ms"] = median(peer);
    dos::setDriveMap("A=" + data().host);
}

void Volume_ViewerOnFull2hdImage(benchmark::State& state) {
    viewerOnFile(state, data().fullImage, "mdir -i " + shellQuoted(data().fullImage) + " ::");
}
void Volume_ViewerOn2000FileLzh(benchmark::State& state) {
    viewerOnFile(state, data().lzh, "lhasa l " + shellQuoted(data().lzh));
}

// 1 MB copied by the engine from the host drive B: into the image of drive A: and back out of it, and by
// mcopy into and out of an image of its own, in turns: the medians and Kob's share of mcopy's time. Each
// copy goes to a new name, the copies of the round before removed beforehand.
void Volume_Copy1MiBImageAndMcopy(benchmark::State& state) {
    const Data& d = data();
    OwnDrives drives("A=" + d.kobImage + ";B=" + d.host);
    std::vector<unsigned char> buffer(files::CopyBufferBytes);
    std::vector<double> kobIn, kobOut, mcopyIn, mcopyOut;
    bool copied = true;
    for (auto _ : state) {
        (void)dos::deleteFile("A:\\IN.BIN");
        (void)dos::deleteFile("B:\\OUT.BIN");
        run("mdel -i " + shellQuoted(d.mcopyImage) + " ::IN.BIN 2>/dev/null; rm -f " + shellQuoted(d.host + "/MOUT.BIN"));
        (void)dos::commitVolume("A:\\");
        ::sync();
        win::input().key = NoKey;
        kobIn.push_back(millisecondsOf([&] {
            copied &= files::copyFile("B:\\IN.BIN", "A:\\IN.BIN", buffer.data(), files::CopyBufferBytes,
                                      files::CopyFlush::WhenReplacing) == files::CopyResult::Done;
        }));
        mcopyIn.push_back(millisecondsOf(
            [&] { run("mcopy -i " + shellQuoted(d.mcopyImage) + " " + shellQuoted(d.host + "/IN.BIN") + " ::IN.BIN"); }));
        kobOut.push_back(millisecondsOf([&] {
            copied &= files::copyFile("A:\\IN.BIN", "B:\\OUT.BIN", buffer.data(), files::CopyBufferBytes,
                                      files::CopyFlush::WhenReplacing) == files::CopyResult::Done;
        }));
        mcopyOut.push_back(millisecondsOf(
            [&] { run("mcopy -i " + shellQuoted(d.mcopyImage) + " ::IN.BIN " + shellQuoted(d.host + "/MOUT.BIN")); }));
    }
    if (!copied) state.SkipWithError("copy failed");
    const double ki = median(kobIn), mi = median(mcopyIn), ko = median(kobOut), mo = median(mcopyOut);
    state.counters["kob_in_ms"] = ki;
    state.counters["mcopy_in_ms"] = mi;
    state.counters["kob_out_ms"] = ko;
    state.counters["mcopy_out_ms"] = mo;
    state.counters["ratio_in"] = mi > 0 ? ki / mi : 0;
    state.counters["ratio_out"] = mo > 0 ? ko / mo : 0;
}

// Every file of the archive on drive A: copied by the engine into a new host directory, and the archive
// extracted by the host's tool into another, in turns: the medians and Kob's share of the tool's time.
struct Extracted {
    double kob = 0, peer = 0;
    bool copied = false;
};
Extracted extractPair(const std::string& peerCommand, std::vector<unsigned char>& buffer) {
    Extracted e;
    const std::string out = data().host + "/out";
    fs::remove_all(out);
    fs::create_directories(out);
    dos::forgetAllNames();
    ::sync();
    (void)files::makeDirectory("B:\\OUT");
    files::changeDirectory("A:\\");
    win::input().key = NoKey;
    e.kob = millisecondsOf([&] {
        e.copied = files::copyTree("B:\\OUT", buffer.data(), files::CopyBufferBytes, files::CopyFlush::WhenReplacing) ==
                   files::EngineResult::Done;
    });
    fs::remove_all(out);
    fs::create_directories(out);
    ::sync();
    e.peer = millisecondsOf([&] { run("cd " + shellQuoted(out) + " && " + peerCommand + " >/dev/null"); });
    return e;
}

void extractBeside(benchmark::State& state, const std::string& archive,
                   const std::vector<std::pair<const char*, std::string>>& peers) {
    OwnDrives drives("A=" + archive + ";B=" + data().host);
    std::vector<unsigned char> buffer(files::CopyBufferBytes);
    std::vector<std::vector<double>> kob(peers.size()), peer(peers.size());
    bool copied = true;
    for (auto _ : state) {
        for (size_t i = 0; i < peers.size(); ++i) {
            const Extracted e = extractPair(peers[i].second, buffer);
            copied &= e.copied;
            kob[i].push_back(e.kob);
            peer[i].push_back(e.peer);
        }
    }
    fs::remove_all(data().host + "/out");
    if (!copied) state.SkipWithError("copy failed");
    std::vector<double> all;
    for (auto& k : kob) all.insert(all.end(), k.begin(), k.end());
    state.counters["kob_ms"] = median(all);
    for (size_t i = 0; i < peers.size(); ++i) {
        const double p = median(peer[i]), k = median(kob[i]);
        state.counters[std::string(peers[i].first) + "_ms"] = p;
        state.counters[std::string("ratio_") + peers[i].first] = p > 0 ? k / p : 0;
    }
}

void Volume_Extract2000FileLzh(benchmark::State& state) {
    extractBeside(state, data().lzh, {{"lha", "lha xq " + shellQuoted(data().lzh)}, {"lhasa", "lhasa xq " + shellQuoted(data().lzh)}});
}
void Volume_Extract2000FileZip(benchmark::State& state) {
    extractBeside(state, data().zip, {{"unzip", "unzip -qo " + shellQuoted(data().zip)}});
}

// The memory of an archive drive, from archive_memory (a process of its own): what opening libarchive
// adds to the resident set, what the drive's index adds to the heap and the resident set, per member, and
// the highest resident set while its largest file is read through, above that of the drive mounted.
void archiveMemory(benchmark::State& state, const std::string& archive) {
    const std::string command = std::string(KOB_ARCHIVE_MEMORY) + " " + shellQuoted(archive);
    double library = 0, members = 0, heap = 0, resident = 0, read = 0, largest = 0, mountMs = 0;
    int got = 0;
    for (auto _ : state) {
        FILE* out = ::popen(command.c_str(), "r");
        if (!out) break;
        got = std::fscanf(out, "%lf %lf %lf %lf %lf %lf %lf", &library, &members, &heap, &resident, &largest, &read,
                          &mountMs);
        if (::pclose(out) != 0) got = 0;
    }
    if (got != 7 || members == 0) {
        state.SkipWithError("the archive drive could not be measured");
        return;
    }
    state.counters["library_MB"] = library / 1e6;
    state.counters["members"] = members;
    state.counters["index_heap_B"] = heap / members;
    state.counters["index_resident_B"] = resident / members;
    state.counters["index_MB"] = resident / 1e6;
    state.counters["largest_MB"] = largest / 1e6;
    state.counters["read_extra_MB"] = read / 1e6;
    state.counters["mount_ms"] = mountMs;
}

void Volume_ArchiveMemory20000Members(benchmark::State& state) { archiveMemory(state, data().manyZip); }
void Volume_ArchiveMemory200MBMember(benchmark::State& state) { archiveMemory(state, data().bigZip); }

}  // namespace

BENCHMARK(Volume_ViewerOnFull2hdImage)->Unit(benchmark::kMillisecond);
BENCHMARK(Volume_ViewerOn2000FileLzh)->Unit(benchmark::kMillisecond);
BENCHMARK(Volume_Copy1MiBImageAndMcopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(Volume_Extract2000FileLzh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Volume_Extract2000FileZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Volume_ArchiveMemory20000Members)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Volume_ArchiveMemory200MBMember)->Unit(benchmark::kMillisecond)->Iterations(1);
