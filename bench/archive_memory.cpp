// The memory of an archive drive, measured in a process of its own so that nothing else counts:
// `archive_memory ARCHIVE` mounts it as drive A:, walks its tree through the DOS calls, reads its largest
// file through to its end, and prints one line of figures (see Volume_ArchiveMemory*):
//   library    resident bytes libarchive added when it was opened (before the mount)
//   members    the files and directories the walk found
//   heap       heap bytes the mounted drive holds (its index)
//   resident   resident bytes the mount added
//   largest    the size of the largest file
//   read       the highest resident bytes while that file was read, above those of the drive mounted
//   mount_ms   the mount: the index built from the archive's headers
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/archive_library.h"
#include "platform/dos/attr.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/dos/search.h"
#include "measure.h"

using namespace kob;
using namespace kob::bench;

namespace {

struct Walk {
    double members = 0;
    uint64_t largest = 0;
    std::string largestPath;
};

void walk(const std::string& directory, Walk& w) {
    std::vector<std::string> subdirectories;
    dos::FindData d;
    for (dos::Status s = dos::findFirst(directory + "\\*.*", dos::AttrDirectory | dos::AttrHidden | dos::AttrSystem, &d);
         s.ok(); s = dos::findNext(&d)) {
        if (std::strcmp(d.name, ".") == 0 || std::strcmp(d.name, "..") == 0) continue;
        ++w.members;
        const std::string path = directory + "\\" + d.name;
        if (d.attribute & dos::AttrDirectory) {
            subdirectories.push_back(path);
        } else if (d.fullSize > w.largest) {
            w.largest = d.fullSize;
            w.largestPath = path;
        }
    }
    for (const std::string& sub : subdirectories) walk(sub, w);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: archive_memory ARCHIVE\n");
        return 2;
    }
    dos::setDriveMap(std::string("B=") + (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp"));
    const double unloaded = statusBytes("VmRSS:");
    if (!dos::loadArchiveLibrary(nullptr)) return 1;
    const double library = statusBytes("VmRSS:") - unloaded;
    malloc_trim(0);
    const double heap0 = heapInUse(), resident0 = statusBytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    dos::setDriveMap(std::string("A=") + argv[1] + ";B=/tmp");
    const double mountMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!dos::driveReady(0)) return 1;
    malloc_trim(0);
    const double heap1 = heapInUse(), resident1 = statusBytes("VmRSS:");
    Walk w;
    walk("A:", w);
    if (w.largestPath.empty()) return 1;
    const double before = statusBytes("VmRSS:");
    resetPeak();
    const dos::Result<int> h = dos::openFile(w.largestPath, dos::OpenMode::Read);
    if (h.failed()) return 1;
    std::vector<char> buffer(60 * 1024);
    uint64_t total = 0;
    for (;;) {
        const dos::Result<int64_t> n = dos::readBlock(h.value(), buffer.data(), buffer.size());
        if (n.failed()) return 1;
        if (n.value() == 0) break;
        total += static_cast<uint64_t>(n.value());
    }
    (void)dos::closeFile(h.value());
    if (total != w.largest) return 1;
    const double peak = statusBytes("VmHWM:");
    std::printf("%.0f %.0f %.0f %.0f %.0f %.0f %.3f\n", library, w.members, heap1 - heap0, resident1 - resident0,
                static_cast<double>(w.largest), peak - before, mountMs);
    return 0;
}
