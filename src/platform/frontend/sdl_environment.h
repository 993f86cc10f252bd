// What SDL's start reads from the environment, set for that start only: no session bus launched where
// there is none, and a place for the X library's compiled Compose table.
#pragma once
#include <string>
#include <sys/types.h>

namespace kob::sdl {

// The environment variables set for SDL's start; restore() takes them away again, so programs started
// later see the environment as it was.
class StartEnvironment {
public:
    StartEnvironment();
    ~StartEnvironment() { restore(); }
    StartEnvironment(const StartEnvironment&) = delete;
    StartEnvironment& operator=(const StartEnvironment&) = delete;
    void restore();

private:
    bool busHeldBack_ = false;
    bool composeCacheSet_ = false;
};

// The directory for the X library's compiled Compose tables when the user has none: the X library compiles
// the locale's table (thousands of lines) at every start unless it finds the compiled one in
// XCOMPOSECACHE or in ~/.compose-cache, and it creates neither. Empty when XCOMPOSECACHE is set, when
// ~/.compose-cache exists, for root (the X library keeps no cache for root), or without an absolute home or
// cache directory; else $XDG_CACHE_HOME/kob/compose or ~/.cache/kob/compose.
std::string composeCachePlace(uid_t user);
// Makes each missing directory of `path` with mode 0700; true when it is a directory owned by `user`
// afterwards (a directory someone else made there is not used).
bool makeOwnDirectory(const std::string& path, uid_t user);

}  // namespace kob::sdl
