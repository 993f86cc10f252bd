// Writes cut short: a FAT volume whose device drops every sector write after the first N (N random),
// as a machine switched off in the middle of an operation would leave the disk. After each of many
// random runs of creates, writes, renames, deletes and new directories, fsck.fat finds nothing worse than
// clusters that hold no file's bytes (the findings a stop between two sector writes must leave are
// listed below), and every file that was on the volume before reads back byte for byte by mcopy; the
// same with moves of files and directories between directories. Every stop of one directory move, with
// and without room for a copy of its tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/attr.h"
#include "platform/dos/fat_helpers.h"

namespace kob::fattest {
namespace {

namespace fs = std::filesystem;
using dos::DosError;
using dos::OpenMode;
using dos::SectorDevice;
using dos::Status;

// The sectors that reach the image: the first `limit`, then none.
struct Cut {
    SectorDevice inner;
    uint64_t limit = UINT64_MAX;
    uint64_t written = 0;  // sector writes asked for, dropped or not
};

SectorDevice cutDevice(Cut* cut) {
    SectorDevice d = cut->inner;
    d.context = cut;
    d.read = [](void* c, uint64_t first, uint32_t count, void* out) {
        Cut* cut = static_cast<Cut*>(c);
        return cut->inner.read(cut->inner.context, first, count, out);
    };
    d.write = [](void* c, uint64_t first, uint32_t count, const void* data) {
        Cut* cut = static_cast<Cut*>(c);
        uint64_t room = cut->written >= cut->limit ? 0 : cut->limit - cut->written;
        cut->written += count;
        uint32_t kept = static_cast<uint32_t>(std::min<uint64_t>(room, count));
        if (kept == 0) return Status{};
        return cut->inner.write(cut->inner.context, first, kept, data);
    };
    d.flush = [](void* c) {
        Cut* cut = static_cast<Cut*>(c);
        return cut->inner.flush(cut->inner.context);
    };
    d.close = [](void* c) {
        Cut* cut = static_cast<Cut*>(c);
        closeSectors(cut->inner);
    };
    return d;
}

// A file on the volume before the trial: where it is, and the names mcopy may give it afterwards.
struct Kept {
    std::string dir;        // "" or "SUB"
    std::string shortName;  // as the volume lists it
    std::string hostName;   // as mcopy writes it out (its long name when it has one)
    std::string bytes;
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// What fsck.fat reports that a stop may leave: kinds of findings, and how many trials showed each.
enum Finding { LostClusters, TablesDiffer, ChainPastSize, LongNameFragment, FindingKinds };
const char* const FindingNames[FindingKinds] = {"lost clusters", "copies of the table differ", "chain past the size",
                                                "long-name parts left"};

// fsck.fat's report less the lines every run prints and the findings a stop may leave, which are
// counted in `seen`: clusters marked in the table that no entry reaches (a stop before the entry);
// the second copy of the table behind the first (a stop between the copies; the first is whole and is
// used); a file whose chain holds clusters past its size (a stop between a grown chain and the entry's new
// size: those clusters hold none of the file's bytes, and no file that was there before grows); the
// long-name parts in the second of two sectors a long name spans, when a rename or delete stopped
// between the two (fsck.fat notes them and calls nothing wrong: the short entry stands).
std::vector<std::string> findingsBeyondLostClusters(const std::string& report, const std::set<std::string>& old,
                                                    bool seen[FindingKinds]) {
    std::vector<std::string> left;
    std::istringstream in(report);
    std::string line, path;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line == "Leaving filesystem unchanged." ||
            line.find(" files, ") != std::string::npos)
            continue;
        if (line.rfind("Reclaimed ", 0) == 0 && line.find("unused cluster") != std::string::npos) {
            seen[LostClusters] = true;
            continue;
        }
        if (line == "FATs differ but appear to be intact." || line == "  Using first FAT.") {
            seen[TablesDiffer] = true;
            continue;
        }
        if (line.rfind("Long filename fragment ", 0) == 0 && line.find("found outside a LFN sequence") != std::string::npos) {
            seen[LongNameFragment] = true;
            std::getline(in, line);  // "(Maybe the start bit is missing ...)"
            std::getline(in, line);  // "Not auto-correcting this."
            if (line != "  Not auto-correcting this.") left.push_back(line);
            continue;
        }
        if (line[0] == '/') {
            path = line;
            continue;
        }
        bool pastSize = line.find("  File size is ") == 0 && line.find("cluster chain length is > ") != std::string::npos;
        if ((pastSize || line.find("  Truncating file to ") == 0) && !path.empty() && !old.count(lower(path.substr(1)))) {
            seen[ChainPastSize] = true;
            continue;
        }
        left.push_back(path + ": " + line);
    }
    return left;
}

// Every file mcopy wrote out below `root`: "dir/name" in lower case → bytes.
std::map<std::string, std::string> filesBelow(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) files[lower(fs::relative(it->path(), root).string())] = testsupport::readFile(it->path());
    return files;
}

class FatFaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = fs::exists("/dev/shm") ? "/dev/shm/kob_fatfaults_XXXXXX" : ::testing::TempDir() + "kob_fatfaults_XXXXXX";
        ASSERT_TRUE(mkdtemp(base.data()));
        dir = base + "/";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

// A DOS path below the root as mcopy writes it out: "/" between the names, in lower case.
std::string outPath(const std::string& dir, const std::string& name) {
    std::string path = dir.empty() ? name : dir + "/" + name;
    for (char& c : path) c = c == '\\' ? '/' : c;
    return lower(path);
}

// One random run of operations on a mounted volume; `kept` tells the names the files that were there
// before may have afterwards.
struct RandomRun {
    std::mt19937 rng;
    std::vector<std::string> newFiles;  // paths made in this run that still exist
    std::vector<std::string> newDirs;   // made in this run, empty or holding what moved there
    std::string sub = "SUB";            // where the directory of files that were there before is now
    int made = 0;
    bool moves = false;  // also files that were there before, and directories, moved to another directory
    int directoryMoves = 0;

    RandomRun(unsigned seed, bool withMoves) : rng(seed), moves(withMoves) {}
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    std::string newName(const char* stem) { return stem + std::to_string(made++) + ".DAT"; }
    std::string someDirectory() {
        size_t n = pick(3 + newDirs.size());
        if (n == 0) return "";
        if (n == 1 || n == 2) return sub + "\\";
        return newDirs[n - 3] + "\\";
    }
    static bool inside(const std::string& path, const std::string& dir) {
        return path == dir || path.rfind(dir + "\\", 0) == 0;
    }
    static std::string parentOf(const std::string& path) {
        size_t at = path.rfind('\\');
        return at == std::string::npos ? "" : path.substr(0, at);
    }
    // Everything below `from` now below `to`.
    static void moved(std::string* path, const std::string& from, const std::string& to) {
        if (inside(*path, from)) *path = to + path->substr(from.size());
    }

