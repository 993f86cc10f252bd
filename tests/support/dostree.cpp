// Scratch trees for the DOS layer's tests.
#include "support/dostree.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/hostio.h"
#include "platform/dos/names.h"

namespace kob::testsupport {

namespace fs = std::filesystem;

namespace {

std::string defaultBase() {
#ifdef KOB_BINARY_DIR
    return std::string(KOB_BINARY_DIR) + "/testtmp";
#else
    return "/tmp";
#endif
}

}  // namespace

DosTree::DosTree() : DosTree(defaultBase()) {}

DosTree::DosTree(const std::string& base) {
    fs::create_directories(base);
    std::string pattern = base + "/dos_XXXXXX";
    if (mkdtemp(pattern.data())) root_ = pattern;
}

DosTree::~DosTree() {
    dos::resetHostIo();
    dos::setCriticalBox(nullptr);
    dos::installCriticalHandler();
    dos::clearCriticalFlag();
    if (root_.empty()) return;
    // Read-only directories made by a test would stop the removal.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
    fs::remove_all(root_, ec);
    dos::forgetAllNames();
}

std::string DosTree::path(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
}

void DosTree::makeDir(const std::string& relative) const { fs::create_directories(path(relative)); }

void DosTree::write(const std::string& relative, const std::string& content) const {
    std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
    out << content;
}

std::string DosTree::read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool DosTree::exists(const std::string& relative) const {
    struct stat st;
    return ::lstat(path(relative).c_str(), &st) == 0;
}

std::vector<std::string> DosTree::list(const std::string& relative) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path(relative), ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void DosTree::setTime(const std::string& relative, long seconds) const {
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

long DosTree::time(const std::string& relative) const {
    struct stat st;
    if (::stat(path(relative).c_str(), &st) != 0) return -1;
    return static_cast<long>(st.st_mtime);
}

void DosTree::mapDrives(const std::string& map, const std::string& labels) const {
    std::string full;
    size_t start = 0;
    while (start < map.size()) {
        size_t end = map.find(';', start);
        if (end == std::string::npos) end = map.size();
        std::string item = map.substr(start, end - start);
        start = end + 1;
        if (item.size() < 3) continue;
        std::string dir = item.substr(2);
        makeDir(dir);
        if (!full.empty()) full += ";";
        full += item.substr(0, 2) + path(dir);
    }
    dos::setDriveMap(full, labels);
}

}  // namespace kob::testsupport
