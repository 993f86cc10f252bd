// Installing: `cmake --install` into a staging directory puts exactly the program, its launcher, the
// pictures, the default kob.cfg, the menu entry, the icon and the manual page in place, and
// tools/uninstall.sh takes exactly those away again, leaving other files and shared directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/child.h"

using namespace kob::testsupport;
namespace fs = std::filesystem;

namespace {

std::set<std::string> filesBelow(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

std::string launcherLine(const fs::path& launcher, const std::string& variable) {
    std::ifstream in(launcher);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(variable + "=\"", 0) == 0) return line.substr(variable.size() + 2, line.size() - variable.size() - 3);
    return {};
}

TEST(Install, PutsEveryFileInPlaceAndUninstallTakesExactlyThoseAway) {
    const fs::path stage = makeTempDirectory("install");
    int status = -1;
    const std::string out = runCommand("DESTDIR=" + stage.string() + " cmake --install " KOB_BINARY_DIR " 2>&1", status);
    ASSERT_EQ(status, 0) << out;

    std::set<std::string> files = filesBelow(stage);
    std::string prefix;  // the installation prefix, below the stage, with a trailing '/'
    for (const std::string& f : files)
        if (f.size() >= 7 && f.compare(f.size() - 7, 7, "bin/kob") == 0)
            prefix = f.substr(0, f.size() - 7);
    ASSERT_FALSE(prefix.empty()) << out;
    std::set<std::string> expected;
    for (const char* f : {"bin/kob", "libexec/kob/kob", "share/kob/dir.igd", "share/kob/file.igd", "share/kob/exe.igd",
                          "share/kob/bat.igd", "share/kob/arrow.cgd", "share/kob/file.cgd", "share/kob/disable.cgd",
                          "share/kob/kob.cfg", "share/applications/kob.desktop",
                          "share/icons/hicolor/scalable/apps/kob.svg", "share/man/man1/kob.1"})
        expected.insert(prefix + f);
    EXPECT_EQ(files, expected);
    // The installed launcher runs the installed program and copies the installed kob.cfg.
    EXPECT_EQ(launcherLine(stage / prefix / "bin/kob", "program"), "/" + prefix + "libexec/kob/kob");
    EXPECT_EQ(launcherLine(stage / prefix / "bin/kob", "shipped_cfg"), "/" + prefix + "share/kob/kob.cfg");
    EXPECT_NE(fs::status(stage / prefix / "bin/kob").permissions() & fs::perms::others_exec, fs::perms::none);

    std::ofstream(stage / prefix / "share/applications/other.desktop") << "[Desktop Entry]\n";  // not ours
    const std::string removed =
        runCommand(std::string(KOB_SOURCE_DIR) + "/tools/uninstall.sh " KOB_BINARY_DIR " " + stage.string() + " 2>&1", status);
    ASSERT_EQ(status, 0) << removed;
    EXPECT_EQ(filesBelow(stage), std::set<std::string>{prefix + "share/applications/other.desktop"});
    EXPECT_FALSE(fs::exists(stage / prefix / "share/kob"));
    EXPECT_FALSE(fs::exists(stage / prefix / "libexec/kob"));
    EXPECT_TRUE(fs::exists(stage / prefix / "share/man/man1"));  // shared directories stay
    fs::remove_all(stage);
}

}  // namespace
