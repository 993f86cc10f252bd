// Installing: `cmake --install` into a staging directory puts exactly the program, its launcher, the
// pictures, the default kob.cfg, the menu entry, the metainfo, the icons, the manual page and the
// documentation in place, and tools/uninstall.sh takes exactly those away again with the directories
// the installation made, leaving other files and the directories that were there before.
#include <gtest/gtest.h>

#include <algorithm>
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

// Every file and directory below root, relative to it.
std::set<std::string> entriesBelow(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
    return out;
}

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// "WIDTHxHEIGHT" from a PNG file's header, empty when it is not a PNG.
std::string pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return {};
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature, signature + 8, head) || !std::equal(head + 12, head + 16, "IHDR")) return {};
    auto be32 = [&](int at) {
        return (unsigned long)head[at] << 24 | (unsigned long)head[at + 1] << 16 | (unsigned long)head[at + 2] << 8 | head[at + 3];
    };
    return std::to_string(be32(16)) + "x" + std::to_string(be32(20));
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
                          "share/metainfo/io.github.kob_developers.kob.metainfo.xml",
                          "share/icons/hicolor/scalable/apps/kob.svg", "share/man/man1/kob.1",
                          "share/doc/kob/README.md", "share/doc/kob/LICENSE", "share/doc/kob/NOTICE"})
        expected.insert(prefix + f);
    for (int size : kIconSizes)
        expected.insert(prefix + "share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/kob.png");
    EXPECT_EQ(files, expected);
    // Each PNG icon is drawn at the size of the directory it is in.
    for (int size : kIconSizes) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(stage / prefix / "share/icons/hicolor" / dir / "apps/kob.png"), dir);
    }
    // The installed launcher runs the installed program and copies the installed kob.cfg.
    EXPECT_EQ(launcherLine(stage / prefix / "bin/kob", "program"), "/" + prefix + "libexec/kob/kob");
    EXPECT_EQ(launcherLine(stage / prefix / "bin/kob", "shipped_cfg"), "/" + prefix + "share/kob/kob.cfg");
    EXPECT_NE(fs::status(stage / prefix / "bin/kob").permissions() & fs::perms::others_exec, fs::perms::none);

    std::ofstream(stage / prefix / "share/applications/other.desktop") << "[Desktop Entry]\n";  // not ours
    const std::string uninstall = std::string(KOB_SOURCE_DIR) + "/tools/uninstall.sh " KOB_BINARY_DIR " " + stage.string() + " 2>&1";
    std::string removed = runCommand(uninstall, status);
    ASSERT_EQ(status, 0) << removed;
    // Every directory the installation made goes, save those that still hold someone else's file.
    // The prefix's own directories were made by the installation too.
    std::set<std::string> prefixDirs;
    for (fs::path p = fs::path(prefix).parent_path(); !p.empty(); p = p.parent_path()) prefixDirs.insert(p.string());
    std::set<std::string> kept = prefixDirs;
    for (const char* f : {"share", "share/applications", "share/applications/other.desktop"}) kept.insert(prefix + f);
    EXPECT_EQ(entriesBelow(stage), kept) << removed;

    // Once that file has gone, the next uninstall takes the directories it kept.
    fs::remove(stage / prefix / "share/applications/other.desktop");
    removed = runCommand(uninstall, status);
    ASSERT_EQ(status, 0) << removed;
    EXPECT_EQ(entriesBelow(stage), std::set<std::string>{}) << removed;

    // Directories that were there before an installation stay, even empty.
    fs::create_directories(stage / prefix / "share/man");
    fs::create_directories(stage / prefix / "bin");
    const std::string again = runCommand("DESTDIR=" + stage.string() + " cmake --install " KOB_BINARY_DIR " 2>&1", status);
    ASSERT_EQ(status, 0) << again;
    removed = runCommand(uninstall, status);
    ASSERT_EQ(status, 0) << removed;
    kept = prefixDirs;
    for (const char* f : {"share", "share/man", "bin"}) kept.insert(prefix + f);
    EXPECT_EQ(entriesBelow(stage), kept) << removed;
    fs::remove_all(stage);
}

}  // namespace