    void operator()(const Mounted& v, std::vector<Kept>* kept, std::vector<std::set<std::string>>* names) {
        int steps = 4 + static_cast<int>(pick(6));
        for (int s = 0; s < steps; ++s) {
            switch (pick(moves ? 11 : 9)) {
                case 0:
                case 1: {  // a new file written in one to three pieces
                    std::string path = someDirectory() + newName("N");
                    std::string bytes = patterned(pick(4000), static_cast<unsigned>(made));
                    if (putFile(v, path, bytes, 1 + pick(bytes.size() + 1)).ok()) newFiles.push_back(path);
                    break;
                }
                case 2: {  // more at the end of one
                    if (newFiles.empty()) break;
                    dos::Result<int> h = v->open(v.self(), newFiles[pick(newFiles.size())], OpenMode::ReadWrite);
                    if (h.failed()) break;
                    (void)v->seek(v.self(), h.value(), 0, dos::SeekFrom::End);
                    std::string more = patterned(1 + pick(3000), 99);
                    (void)v->write(v.self(), h.value(), more.data(), more.size());
                    (void)v->close(v.self(), h.value());
                    break;
                }
                case 3: {  // cut short
                    if (newFiles.empty()) break;
                    dos::Result<int> h = v->open(v.self(), newFiles[pick(newFiles.size())], OpenMode::ReadWrite);
                    if (h.failed()) break;
                    (void)v->seek(v.self(), h.value(), static_cast<int64_t>(pick(3000)), dos::SeekFrom::Start);
                    (void)v->write(v.self(), h.value(), "", 0);
                    (void)v->close(v.self(), h.value());
                    break;
                }
                case 4: {  // a new file renamed in its directory
                    if (newFiles.empty()) break;
                    size_t i = pick(newFiles.size());
                    std::string& path = newFiles[i];
                    std::string to = path.substr(0, path.rfind('\\') + 1) + newName("M");
                    if (v->rename(v.self(), path, to).ok()) path = to;
                    break;
                }
                case 5: {  // a file that was there before, renamed in its directory
                    size_t i = pick(kept->size());
                    Kept& k = (*kept)[i];
                    std::string prefix = k.dir.empty() ? "" : k.dir + "\\";
                    std::string to = newName("K");
                    (*names)[i].insert(outPath(k.dir, to));
                    if (v->rename(v.self(), prefix + k.shortName, prefix + to).ok()) k.shortName = to;
                    break;
                }
                case 6: {  // a new file removed
                    if (newFiles.empty()) break;
                    size_t i = pick(newFiles.size());
                    if (v->remove(v.self(), newFiles[i]).ok()) newFiles.erase(newFiles.begin() + static_cast<long>(i));
                    break;
                }
                case 7: {  // a directory made, or an empty one removed
                    if (!newDirs.empty() && pick(3) == 0) {
                        size_t i = pick(newDirs.size());
                        bool empty = true;
                        for (const std::string& f : newFiles) empty = empty && f.rfind(newDirs[i] + "\\", 0) != 0;
                        if (empty && v->removeDirectory(v.self(), newDirs[i]).ok())
                            newDirs.erase(newDirs.begin() + static_cast<long>(i));
                        break;
                    }
                    std::string path = (pick(2) ? sub + "\\" : "") + ("D" + std::to_string(made++));
                    if (v->makeDirectory(v.self(), path).ok()) newDirs.push_back(path);
                    break;
                }
                case 8: {  // a new file moved to another directory
                    if (newFiles.empty()) break;
                    size_t i = pick(newFiles.size());
                    std::string to = someDirectory() + newName("X");
                    if (v->rename(v.self(), newFiles[i], to).ok()) newFiles[i] = to;
                    break;
                }
                case 9: {  // a file that was there before, moved to another directory under its name
                    size_t i = pick(kept->size());
                    Kept& k = (*kept)[i];
                    std::string into = someDirectory();
                    if (!into.empty()) into.pop_back();
                    if (into == k.dir) break;
                    std::string from = (k.dir.empty() ? "" : k.dir + "\\") + k.shortName;
                    (*names)[i].insert(outPath(into, k.shortName));  // its long name stays behind
                    if (v->rename(v.self(), from, (into.empty() ? "" : into + "\\") + k.shortName).ok()) k.dir = into;
                    break;
                }
                case 10: {  // a directory, new or the one of files that were there, moved to another
                    size_t n = pick(1 + newDirs.size());
                    const std::string from = n == 0 ? sub : newDirs[n - 1];
                    std::vector<std::string> places = {"", sub};
                    places.insert(places.end(), newDirs.begin(), newDirs.end());
                    std::erase_if(places, [&](const std::string& p) { return inside(p, from) || p == parentOf(from); });
                    std::string into;
                    if (places.empty()) {  // a new directory to go to
                        into = "D" + std::to_string(made++);
                        if (v->makeDirectory(v.self(), into).failed()) break;
                        newDirs.push_back(into);
                    } else {
                        into = places[pick(places.size())];
                    }
                    const std::string to = (into.empty() ? "" : into + "\\") + from.substr(from.rfind('\\') + 1);
                    for (size_t k = 0; k < kept->size(); ++k) {
                        if (!inside((*kept)[k].dir, from)) continue;
                        std::string dirAfter = (*kept)[k].dir;
                        moved(&dirAfter, from, to);
                        for (const std::string& name : {(*kept)[k].hostName, (*kept)[k].shortName})
                            (*names)[k].insert(outPath(dirAfter, name));
                    }
                    if (v->rename(v.self(), from, to).failed()) break;
                    for (Kept& k : *kept) moved(&k.dir, from, to);
                    for (std::string& f : newFiles) moved(&f, from, to);
                    for (std::string& d : newDirs) moved(&d, from, to);
                    moved(&sub, from, to);
                    ++directoryMoves;
                    break;
                }
            }
        }
    }
};

