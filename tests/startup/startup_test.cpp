// Start-up failures and exit codes of the real program, run on the headless machine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/pngread.h"

using kob::testsupport::makeTempDirectory;
using kob::testsupport::readFile;
using kob::testsupport::runCommand;

namespace {

const std::string kBinary = std::string(KOB_BINARY_DIR) + "/kob";
const char* const kPictures[] = {"dir.igd", "file.igd", "exe.igd", "bat.igd", "arrow.cgd", "file.cgd", "disable.cgd"};

struct ShellRun {
    int status;
    std::string err;
};

// Runs the shell with an empty script: whatever start-up decides is the result.
ShellRun runShell(const std::string& pictureDir, const std::string& work, const std::string& args = "",
                  const std::string& heap = "") {
    const std::string script = work + "empty.txt";
    std::ofstream(script) << "# nothing\n";
    int status = 0;
    runCommand("cd " + work + " && " + (heap.empty() ? "" : "KOBHEAP=" + heap + " ") + "KOBIGD=" + pictureDir + " KOBDAT=" + work + " KOBCFG=" + std::string(KOB_BINARY_DIR) + " KOBDRIVES=A=" + work + " " +
                   kBinary + " --headless " + script + " " + args + " 2>" + work + "err.txt",
               status);
    return {status, readFile(work + "err.txt")};
}

void copyPictures(const std::string& to) {
    for (const char* name : kPictures) {
        std::ifstream in(std::string(KOB_BINARY_DIR) + "/" + name, std::ios::binary);
        std::ofstream out(to + name, std::ios::binary);
        out << in.rdbuf();
    }
}

TEST(Startup, MissingPicturesEndWith88AndTheirMessage) {
    const std::string work = makeTempDirectory("startup-missing");
    const ShellRun r = runShell(work + "no-such-dir/", work);
    EXPECT_EQ(r.status, 88);
    EXPECT_EQ(r.err, "Cannot open icon graphic data files.\n");
}

TEST(Startup, AShortPictureFileEndsWith88) {
    const std::string work = makeTempDirectory("startup-short");
    const std::string pics = work + "pics/";
    mkdir(pics.c_str(), 0755);
    copyPictures(pics);
    ASSERT_EQ(truncate((pics + "disable.cgd").c_str(), 67), 0);
    const ShellRun r = runShell(pics, work);
    EXPECT_EQ(r.status, 88);
    EXPECT_EQ(r.err, "Cannot open icon graphic data files.\n");
}

// A far heap too small for what start-up must make: the message window (88, no message), or every
// application window once the reserve for applications is reached (111 with its message).
TEST(Startup, TightMemory) {
    const struct {
        const char* heap;
        int status;
        const char* err;
    } cases[] = {
        {"40500", 88, ""},
        {"45000", 111, "Cannot open Applications.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heap);
        const std::string work = makeTempDirectory("startup-heap");
        const ShellRun r = runShell(std::string(KOB_BINARY_DIR) + "/", work, "-x", c.heap);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Startup, MissingConfigurationEndsWith88) {
    const std::string work = makeTempDirectory("startup-nocfg");
    int status = 0;
    std::ofstream(work + "empty.txt") << "# nothing\n";
    runCommand("cd " + work + " && KOBDAT=" + work + " KOBCFG=" + work + " KOBDRIVES=A=" + work + " " + kBinary +
                   " --headless empty.txt 2>err.txt",
               status);
    EXPECT_EQ(status, 88);
    EXPECT_EQ(readFile(work + "err.txt"), "Cannot open user configfile.\n");
}

// The palette switches against a desktop file that holds its own palette and colour roles: the desktop
// background (colour role 23 over the palette) tells which of them start-up took.
TEST(Startup, PaletteSwitches) {
    const std::string work = makeTempDirectory("startup-palette");
    const std::string env = "cd " + work + " && KOBDAT=" + work + " KOBCFG=" + std::string(KOB_BINARY_DIR) +
                            " KOBDRIVES=A=" + work + " " + kBinary + " --headless ";
    std::ofstream(work + "quit.txt") << "key ESC\nkey Q\nkey Y\n";
    int status = 0;
    runCommand(env + "quit.txt", status);
    ASSERT_EQ(status, 111);

    // Palette entry 9 becomes dark red and the root window's role 23 points at it.
    std::string dat = readFile(work + "kob.dat");
    ASSERT_GE(dat.size(), 154u);
    auto put = [&](size_t at, int value) {
        dat[at] = static_cast<char>(value & 0xFF);
        dat[at + 1] = static_cast<char>(value >> 8);
    };
    put(8 + 2 * 9, 10);   // red
    put(40 + 2 * 9, 0);   // green
    put(72 + 2 * 9, 0);   // blue
    put(106 + 2 * 23, 9);
    std::ofstream(work + "kob.dat", std::ios::binary | std::ios::trunc) << dat;

    std::ofstream(work + "look.kob") << "wait 10\nsnap look\n";
    const struct {
        const char* args;
        uint32_t background;
    } cases[] = {
        {"", 0xAA0000},      // the desktop file's palette and roles
        {"-i", 0x00AA00},    // the default palette, default roles (23 = colour 4)
        {"-n", 0x007700},    // the palette left as the graphics start it, default roles
        {"-x", 0xAA0000},    // any other argument is ignored
        {"x -i", 0xAA0000},  // only the first argument counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        runCommand(env + "look.kob " + c.args, status);
        ASSERT_EQ(status, 0);
        kob::testsupport::Picture picture;
        ASSERT_TRUE(kob::testsupport::readPng(work + "look.png", picture));
        EXPECT_EQ(picture.at(320, 392), c.background);
    }
}

// A desktop file of which nothing can be restored (an unknown window type) still starts with a viewer,
// and is left as it was, not replaced by an empty desktop.
TEST(Startup, AnUnrestorableDesktopFileIsKept) {
    const std::string work = makeTempDirectory("startup-unknown");
    std::string dat(154 + 24, '\0');
    dat[6] = static_cast<char>(200);  // double-click time 200
    dat[104] = 1;                     // one record
    dat[154] = 99;                    // of a type no application has
    std::ofstream(work + "kob.dat", std::ios::binary) << dat;
    std::ofstream(work + "empty.kob") << "# nothing\n";
    int status = 0;
    runCommand("cd " + work + " && KOBDAT=" + work + " KOBCFG=" + std::string(KOB_BINARY_DIR) + " KOBDRIVES=A=" + work +
                   " " + kBinary + " --headless empty.kob 2>err.txt",
               status);
    EXPECT_EQ(status, 0);  // the script ended with the shell running
    EXPECT_EQ(readFile(work + "err.txt"), "");
    EXPECT_EQ(readFile(work + "kob.dat"), dat);
}

// The command line before any start: --help and --version answer without a display, a command line the
// program cannot act on says why with the usage (status 2); the same through the launcher.
TEST(Startup, HelpVersionAndCommandLineFaults) {
    const std::string work = makeTempDirectory("startup-cmdline");
    ::mkdir((work + "adir").c_str(), 0755);
    const struct {
        const char* args;
        int status;
        std::vector<std::string> out, err;  // each must be there
    } cases[] = {
        {"--help", 0,
         {"Usage: kob [-i | -n]\n", "kob --headless SCRIPT", "KOBCFG ", "KOBDAT ", "KOBIGD ", "KOBDRIVES ",
          "KOBLABELS ", "KOBHEAP ", "COMSPEC ", "KOB_SCALE ", "KOB_SHELL_CODES ",
          // where this start's files are
          "    " + work + "cfg/kob.cfg\n", "    " + work + "dat/kob.dat\n", "    " + work + "igd/\n"},
         {}},
        {"--version", 0, {"kob "}, {}},
        {"--headless", 2, {}, {"kob: --headless needs a script\nUsage: kob", "Try 'kob --help'"}},
        {"--headless no-such.kob", 2, {}, {"kob: cannot read the script no-such.kob: No such file or directory\n"}},
        {"--headless adir", 2, {}, {"kob: cannot read the script adir: Is a directory\n"}},
        {"--screen-check", 2, {}, {"kob: --screen-check needs a file name\n"}},
    };
    for (const char* program : {"kob", "kob-launch"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.args);
            int status = -1;
            const std::string out = runCommand("cd " + work + " && env -u DISPLAY -u WAYLAND_DISPLAY KOBCFG=" + work +
                                                   "cfg KOBDAT=" + work + "dat/ KOBIGD=" + work + "igd " +
                                                   KOB_BINARY_DIR + "/" + program + " " + c.args + " 2>err.txt",
                                               status);
            const std::string err = readFile(work + "err.txt");
            EXPECT_EQ(status, c.status) << err;
            for (const std::string& text : c.out) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
            for (const std::string& text : c.err) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
            EXPECT_EQ(c.status == 0 ? err : out, "") << "the answer goes to one of the two";
        }
    }
}

// One version: the program's is the upstream part of the package's newest changelog entry.
TEST(Startup, TheProgramAndThePackageHaveOneVersion) {
    int status = -1;
    const std::string out = runCommand(kBinary + " --version", status);
    ASSERT_EQ(status, 0);
    std::string packaged = readFile(std::string(KOB_SOURCE_DIR) + "/debian/changelog");
    packaged = packaged.substr(0, packaged.find('\n'));  // "kob (VERSION) unstable; urgency=medium"
    ASSERT_NE(packaged.find('('), std::string::npos) << packaged;
    packaged = packaged.substr(packaged.find('(') + 1);
    packaged = packaged.substr(0, packaged.find(')'));
    if (packaged.find(':') != std::string::npos) packaged = packaged.substr(packaged.find(':') + 1);  // epoch
    if (packaged.rfind('-') != std::string::npos) packaged = packaged.substr(0, packaged.rfind('-'));  // revision
    EXPECT_EQ(out, "kob " + packaged + "\n");
}

}  // namespace
