// The scratch directory a fuzz target writes its input into: in memory when possible, because every run
// writes the file and may force it to the disk.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>

namespace kob::fuzz {

// Made once per process; "kob-fuzz-TAG-XXXXXX" under /dev/shm, else under /tmp. Ends with '/'.
inline std::string workDirectory(const char* tag) {
    std::string pattern = std::string("/dev/shm/kob-fuzz-") + tag + "-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    if (!made) {
        pattern = std::string("/tmp/kob-fuzz-") + tag + "-XXXXXX";
        made = ::mkdtemp(pattern.data());
    }
    return std::string(made ? made : "/tmp") + "/";
}

}  // namespace kob::fuzz
