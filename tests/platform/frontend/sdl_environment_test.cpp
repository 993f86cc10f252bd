// SDL's start environment: where the X library's compiled Compose table goes, and when Kob leaves it alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/frontend/sdl_environment.h"
#include "support/child.h"

using namespace kob;
namespace fs = std::filesystem;

namespace {

constexpr uid_t SomeUser = 1000;

// Sets or clears an environment variable for one test, and puts the old value back.
class Variable {
public:
    // A null value clears the variable, while a pointer to an empty string sets it to empty; the
    // tests need both. The name is kept as a bare pointer, so it must outlive the object, as a
    // string literal does.
    Variable(const char* name, const std::string* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied before the change below, since setenv or unsetenv may invalidate what getenv
            // returned.
            old_ = old;
            had_ = true;
        }
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Variable() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty string; old_ is empty in
    // both cases.
    bool had_ = false;
};

}  // namespace

TEST(SdlEnvironment, ComposeCachePlaceOnlyWhereTheUserHasNone) {
    const std::string dir = testsupport::makeTempDirectory("sdlenv");
    const std::string home = dir + "home", homeWithCache = dir + "cached", xdg = dir + "xdg";
    // The directory for xdg is only named, not made, so the check at the end can tell whether
    // deciding created it.
    fs::create_directories(home);
    fs::create_directories(homeWithCache + "/.compose-cache");
    const std::string relative = "relative/cache", userCache = "/elsewhere/cache", empty;
    struct Case {
        const char* what;
        // Passed in rather than read from the process, so the root case runs under any account.
        uid_t user;
        const std::string* composeCache;
        const std::string* home;
        const std::string* xdgCache;
        // An empty string means that no place is chosen.
        std::string want;
    } cases[] = {
        {"the cache home", SomeUser, nullptr, &home, &xdg, xdg + "/kob/compose"},
        {"no cache home: under the home", SomeUser, nullptr, &home, nullptr, home + "/.cache/kob/compose"},
        {"an empty cache home counts as none", SomeUser, nullptr, &home, &empty, home + "/.cache/kob/compose"},
        {"a relative cache home counts as none", SomeUser, nullptr, &home, &relative, home + "/.cache/kob/compose"},
        {"the user's own cache directory", SomeUser, &userCache, &home, &xdg, ""},
        {"the X library's own per-user cache", SomeUser, nullptr, &homeWithCache, &xdg, ""},
        {"root gets no cache from the X library", 0, nullptr, &home, &xdg, ""},
        {"no home and no cache home", SomeUser, nullptr, nullptr, nullptr, ""},
        {"a relative home", SomeUser, nullptr, &relative, nullptr, ""},
    };
    for (const Case& c : cases) {
        // These live for one round of the loop: their destructors put the environment back before
        // the next case sets its own.
        Variable composeCache("XCOMPOSECACHE", c.composeCache), homeVar("HOME", c.home), xdgVar("XDG_CACHE_HOME", c.xdgCache);
        EXPECT_EQ(sdl::composeCachePlace(c.user), c.want) << c.what;
    }
    EXPECT_FALSE(fs::exists(xdg)) << "deciding makes nothing";
}

TEST(SdlEnvironment, OwnDirectoryIsMadePrivateAndSomeoneElsesIsRefused) {
    const std::string dir = testsupport::makeTempDirectory("sdlenv");
    const std::string place = dir + "cache/kob/compose";
    // The parents "cache" and "cache/kob" don't exist yet either, so the call has to make the
    // whole chain.
    ASSERT_TRUE(sdl::makeOwnDirectory(place, ::geteuid()));
    struct stat st {};
    ASSERT_EQ(::stat(place.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(sdl::makeOwnDirectory(place, ::geteuid())) << "made before: used again";
    // Asking on behalf of a different uid makes the directory foreign without a chown, which would
    // need root.
    EXPECT_FALSE(sdl::makeOwnDirectory(place, ::geteuid() + 4242)) << "owned by another user";
    const std::string link = dir + "link";
    // The link leads to the directory accepted above, so only the link itself can be the reason
    // for the refusal.
    ASSERT_EQ(::symlink(place.c_str(), link.c_str()), 0);
    EXPECT_FALSE(sdl::makeOwnDirectory(link, ::geteuid())) << "a symbolic link is not the directory";
    const std::string file = dir + "file";
    // If creat fails it returns -1 and close(-1) fails too, so one check covers both calls.
    ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
    EXPECT_FALSE(sdl::makeOwnDirectory(file + "/compose", ::geteuid())) << "below a file";
}

TEST(SdlEnvironment, StartEnvironmentIsTakenAwayAgain) {
    const std::string dir = testsupport::makeTempDirectory("sdlenv");
    const std::string home = dir + "home";
    // Declared outside the block so that they outlast the StartEnvironment in it and give it a
    // known start.
    Variable bus("DBUS_SESSION_BUS_ADDRESS", nullptr), runtime("XDG_RUNTIME_DIR", nullptr), cache("XCOMPOSECACHE", nullptr),
        homeVar("HOME", &home), xdg("XDG_CACHE_HOME", nullptr);
    {
        sdl::StartEnvironment start;
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
        EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
        // For root composeCachePlace chooses nothing, so there is no path to expect.
        if (::geteuid() != 0) {
            EXPECT_STREQ(std::getenv("XCOMPOSECACHE"), (home + "/.cache/kob/compose").c_str());
        }
        // Called while the object is still alive, so the two checks below test restore() and not
        // the end of the scope.
        start.restore();
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
        EXPECT_EQ(std::getenv("XCOMPOSECACHE"), nullptr);
    }
    const std::string address = "unix:path=/nowhere";
    // A second guard on the same name: it is destroyed before bus, which then puts back the value
    // from before the test.
    Variable given("DBUS_SESSION_BUS_ADDRESS", &address);
    {
        sdl::StartEnvironment start;
    }
    // Read after the object has gone without a call to restore(), so neither its start nor its end
    // may touch the address.
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), address.c_str()) << "a bus the user names stays";
}