// The trials, with or without the moves of directories and of the files that were there before.
void runFaultTrials(const std::string& dir, bool moves) {
    const int Trials = 1000;
    const int Batch = 100;
    // 512-byte sectors and clusters, a root of four sectors: long names and table entries across sector
    // boundaries.
    std::string base = makeImage(dir, "base.img", "-g 2/9 -s 1 -r 64", 360);
    struct Source {
        const char* dir;
        const char* name;
        size_t size;
    };
    const Source sources[] = {
        {"", "readme.txt", 300},
        {"", "Long File Name.txt", 1500},
        // Short names that take one entry each, so that the next long name spans two root sectors.
        {"", "F1.TXT", 10}, {"", "F2.TXT", 20}, {"", "F3.TXT", 30}, {"", "F4.TXT", 40}, {"", "F5.TXT", 50},
        {"", "F6.TXT", 60}, {"", "F7.TXT", 70}, {"", "F8.TXT", 80}, {"", "F9.TXT", 90},
        {"", "a much longer name that takes several entries.data", 2600},
        {"", "empty.dat", 0},
        {"", "Exactly512.bin", 512},
        {"SUB", "inside.txt", 4000},
        {"SUB", "Another Long One.doc", 700},
        {"SUB", "x.y", 1},
        // Enough clusters taken that new files take the ones whose 12-bit entries span two table sectors.
        {"SUB", "filler.bin", 150000},
    };
    int status = 0;
    shell("mmd -i " + shq(base) + " ::SUB", &status);
    ASSERT_EQ(status, 0);
    std::vector<Kept> original;
    unsigned seed = 1;
    for (const Source& s : sources) {
        std::string host = dir + s.name;
        std::string bytes = patterned(s.size, seed++);
        std::ofstream(host, std::ios::binary) << bytes;
        std::string out = shell("mcopy -i " + shq(base) + " " + shq(host) + " " + shq(std::string("::") + s.dir), &status);
        ASSERT_EQ(status, 0) << out;
        original.push_back({s.dir, "", s.name, bytes});
    }
    {
        // The short names, as the volume shows them.
        Mounted v(base, 512);
        for (Kept& k : original) {
            std::vector<dos::VolumeEntry> entries;
            ASSERT_TRUE(v->list(v.self(), k.dir, &entries).ok());
            for (const dos::VolumeEntry& e : entries)
                if (!(e.attributes & dos::AttrDirectory) && getFile(v, k.dir + "\\" + e.name) == k.bytes) k.shortName = e.name;
            ASSERT_FALSE(k.shortName.empty()) << k.hostName;
        }
    }
    ASSERT_EQ(fsckFindings(base), "");
    const std::string baseBytes = testsupport::readFile(base);

    struct Trial {
        std::string image;
        bool cut = false;
        uint64_t limit = 0, writes = 0;
        std::vector<std::set<std::string>> names;  // per original file, the names it may be found by
    };
    int cutTrials = 0, failures = 0, directoryMoves = 0, trialsWithDirectoryMoves = 0;
    int seenCount[FindingKinds] = {};
    uint64_t totalWrites = 0;
    for (int first = 0; first < Trials; first += Batch) {
        std::vector<Trial> trials;
        std::string script;
        for (int t = first; t < std::min(Trials, first + Batch); ++t) {
            Trial trial;
            trial.image = dir + "t" + std::to_string(t) + ".img";
            // The whole run once to count its sector writes, then again from the same start, cut.
            uint64_t writes = 0;
            for (int pass = 0; pass < 2; ++pass) {
                std::ofstream(trial.image, std::ios::binary | std::ios::trunc) << baseBytes;
                Cut cut;
                cut.inner = testsupport::testImageDevice(trial.image, 512);
                if (pass == 1) {
                    trial.limit = std::mt19937(static_cast<unsigned>(t) * 7919u)() % (writes + 1);
                    cut.limit = trial.limit;
                }
                std::vector<Kept> kept = original;
                std::vector<std::set<std::string>> names(kept.size());
                // mcopy writes a file out by its long name, or by its short name once the long name is gone.
                for (size_t i = 0; i < kept.size(); ++i)
                    for (const std::string& name : {kept[i].hostName, kept[i].shortName})
                        names[i].insert(lower(kept[i].dir.empty() ? name : kept[i].dir + "/" + name));
                {
                    dos::Volume volume;
                    ASSERT_TRUE(dos::fat::mountFat(cutDevice(&cut), &volume).ok());
                    Mounted v(std::move(volume));
                    RandomRun run(static_cast<unsigned>(t) + 1, moves);
                    run(v, &kept, &names);
                    if (pass == 0) {
                        directoryMoves += run.directoryMoves;
                        trialsWithDirectoryMoves += run.directoryMoves > 0;
                    }
                }
                if (pass == 0) writes = cut.written;
                trial.names = names;
            }
            trial.writes = writes;
            trial.cut = trial.limit < writes;
            cutTrials += trial.cut;
            totalWrites += writes;
            script += "fsck.fat -n " + shq(trial.image) + " > " + shq(trial.image + ".fsck") + " 2>&1; mkdir " +
                      shq(trial.image + ".out") + "; mcopy -s -n -i " + shq(trial.image) + " '::*' " +
                      shq(trial.image + ".out/") + " > " + shq(trial.image + ".mcopy") + " 2>&1\n";
            trials.push_back(std::move(trial));
        }
        std::ofstream(dir + "check.sh") << script;
        shell("sh " + shq(dir + "check.sh"));
        for (size_t i = 0; i < trials.size(); ++i) {
            const Trial& trial = trials[i];
            SCOPED_TRACE("trial " + std::to_string(first + static_cast<int>(i)) + ", cut after " +
                         std::to_string(trial.limit) + " of " + std::to_string(trial.writes) + " sector writes");
            std::set<std::string> old;
            for (const std::set<std::string>& n : trial.names) old.insert(n.begin(), n.end());
            bool seen[FindingKinds] = {};
            std::vector<std::string> findings =
                findingsBeyondLostClusters(testsupport::readFile(trial.image + ".fsck"), old, seen);
            for (int f = 0; f < FindingKinds; ++f) seenCount[f] += seen[f];
            std::map<std::string, std::string> out = filesBelow(trial.image + ".out");
            bool whole = findings.empty();
            if (!trial.cut && !fsckFindings(trial.image).empty()) whole = false;  // no stop: nothing at all
            EXPECT_TRUE(whole) << testsupport::readFile(trial.image + ".fsck");
            for (size_t k = 0; k < original.size(); ++k) {
                bool found = false;
                for (const std::string& name : trial.names[k]) {
                    auto it = out.find(name);
                    found = found || (it != out.end() && it->second == original[k].bytes);
                }
                EXPECT_TRUE(found) << original[k].hostName << " not read back; mcopy said:\n"
                                   << testsupport::readFile(trial.image + ".mcopy");
                whole = whole && found;
            }
            failures += !whole;
            // KOB_KEEP_FAILED=/some/prefix keeps a failed trial's image for a look with fsck.fat and mtools.
            if (const char* keep = getenv("KOB_KEEP_FAILED"); keep && !whole)
                fs::copy_file(trial.image, keep + std::to_string(first + static_cast<int>(i)) + ".img",
                              fs::copy_options::overwrite_existing);
            if (::testing::Test::HasFailure() && failures > 5) FAIL() << "stopping after " << failures << " failed trials";
        }
        std::error_code ec;
        for (const Trial& trial : trials) {
            fs::remove(trial.image, ec);
            fs::remove(trial.image + ".fsck", ec);
            fs::remove(trial.image + ".mcopy", ec);
            fs::remove_all(trial.image + ".out", ec);
        }
    }
    // The suite means nothing unless most runs were stopped somewhere inside.
    EXPECT_GT(cutTrials, Trials * 8 / 10);
    std::printf("fault trials: %d, stopped inside: %d, sector writes a run: %.1f, failed: %d\n", Trials, cutTrials,
                static_cast<double>(totalWrites) / Trials, failures);
    for (int f = 0; f < FindingKinds; ++f) std::printf("  trials with %s: %d\n", FindingNames[f], seenCount[f]);
    if (!moves) return;
    std::printf("  directories moved to another directory: %d, in %d trials\n", directoryMoves, trialsWithDirectoryMoves);
    EXPECT_GT(trialsWithDirectoryMoves, Trials / 4);
}

