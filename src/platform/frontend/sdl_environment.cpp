// The environment of SDL's start: the session bus and the X library's Compose cache.
#include "platform/frontend/sdl_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace kob::sdl {

namespace {

namespace fs = std::filesystem;

const char* nonEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// SDL asks the session bus for its screen-saver and input-method calls. Where there is none to be found,
// libdbus would run `dbus-launch --autolaunch` to start one (a child process at every start, and a bus
// daemon left behind where it is installed); for SDL's start only, the address says that there is none.
// True when the address was set.
bool holdBackBusAutolaunch() {
    if (nonEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    if (const char* runtime = nonEmpty("XDG_RUNTIME_DIR")) {
        std::error_code error;
        if (fs::is_socket(fs::path(runtime) / "bus", error)) return false;  // libdbus looks there next
    }
    return setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
}

}  // namespace

bool makeOwnDirectory(const std::string& directory, uid_t user) {
    const fs::path path(directory);
    fs::path soFar;
    for (const fs::path& part : path) {
        soFar /= part;
        if (::mkdir(soFar.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user;
}

std::string composeCachePlace(uid_t user) {
    if (user == 0 || nonEmpty("XCOMPOSECACHE")) return {};
    const char* home = nonEmpty("HOME");
    std::error_code error;
    if (home && fs::is_directory(fs::path(home) / ".compose-cache", error)) return {};
    fs::path base;
    if (const char* cache = nonEmpty("XDG_CACHE_HOME"); cache && fs::path(cache).is_absolute())
        base = cache;
    else if (home && fs::path(home).is_absolute())
        base = fs::path(home) / ".cache";
    else
        return {};
    return (base / "kob" / "compose").string();
}

StartEnvironment::StartEnvironment() {
    busHeldBack_ = holdBackBusAutolaunch();
    const uid_t user = ::geteuid();
    const std::string cache = composeCachePlace(user);
    composeCacheSet_ = !cache.empty() && makeOwnDirectory(cache, user) && setenv("XCOMPOSECACHE", cache.c_str(), 1) == 0;
}

void StartEnvironment::restore() {
    if (busHeldBack_) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (composeCacheSet_) unsetenv("XCOMPOSECACHE");
    busHeldBack_ = composeCacheSet_ = false;
}

}  // namespace kob::sdl
