// Start-up failures and exit codes of the real program, run on the headless machine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/child.h"

using kob::testsupport::makeTempDirectory;
using kob::testsupport::readFile;
using kob::testsupport::runCommand;

namespace {

// Runs the built program through a command line and compares its exit status and its exact error
// output. runShell is the common route: each test prepares a fresh work directory, picks a picture
// directory and reads back both results. Directory names are joined to file names directly, so
// they must end in "/".
const std::string kBinary = std::string(KOB_BINARY_DIR) + "/kob";
const char* const kPictures[] = {"dir.igd", "file.igd", "exe.igd", "bat.igd", "arrow.cgd", "file.cgd", "disable.cgd"};

struct ShellRun {
    int status;
    std::string err;
};

// Runs the shell with an empty script: whatever start-up decides is the result.
ShellRun runShell(const std::string& pictureDir, const std::string& work, const std::string& args = "") {
    const std::string script = work + "empty.txt";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the program opens it.
    std::ofstream(script) << "# nothing\n";
    int status = 0;
    runCommand("cd " + work + " && KOBIGD=" + pictureDir + " KOBDAT=" + work + " KOBCFG=" + work + " " +
                   kBinary + " --headless " + script + " " + args + " 2>" + work + "err.txt",
               status);
    return {status, readFile(work + "err.txt")};
}

void copyPictures(const std::string& to) {
    for (const char* name : kPictures) {
        std::ifstream in(std::string(KOB_BINARY_DIR) + "/" + name, std::ios::binary);
        // Both streams close at the end of each pass, so a test may cut a copy short as soon as
        // this returns.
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
    // Only the private copy is cut; the other six pictures stay whole, so this one file alone must
    // cause the failure.
    ASSERT_EQ(truncate((pics + "disable.cgd").c_str(), 67), 0);
    const ShellRun r = runShell(pics, work);
    EXPECT_EQ(r.status, 88);
    EXPECT_EQ(r.err, "Cannot open icon graphic data files.\n");
}

TEST(Startup, WithoutApplicationsEndsWith111) {
    const std::string work = makeTempDirectory("startup-noapps");
    // The build directory's own pictures are used, so start-up gets past the 88 failure and
    // reaches the applications.
    const ShellRun r = runShell(std::string(KOB_BINARY_DIR) + "/", work, "-x");
    EXPECT_EQ(r.status, 111);
    EXPECT_EQ(r.err, "Cannot open Applications.\n");
}

}  // namespace