TEST_F(FatFaults, AStopAtAnySectorWriteLeavesAWholeVolumeAndTheOldFiles) { runFaultTrials(dir, false); }

// The same with directories moved to other directories (new ones, and the one that holds files that were
// there before, so their copies of their trees are cut too) and files that were there before moved to
// other directories: no stop leaves a directory reachable twice or its ".." behind.
TEST_F(FatFaults, AStopInsideMovesBetweenDirectoriesLeavesAWholeVolumeAndTheOldFiles) { runFaultTrials(dir, true); }

// A file made by mtools whose last cluster has a 12-bit entry split across two table sectors: the link
// to more clusters is chosen so that a stop between the entry's two sector writes still reads as the
// end of the chain. Every stop point of one append, in turn.
TEST_F(FatFaults, AnAppendAfterAChainEndingOnASplitEntryIsNeverTorn) {
    std::string base = makeImage(dir, "split.img", "-g 2/9 -s 1 -r 64", 360);
    // 340 clusters from cluster 2: the last is 341, whose entry is bytes 511 and 512 of the table.
    const std::string original = patterned(340 * 512, 11), more = patterned(700, 12);
    std::ofstream(dir + "long.bin", std::ios::binary) << original;
    int status = 0;
    std::string out = shell("mcopy -i " + shq(base) + " " + shq(dir + "long.bin") + " ::LONG.BIN", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string baseBytes = testsupport::readFile(base);
    auto fat12 = [&](uint32_t c) {
        size_t at = 512 + c + c / 2;
        uint32_t pair = static_cast<uint8_t>(baseBytes[at]) | static_cast<uint8_t>(baseBytes[at + 1]) << 8;
        return c & 1 ? pair >> 4 : pair & 0xFFF;
    };
    ASSERT_EQ(fat12(340), 341u);
    ASSERT_GE(fat12(341), 0xFF8u);

    std::string image = dir + "cut.img";
    uint64_t writes = 0;
    for (uint64_t limit = 0;; ++limit) {
        SCOPED_TRACE("cut after " + std::to_string(limit) + " sector writes");
        std::ofstream(image, std::ios::binary | std::ios::trunc) << baseBytes;
        Cut cut;
        cut.inner = testsupport::testImageDevice(image, 512);
        cut.limit = limit;
        {
            dos::Volume volume;
            ASSERT_TRUE(dos::fat::mountFat(cutDevice(&cut), &volume).ok());
            Mounted v(volume);
            dos::Result<int> h = v->open(v.self(), "LONG.BIN", OpenMode::ReadWrite);
            ASSERT_TRUE(h.ok());
            ASSERT_TRUE(v->seek(v.self(), h.value(), 0, dos::SeekFrom::End).ok());
            ASSERT_EQ(v->write(v.self(), h.value(), more.data(), more.size()).value(), 700);
            ASSERT_TRUE(v->close(v.self(), h.value()).ok());
        }
        writes = cut.written;
        bool seen[FindingKinds] = {};
        std::vector<std::string> findings = findingsBeyondLostClusters(shell("fsck.fat -n " + shq(image)), {}, seen);
        EXPECT_TRUE(findings.empty()) << shell("fsck.fat -n " + shq(image));
        std::string back = mcopyOut(image, "/LONG.BIN");
        EXPECT_TRUE(back == original || back == original + more) << back.size() << " bytes read back";
        if (limit >= writes) {
            EXPECT_EQ(back, original + more);
            EXPECT_EQ(fsckFindings(image), "");
            break;
        }
    }
    EXPECT_GE(writes, 7u);  // data, the new chain twice, the link in two sectors twice, the entry
}

// The same for a cut that makes such a cluster the file's last: its bytes move to a cluster whose entry
// lies in one sector, so the end of chain is never written across two.
TEST_F(FatFaults, ACutThatEndsAChainOnASplitEntryIsNeverTorn) {
    std::string base = makeImage(dir, "split.img", "-g 2/9 -s 1 -r 64", 360);
    const std::string original = patterned(345 * 512, 13);
    const size_t cutTo = 339 * 512 + 100;  // 340 clusters: the last is 341
    std::ofstream(dir + "long.bin", std::ios::binary) << original;
    int status = 0;
    std::string out = shell("mcopy -i " + shq(base) + " " + shq(dir + "long.bin") + " ::LONG.BIN", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string baseBytes = testsupport::readFile(base);
    std::string image = dir + "cut.img";
    for (uint64_t limit = 0;; ++limit) {
        SCOPED_TRACE("cut after " + std::to_string(limit) + " sector writes");
        std::ofstream(image, std::ios::binary | std::ios::trunc) << baseBytes;
        Cut cut;
        cut.inner = testsupport::testImageDevice(image, 512);
        cut.limit = limit;
        {
            dos::Volume volume;
            ASSERT_TRUE(dos::fat::mountFat(cutDevice(&cut), &volume).ok());
            Mounted v(volume);
            dos::Result<int> h = v->open(v.self(), "LONG.BIN", OpenMode::ReadWrite);
            ASSERT_TRUE(h.ok());
            ASSERT_TRUE(v->seek(v.self(), h.value(), static_cast<int64_t>(cutTo), dos::SeekFrom::Start).ok());
            ASSERT_TRUE(v->write(v.self(), h.value(), "", 0).ok());
            ASSERT_TRUE(v->close(v.self(), h.value()).ok());
        }
        bool seen[FindingKinds] = {};
        std::vector<std::string> findings = findingsBeyondLostClusters(shell("fsck.fat -n " + shq(image)), {}, seen);
        EXPECT_TRUE(findings.empty()) << shell("fsck.fat -n " + shq(image));
        std::string back = mcopyOut(image, "/LONG.BIN");
        EXPECT_TRUE(back == original || back == original.substr(0, cutTo)) << back.size() << " bytes read back";
        if (limit >= cut.written) {
            EXPECT_EQ(back, original.substr(0, cutTo));
            EXPECT_EQ(fsckFindings(image), "");
            break;
        }
    }
}

// Every stop point of one directory move to another directory, in turn: with room for a copy of its tree,
// fsck.fat finds nothing but clusters no entry reaches (and the second copy of the table behind the
// first) at any stop, and every file of the tree reads back by mcopy under its old or its new path, at
// the new one alone once the move has ended. Without room the directory moves in place: a stop between
// its two entries leaves it reachable from both (fsck.fat: "share clusters"), and a stop after its old
// entry went leaves its ".." naming the old parent (fsck.fat: "Invalid '..' entry"); those are the only
// findings, at those stops alone, and the files still read back.
TEST_F(FatFaults, EveryStopOfADirectoryMoveLeavesAWholeVolume) {
    std::string base = makeImage(dir, "tree.img", "-g 2/9 -s 1 -r 64", 360);
    struct Source {
        const char* path;  // mtools path below the tree's root
        size_t size;
    };
    const Source tree[] = {{"Long Name File.txt", 1500}, {"SMALL.TXT", 10}, {"EMPTY.DAT", 0},
                           {"E/INNER.BIN", 3000}, {"E/Another long one.doc", 700}};
    int status = 0;
    std::string out = shell("mmd -i " + shq(base) + " ::A ::A/D ::A/D/E ::A/D/E/F ::B ::R ::R/E ::R/E/F", &status);
    ASSERT_EQ(status, 0) << out;
    unsigned seed = 40;
    std::map<std::string, std::string> bytesOf;  // path below the tree's root, lower case → bytes
    for (const Source& f : tree) {
        const std::string bytes = patterned(f.size, seed++);
        const std::string host = dir + "src.bin";
        std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
        for (const char* root : {"A/D/", "R/"}) {
            out = shell("mcopy -i " + shq(base) + " " + shq(host) + " " + shq(std::string("::") + root + f.path), &status);
            ASSERT_EQ(status, 0) << out;
        }
        bytesOf[lower(f.path)] = bytes;
    }
    ASSERT_EQ(fsckFindings(base), "");
    // The same image with no room for a copy of the tree: a file that takes all but 5 clusters.
    std::string full = dir + "full.img";
    fs::copy_file(base, full);
    {
        Mounted v(full, 512);
        ASSERT_TRUE(putFile(v, "SPARE.BIN", patterned(5 * 512, 1)).ok());
        (void)putFile(v, "FILL.BIN", patterned(400 * 1024, 2));
        ASSERT_TRUE(v->remove(v.self(), "SPARE.BIN").ok());
    }
    ASSERT_EQ(fsckFindings(full), "");

    struct Row {
        const char* from;
        const char* to;
        bool room;
    };
    const Row rows[] = {{"A\\D", "B\\D", true}, {"A\\D", "D", true}, {"R", "B\\R", true}, {"A\\D", "B\\D", false}};
    for (const Row& row : rows) {
        const std::string start = testsupport::readFile(row.room ? base : full);
        auto hostPath = [](std::string dos) {
            for (char& c : dos) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return dos + "/";
        };
        const std::string oldAt = hostPath(row.from), newAt = hostPath(row.to);
        int shared = 0, dotDotBehind = 0;
        std::string image = dir + "cut.img";
        for (uint64_t limit = 0;; ++limit) {
            SCOPED_TRACE(std::string(row.from) + " to " + row.to + (row.room ? "" : " without room") + ", cut after " +
                         std::to_string(limit) + " sector writes");
            std::ofstream(image, std::ios::binary | std::ios::trunc) << start;
            Cut cut;
            cut.inner = testsupport::testImageDevice(image, 512);
            cut.limit = limit;
            {
                dos::Volume volume;
                ASSERT_TRUE(dos::fat::mountFat(cutDevice(&cut), &volume).ok());
                Mounted v(volume);
                ASSERT_TRUE(v->rename(v.self(), row.from, row.to).ok());
            }
            const bool ended = limit >= cut.written;
            const std::string report = shell("fsck.fat -n " + shq(image));
            bool seen[FindingKinds] = {};
            bool share = false, dotDot = false;
            for (const std::string& finding : findingsBeyondLostClusters(report, {}, seen)) {
                const bool isShare = finding.find("share clusters") != std::string::npos ||
                                     finding.find("Truncating second to 0 bytes") != std::string::npos;
                const bool isDotDot = finding.find("Invalid '..' entry") != std::string::npos;
                share = share || isShare;
                dotDot = dotDot || isDotDot;
                EXPECT_TRUE(!row.room && !ended && (isShare || isDotDot)) << finding << "\n" << report;
            }
            shared += share;
            dotDotBehind += dotDot;
            fs::remove_all(image + ".out");
            fs::create_directory(image + ".out");
            shell("mcopy -s -n -i " + shq(image) + " '::*' " + shq(image + ".out/"));
            const std::map<std::string, std::string> back = filesBelow(image + ".out");
            for (const auto& [path, bytes] : bytesOf) {
                auto at = [&](const std::string& where) {
                    auto it = back.find(where + path);
                    return it != back.end() && it->second == bytes;
                };
                EXPECT_TRUE(at(newAt) || (!ended && at(oldAt))) << path;
                if (ended) {
                    EXPECT_FALSE(back.count(oldAt + path)) << path;
                }
            }
            if (ended) {
                EXPECT_EQ(fsckFindings(image), "");
                break;
            }
        }
        // In place, each of the two findings is left by one stop; with a copy, by none.
        EXPECT_EQ(shared, row.room ? 0 : 1);
        EXPECT_EQ(dotDotBehind, row.room ? 0 : 1);
        std::printf("%s to %s%s: %d stops with shared clusters, %d with '..' behind\n", row.from, row.to,
                    row.room ? "" : " without room", shared, dotDotBehind);
    }
}

}  // namespace
}  // namespace kob::fattest
