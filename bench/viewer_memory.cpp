// The memory viewers on a directory of N files keep, measured in a process of its own so that nothing a
// benchmark ran before counts: `viewer_memory N [V]` opens V viewers (1 unless given) on the directory and
// prints one line of figures (see BM_ViewerMemory).
//   entries   the entries of one viewer
//   names     heap bytes of the directory's name table, read first
//   list      heap bytes the viewers then hold: their entries, their items and records
//   resident  resident bytes the table and the viewers added together
//   total     this process's resident bytes with the viewers open; peak its highest
//   program   the highest resident bytes of the program itself on the headless machine, started in the
//             directory (a viewer on it) and ended after the listing
//   names_ms  the reading of the directory's names into the table
//   list_ms   the opening of the viewers on it: the search, the entries and the sorting
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/names.h"
#include "viewer/viewer.h"
#include "viewer_shell.h"
#include "measure.h"

using namespace kob;
using namespace kob::bench;
namespace fs = std::filesystem;

namespace {

// The program on the headless machine in the directory; its children's highest resident set is its own,
// as this process is smaller still when it starts the program. 0 when it did not run to its end.
double programPeak(const std::string& dir) {
    const std::string home = dir + "_home";
    fs::create_directories(home);
    const std::string script = home + "/list.script";
    std::ofstream(script) << "wait 100\n";
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("KOBDAT", home.c_str(), 1);
        ::setenv("KOBCFG", KOB_PICTURES, 1);
        ::setenv("KOBDRIVES", ("A=" + dir).c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        ::execl(KOB_PROGRAM, KOB_PROGRAM, "--headless", script.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return static_cast<double>(usage.ru_maxrss) * 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc >= 2 ? std::atoi(argv[1]) : 0;
    const int viewers = argc >= 3 ? std::atoi(argv[2]) : 1;
    if (n <= 0 || viewers <= 0 || argc > 3) {
        std::fprintf(stderr, "usage: viewer_memory N [V]\n");
        return 2;
    }
    const std::string dir = bench::directoryOf(n);
    const double program = programPeak(dir);
    if (!bench::startShellParts(dir)) return 1;
    // The table as the viewer's reading finds it in the cache: the viewer must not build another.
    dos::forgetAllNames();
    const double rss0 = statusBytes("VmRSS:"), heap0 = heapInUse();
    const std::string host = fs::canonical(dir).string();
    const auto reading = std::chrono::steady_clock::now();
    auto table = dos::namesOf(host);
    const auto read = std::chrono::steady_clock::now();
    const double heap1 = heapInUse();
    const uint64_t builds = dos::nameTableBuilds();
    table.reset();
    const auto started = std::chrono::steady_clock::now();
    win::Window* v = nullptr;
    for (int i = 0; i < viewers; ++i) {
        v = viewer::openViewerWindow(nullptr, 0, nullptr, nullptr);
        if (!v) return 1;
    }
    const auto ended = std::chrono::steady_clock::now();
    if (dos::nameTableBuilds() != builds) return 1;
    const double heap2 = heapInUse(), rss2 = statusBytes("VmRSS:");
    using Ms = std::chrono::duration<double, std::milli>;
    std::printf("%u %.0f %.0f %.0f %.0f %.0f %.0f %.3f %.3f\n", viewer::stateOf(v)->entryCount, heap1 - heap0,
                heap2 - heap1, rss2 - rss0, rss2, statusBytes("VmHWM:"), program, Ms(read - reading).count(),
                Ms(ended - started).count());
    bench::stopShellParts();
    return 0;
}
