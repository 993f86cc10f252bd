// Whole runs of the shell on the headless machine with drives that are files: a FAT disk image made by
// mkfs.fat and mcopy, a ZIP and an LZH archive made by zip and jlha. A viewer lists each, Copy brings their
// files to a host drive byte for byte, a copy to the image is what fsck.fat and mcopy see, a copy to an
// archive gets the write-protect box, and a file that mounts as nothing is a drive not ready.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/archive_library.h"
#include "support/child.h"
#include "support/imagewriters.h"
#include "support/shellchild.h"

using namespace kob;

namespace {

std::string shq(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string run(const std::string& command, int* status) {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    return testsupport::runCommand("{ " + command + " ; } 2>&1", *status);
}

std::string patterned(size_t size) {
    std::string s(size, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

const std::string Readme = "read me\r\n";
const std::string Data = patterned(70000);

// A: a host directory (where the shell starts); B: games.img, a FAT12 floppy labelled GAMES; C: tools.zip;
// D: tools.lzh; each of B: to D: holds README.TXT and SUB\DATA.BIN. E: names a file that is no image and
// no archive.
struct Drives {
    std::string dir, a, image, map;
};

Drives makeDrives(const std::string& stem) {
    Drives d;
    d.dir = testsupport::makeTempDirectory(stem);
    d.a = d.dir + "a/";
    std::filesystem::create_directories(d.a);
    std::filesystem::create_directories(d.dir + "files/SUB");
    std::ofstream(d.dir + "files/README.TXT", std::ios::binary) << Readme;
    std::ofstream(d.dir + "files/SUB/DATA.BIN", std::ios::binary) << Data;
    std::ofstream(d.dir + "bad.hdi", std::ios::binary) << std::string(5000, 'x');
    d.image = d.dir + "games.img";
    int status = 0;
    const std::string out = run("mkfs.fat -n GAMES -C " + shq(d.image) + " 1440 >/dev/null && cd " +
                                    shq(d.dir + "files") + " && mcopy -s -i " + shq(d.image) +
                                    " README.TXT SUB :: && zip -qr ../tools.zip README.TXT SUB" +
                                    " && jlha cq ../tools.lzh README.TXT SUB",
                                &status);
    EXPECT_EQ(status, 0) << out;
    d.map = "A=" + d.a + ";B=" + d.image + ";C=" + d.dir + "tools.zip;D=" + d.dir + "tools.lzh;E=" + d.dir +
            "bad.hdi";
    return d;
}

testsupport::ChildResult runScript(const Drives& d, const std::string& script) {
    const std::string path = d.dir + "script.kob";
    std::ofstream(path) << script;
    return testsupport::runShellScript(
        {.dir = d.dir, .disk = d.a, .drives = d.map, .environment = {"MTOOLS_SKIP_CHECK=1"}}, path);
}

std::string read(const std::string& path) { return testsupport::readFile(path); }

// The viewer to drive `letter`, everything in it marked (reV mark) and copied to `to`.
std::string viewAndCopy(char letter, const std::string& shot, const std::string& to) {
    return std::string("key D\nkey ") + letter + "\nwait 10\nsnap " + shot + "\nkey F\nkey V\nwait 5\n" +
           "key F\nkey C\nwait 5\ntype " + to + "\nkey RETURN\nwait 40\n";
}

}  // namespace

TEST(VolumeDriveRun, ViewersListImagesAndArchivesAndCopyOutTheirFiles) {
    const Drives d = makeDrives("volume-copyout");
    const std::string shot = d.dir + "shot";
    const testsupport::ChildResult r = runScript(d, "wait 20\n" + viewAndCopy('B', shot + "B", "a:\\fromb") +
                                                        viewAndCopy('C', shot + "C", "a:\\fromc") +
                                                        viewAndCopy('D', shot + "D", "a:\\fromd") +
                                                        "snap " + shot + "end\n"
                                                        "key D\nkey B\nwait 10\nkey P\nwait 5\ntype sub\n"
                                                        "key RETURN\nwait 10\nsnap " + shot + "sub\n");
    ASSERT_TRUE(r.exited) << r.err;
    for (const char* letter : {"B", "C", "D"}) {
        SCOPED_TRACE(letter);
        const std::string listed = read(shot + letter + ".txt");
        EXPECT_NE(listed.find(std::string(letter) + ":/*.*"), std::string::npos) << listed;
        EXPECT_NE(listed.find("README.TXT"), std::string::npos) << listed;
        EXPECT_NE(listed.find("SUB"), std::string::npos) << listed;
        const std::string to = d.a + "FROM" + letter + "/";
        EXPECT_EQ(read(to + "README.TXT"), Readme) << read(shot + "end.txt");
        EXPECT_EQ(read(to + "SUB/DATA.BIN"), Data);
    }
    EXPECT_NE(read(shot + "B.txt").find("GAMES"), std::string::npos);  // the image's own label
    const std::string sub = read(shot + "sub.txt");
    EXPECT_NE(sub.find("B:/SUB/*.*"), std::string::npos) << sub;
    EXPECT_NE(sub.find("DATA.BIN"), std::string::npos) << sub;
    EXPECT_NE(sub.find(".."), std::string::npos) << sub;
    EXPECT_EQ(read(shot + "end.txt").find("Unable"), std::string::npos) << read(shot + "end.txt");
    std::filesystem::remove_all(d.dir);
}

TEST(VolumeDriveRun, CopiesToTheImageAreWhatFsckAndMcopySee) {
    const Drives d = makeDrives("volume-copyin");
    std::ofstream(d.a + "README.TXT", std::ios::binary) << "the new text";  // replaces the image's
    std::ofstream(d.a + "NEW.BIN", std::ios::binary) << patterned(40000).substr(7);
    // A tree whose host names have no 8.3 form arrives under the aliases the host drive shows.
    std::filesystem::create_directories(d.a + "My Docs");
    std::ofstream(d.a + "My Docs/long file name.txt") << "long";
    const std::string shot = d.dir + "shot";
    const testsupport::ChildResult r = runScript(d,
                                                 "wait 20\n"
                                                 "key F\nkey V\nwait 5\n"  // all of A:, the label too
                                                 "key F\nkey C\nwait 5\ntype b:\\\nkey RETURN\nwait 20\n"
                                                 "snap " + shot + "ask\n"
                                                 "key RETURN\nwait 40\n"  // whatever it asks: yes
                                                 "key D\nkey B\nwait 10\n"
                                                 "snap " + shot + "\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string after = read(shot + ".txt");
    EXPECT_NE(after.find("NEW.BIN"), std::string::npos) << read(shot + "ask.txt") << after;
    int status = 0;
    const std::string fsck = run("fsck.fat -n " + shq(d.image), &status);
    EXPECT_EQ(status, 0) << fsck;
    const std::string out = d.dir + "out";
    run("mcopy -n -i " + shq(d.image) + " ::README.TXT " + shq(out + "1") + " && mcopy -n -i " + shq(d.image) +
            " ::NEW.BIN " + shq(out + "2"),
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(out + "1"), "the new text");
    EXPECT_EQ(read(out + "2"), patterned(40000).substr(7));
    run("mcopy -n -i " + shq(d.image) + " ::MYDOCS~1/LONGFI~1.TXT " + shq(out + "3"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(out + "3"), "long");
    const std::string listing = run("mdir -i " + shq(d.image) + " ::", &status);
    ASSERT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("NEW"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("TMP"), std::string::npos) << listing;
    std::filesystem::remove_all(d.dir);
}

// Between two drives that are files, nothing passes through the host: the archives' trees copied onto the
// image are what mtools and fsck.fat see, and the image's root then lists them.
TEST(VolumeDriveRun, CopiesFromArchivesOntoTheImageAreWhatMtoolsSee) {
    const Drives d = makeDrives("volume-between");
    const std::string shot = d.dir + "shot";
    const testsupport::ChildResult r = runScript(d, "wait 20\n" + viewAndCopy('C', shot + "C", "b:\\fromc") +
                                                        viewAndCopy('D', shot + "D", "b:\\fromd") +
                                                        "key D\nkey B\nwait 10\nkey P\nwait 5\ntype b:\\\n"
                                                        "key RETURN\nwait 10\nsnap " + shot + "B\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string listed = read(shot + "B.txt");
    EXPECT_NE(listed.find("FROMC"), std::string::npos) << listed;
    EXPECT_NE(listed.find("FROMD"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Unable"), std::string::npos) << listed;
    int status = 0;
    const std::string fsck = run("fsck.fat -n " + shq(d.image), &status);
    EXPECT_EQ(status, 0) << fsck;
    for (const char* from : {"FROMC", "FROMD"}) {
        SCOPED_TRACE(from);
        const std::string out = d.dir + from;
        run("mcopy -n -i " + shq(d.image) + " ::" + from + "/README.TXT " + shq(out + ".txt") + " && mcopy -n -i " +
                shq(d.image) + " ::" + from + "/SUB/DATA.BIN " + shq(out + ".bin"),
            &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read(out + ".txt"), Readme);
        EXPECT_EQ(read(out + ".bin"), Data);
    }
    std::filesystem::remove_all(d.dir);
}

// A move from the image takes its files and directory away from it after their copy, and a delete on the
// image removes what it is given; the viewer's mask picks the names shown and its sorts order them. fsck.fat finds the image clean.
TEST(VolumeDriveRun, MoveAndDeleteOnTheImage) {
    const Drives d = makeDrives("volume-move");
    int status = 0;
    const std::string made = run("cd " + shq(d.dir + "files") + " && echo gone > GONE.DAT && echo kept > KEPT.DAT && " +
                                     "mcopy -i " + shq(d.image) + " GONE.DAT KEPT.DAT ::",
                                 &status);
    ASSERT_EQ(status, 0) << made;
    const std::string shot = d.dir + "shot";
    const testsupport::ChildResult r = runScript(d,
                                                 "wait 20\nkey D\nkey B\nwait 10\n"
                                                 "key M\nkey 0\nwait 5\ntype *.dat\nkey RETURN\nwait 10\n"
                                                 "snap " + shot + "mask\n"
                                                 "key RIGHT\nkey SPACE\nwait 5\n"  // the first name: GONE.DAT
                                                 "key F\nkey D\nwait 5\nkey RETURN\nwait 20\n"
                                                 "key M\nkey 0\nwait 5\ntype *.*\nkey RETURN\nwait 10\n"
                                                 "snap " + shot + "deleted\n"
                                                 "key S\nkey L\nwait 10\nsnap " + shot + "large\n"
                                                 "key S\nkey F\nwait 10\nsnap " + shot + "name\n"
                                                 "key F\nkey V\nwait 5\n"
                                                 "key F\nkey M\nwait 5\ntype a:\\moved\nkey RETURN\nwait 40\n"
                                                 "snap " + shot + "moved\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string mask = read(shot + "mask.txt");
    EXPECT_NE(mask.find("GONE.DAT"), std::string::npos) << mask;
    EXPECT_EQ(mask.find("README.TXT"), std::string::npos) << mask;
    EXPECT_EQ(read(shot + "deleted.txt").find("GONE.DAT"), std::string::npos) << read(shot + "deleted.txt");
    // Largest first puts README.TXT (9 bytes) before KEPT.DAT (5); by name, the other way round.
    const std::string large = read(shot + "large.txt"), byName = read(shot + "name.txt");
    ASSERT_NE(large.find("KEPT.DAT"), std::string::npos) << large;
    EXPECT_LT(large.find("README.TXT"), large.find("KEPT.DAT")) << large;
    ASSERT_NE(byName.find("README.TXT"), std::string::npos) << byName;
    EXPECT_LT(byName.find("KEPT.DAT"), byName.find("README.TXT")) << byName;
    EXPECT_EQ(read(d.a + "MOVED/README.TXT"), Readme) << read(shot + "moved.txt");
    EXPECT_EQ(read(d.a + "MOVED/SUB/DATA.BIN"), Data);
    EXPECT_EQ(read(d.a + "MOVED/KEPT.DAT"), "kept\n");
    EXPECT_FALSE(std::filesystem::exists(d.a + "MOVED/GONE.DAT"));
    const std::string fsck = run("fsck.fat -n " + shq(d.image), &status);
    EXPECT_EQ(status, 0) << fsck;
    const std::string listing = run("mdir -a -i " + shq(d.image) + " ::", &status);
    ASSERT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("GAMES"), std::string::npos) << listing;
    for (const char* name : {"README", "SUB", "KEPT", "GONE"}) EXPECT_EQ(listing.find(name), std::string::npos) << listing;
    std::filesystem::remove_all(d.dir);
}

// A program run from the Run menu writes to the image while it is a drive; the shell reads the disk afresh
// when it comes back, so its own copy afterwards keeps the program's file.
TEST(VolumeDriveRun, AProgramsChangeToTheImageSurvivesTheNextCopy) {
    const Drives d = makeDrives("volume-program");
    std::ofstream(d.a + "NOTE.TXT") << "note";
    std::ofstream(d.a + "HOST.TXT") << "host";
    const std::string shot = d.dir + "shot";
    const testsupport::ChildResult r = runScript(d,
                                                 "wait 20\n"
                                                 "key D\nkey B\nwait 10\n"  // the image read first
                                                 "key D\nkey A\nwait 10\n"
                                                 "key R\nkey 0\nwait 5\n"
                                                 "type &mcopy -i ../games.img NOTE.TXT ::PROG.TXT\n"
                                                 "key RETURN\nwait 30\nkey SPACE\nwait 30\n"
                                                 "key F\nkey V\nwait 5\n"
                                                 "key F\nkey C\nwait 5\ntype b:\\\nkey RETURN\nwait 40\n"
                                                 "snap " + shot + "\n");
    ASSERT_TRUE(r.exited) << r.err;
    int status = 0;
    const std::string fsck = run("fsck.fat -n " + shq(d.image), &status);
    EXPECT_EQ(status, 0) << fsck << read(shot + ".txt");
    // The bad file's line is not told again when the drives are mounted afresh.
    const std::string bad = "kob: drive E: ";
    ASSERT_NE(r.err.find(bad), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(bad, r.err.find(bad) + 1), std::string::npos) << r.err;
    for (const char* name : {"PROG.TXT", "NOTE.TXT", "HOST.TXT", "README.TXT"}) {
        const std::string out = d.dir + "out.txt";
        run("mcopy -n -i " + shq(d.image) + " ::" + name + " " + shq(out), &status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(read(out), std::string(name) == "PROG.TXT" || std::string(name) == "NOTE.TXT" ? "note"
                             : std::string(name) == "HOST.TXT"                                 ? "host"
                                                                                               : Readme)
            << name;
    }
    std::filesystem::remove_all(d.dir);
}

// A program on the image, run from the Run menu while A: is current, opened in a viewer of B:, then run
// from the Run menu of that viewer: each time its file alone is copied into a directory of its own under
// TMPDIR and runs from there, in A:'s directory or, from B:, in that directory. The copies of the runs
// before are gone by then (the program lists TMPDIR), also that of a program that could not be started.
TEST(VolumeDriveRun, AProgramOnTheImageRunsFromATemporaryCopyThatGoesAfterwards) {
    const Drives d = makeDrives("volume-run");
    const std::string out = d.dir + "ran.txt";
    std::ofstream(d.dir + "files/PROG.COM", std::ios::binary)
        << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$(pwd -P)\" \"$(ls -A \"$(dirname \"$0\")\")\" \"$(ls -A \"$TMPDIR\")\" >> "
        << shq(out) << "\n";
    std::ofstream(d.dir + "files/BAD.COM", std::ios::binary) << "#!/no/such/interpreter\n";
    int status = 0;
    const std::string copied = run("cd " + shq(d.dir + "files") + " && chmod +x PROG.COM BAD.COM && mcopy -i " +
                                       shq(d.image) + " PROG.COM BAD.COM ::",
                                   &status);
    ASSERT_EQ(status, 0) << copied;
    std::filesystem::create_directories(d.dir + "tmp");
    std::filesystem::permissions(d.dir + "tmp", std::filesystem::perms::owner_all);
    const std::string tmp = std::filesystem::canonical(d.dir + "tmp").string();
    const std::string hostA = std::filesystem::canonical(d.a).string();
    const std::string shot = d.dir + "shot";
    const std::string runProg = "key R\nkey 0\nwait 5\ntype &b:\\prog.com\nkey RETURN\nwait 30\nkey SPACE\nwait 30\n";
    const std::string script = d.dir + "script.kob";
    std::ofstream(script) << "wait 20\n" + runProg +
                                 "key D\nkey B\nwait 10\nkey M\nkey 0\nwait 5\ntype PROG.COM\nkey RETURN\nwait 10\n"
                                 "snap " + shot + "prog\nkey RIGHT\nkey RETURN\nwait 1000\n"
                                 "key M\nkey 0\nwait 5\ntype BAD.COM\nkey RETURN\nwait 10\n"
                                 "snap " + shot + "bad\nkey RIGHT\nkey RETURN\nwait 1000\n"
                                 "snap " + shot + "prompt\nkey SPACE\nwait 1000\n" + runProg;
    const testsupport::ChildResult r = testsupport::runShellScript(
        {.dir = d.dir, .disk = d.a, .drives = d.map, .environment = {"MTOOLS_SKIP_CHECK=1", "TMPDIR=" + tmp}}, script);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(read(out));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u) << read(out) << read(shot + "prog.txt") << read(shot + "bad.txt");
    std::vector<std::string> dirs;
    for (size_t at = 0; at < lines.size(); at += 4) {
        SCOPED_TRACE("run " + std::to_string(at / 4 + 1));
        const std::string own = lines[at].substr(0, lines[at].rfind('/'));
        EXPECT_EQ(own.rfind(tmp + "/kob-", 0), 0u) << own;
        EXPECT_EQ(lines[at], own + "/PROG.COM");
        EXPECT_EQ(lines[at + 1], at == 0 ? hostA.substr(0, hostA.find_last_not_of('/') + 1) : own);
        EXPECT_EQ(lines[at + 2], "PROG.COM");                       // the program alone, none of its neighbours
        EXPECT_EQ(lines[at + 3], own.substr(own.rfind('/') + 1));  // no copy of an earlier run left
        EXPECT_FALSE(std::filesystem::exists(own)) << own;
        dirs.push_back(own);
    }
    EXPECT_NE(dirs[0], dirs[1]);
    EXPECT_NE(dirs[1], dirs[2]);
    const std::string prompt = read(shot + "prompt.txt");
    EXPECT_NE(prompt.find("BAD.COM"), std::string::npos) << read(shot + "bad.txt") << prompt;
    EXPECT_NE(prompt.find("Hit any key"), std::string::npos) << prompt;
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    std::filesystem::remove_all(d.dir);
}

// A copy to a new directory of an archive meets the write-protected disk when it makes it, a copy into the
// archive's root when it writes the first file; the box says so either way.
TEST(VolumeDriveRun, ACopyToAnArchiveMeetsAWriteProtectedDisk) {
    struct Row {
        const char* to;
        const char* says;
    };
    for (const Row& row : {Row{"c:\\newdir", "write protected"}, Row{"c:\\", "write protected"}}) {
        SCOPED_TRACE(row.to);
        const Drives d = makeDrives("volume-protected");
        std::ofstream(d.a + "HOST.TXT") << "host";
        const std::string archive = read(d.dir + "tools.zip");
        const std::string shot = d.dir + "shot";
        const testsupport::ChildResult r = runScript(d, "wait 20\nkey F\nkey V\nwait 5\nkey F\nkey C\nwait 5\ntype " +
                                                            std::string(row.to) + "\nkey RETURN\nwait 20\nsnap " +
                                                            shot + "\nkey RETURN\nwait 20\n");
        ASSERT_TRUE(r.exited) << r.err;
        const std::string box = read(shot + ".txt");
        EXPECT_NE(box.find(row.says), std::string::npos) << box;
        EXPECT_EQ(read(d.dir + "tools.zip"), archive);
        std::filesystem::remove_all(d.dir);
    }
}

TEST(VolumeDriveRun, AFileThatIsNoImageNorArchiveIsADriveNotReady) {
    const Drives d = makeDrives("volume-bad");
    const std::string shot = d.dir + "shot";
    const testsupport::ChildResult r = runScript(d,
                                                 "wait 20\n"
                                                 "key D\nkey E\nwait 10\n"
                                                 "snap " + shot + "\n"
                                                 "key RETURN\nwait 10\n");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_NE(read(shot + ".txt").find("drive not ready"), std::string::npos) << read(shot + ".txt");
    // One line on standard error names the drive and the file; the good files say nothing.
    const std::string prefix = "kob: drive E: " + d.dir + "bad.hdi: ";
    ASSERT_NE(r.err.find(prefix), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kob: drive E:", r.err.find(prefix) + 1), std::string::npos) << r.err;  // once
    EXPECT_EQ(r.err.find("kob: drive B:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kob: drive C:"), std::string::npos) << r.err;
    std::filesystem::remove_all(d.dir);
}

// Without libarchive the archives are drives not ready, each told once with the file and the reason; the
// image and the host drive work as before, and the shell runs to its end.
TEST(VolumeDriveRun, WithoutLibarchiveTheArchivesAreNotReady) {
    const Drives d = makeDrives("volume-nolib");
    const std::string shot = d.dir + "shot";
    const std::string missing = "libkob-no-such-archive.so.0";
    dos::setArchiveLibraryName(missing);  // the child forked for the shell inherits it
    const testsupport::ChildResult r = runScript(d, "wait 20\n"
                                                    "key D\nkey C\nwait 10\n"
                                                    "snap " + shot + "C\n"
                                                    "key RETURN\nwait 10\n"
                                                    // the viewer asks for another drive: the image
                                                    "type b:\nkey RETURN\nwait 10\nsnap " + shot + "B\n"
                                                    "key F\nkey V\nwait 5\nkey F\nkey C\nwait 5\n"
                                                    "type a:\\fromb\nkey RETURN\nwait 40\n"
                                                    "snap " + shot + "end\n");
    dos::setArchiveLibraryName("");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(read(shot + "C.txt").find("drive not ready"), std::string::npos) << read(shot + "C.txt");
    for (const char* letter : {"C", "D"}) {
        SCOPED_TRACE(letter);
        const std::string archive = d.dir + (letter[0] == 'C' ? "tools.zip" : "tools.lzh");
        const std::string line = std::string("kob: drive ") + letter + ": " + archive + ": archives cannot be read: " +
                                 missing + ": ";
        const size_t at = r.err.find(line);
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(std::string("kob: drive ") + letter + ":", at + 1), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("kob: drive A:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("kob: drive B:"), std::string::npos) << r.err;
    EXPECT_NE(read(shot + "B.txt").find("README.TXT"), std::string::npos) << read(shot + "B.txt");
    EXPECT_EQ(read(d.a + "FROMB/SUB/DATA.BIN"), Data) << read(shot + "end.txt");
    std::filesystem::remove_all(d.dir);
}

namespace {

// The script text with the drive letter `letter` for every "@".
std::string forDrive(std::string text, char letter) {
    for (char& c : text)
        if (c == '@') c = letter;
    return text;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// Makes `dir` a read-only file system for this process: bound read-only onto itself in a mount namespace of
// its own (with a user namespace of its own where it is not privileged). False where the host allows neither.
bool bindReadOnly(const std::string& dir) {
    if (unshare(CLONE_NEWNS) != 0) {
        const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", "0 " + uid + " 1") || !writeText("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    // The flags the mount has already stay: a remount may only add to them.
    struct statvfs fs {};
    if (statvfs(dir.c_str(), &fs) != 0) return false;
    unsigned long keep = 0;
    if (fs.f_flag & ST_NOSUID) keep |= MS_NOSUID;
    if (fs.f_flag & ST_NODEV) keep |= MS_NODEV;
    if (fs.f_flag & ST_NOEXEC) keep |= MS_NOEXEC;
    if (fs.f_flag & ST_NOATIME) keep |= MS_NOATIME;
    if (fs.f_flag & ST_NODIRATIME) keep |= MS_NODIRATIME;
    if (fs.f_flag & ST_RELATIME) keep |= MS_RELATIME;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | keep, nullptr) == 0;
}
constexpr int NoReadOnlyMount = 77;  // the child's status when bindReadOnly failed

// Every file under `dir` with its content, and every directory: what a disk holds.
std::string treeText(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        entries[e.path().string().substr(dir.size())] = e.is_directory() ? "<dir>" : read(e.path().string());
    std::string out;
    for (const auto& [name, content] : entries) out += name + "=" + content + "\n";
    return out;
}

}  // namespace

// Every change a user can start on a write-protected disk, an archive (C:), a D88 image whose header says
// so (F:) and a host directory on a read-only file system (H:), from the File menu and by drag and drop:
// the critical-error box names the drive and the write-protected disk, once, with no message of the
// command after it; the disk is as it was, and nothing of a copy or a move is left half done on the host
// drive.
TEST(VolumeDriveRun, EveryChangeOnAWriteProtectedDiskGetsTheBoxAndChangesNothing) {
    // The first viewer on A:\FILES; a second one on the drive of the row, moved below it.
    const std::string files = "key P\nwait 5\ntype a:\\files\nkey RETURN\nwait 10\n";
    const std::string twoViewers = files + "key ESC\nkey O\nwait 10\nkey D\nkey @\nwait 10\nkey ESC\nkey M\n" +
                                   "key DOWN SHIFT\nkey DOWN SHIFT\nkey DOWN SHIFT\nkey DOWN SHIFT\nkey DOWN SHIFT\n" +
                                   "key DOWN SHIFT\nkey RETURN\nwait 10\n";
    // A viewer on the drive of the row, its cursor on README.TXT (after SUB; the mask hides the label).
    const std::string readme =
        "key D\nkey @\nwait 10\nkey M\nkey 0\nwait 5\ntype *.txt\nkey RETURN\nwait 10\nkey RIGHT\n";
    // HOST.TXT of the first viewer (in front again) dragged onto the empty part of the second.
    auto dropInto = [&](const char* button) {
        return twoViewers + "click left 200 20\nwait 30\nmove 128 80\npress " + button +
               "\nwait 30\nmove 380 330\nwait 10\nmove 400 340\nwait 10\nrelease " + button + "\nwait 20\nkey RETURN\n";
    };
    struct Row {
        const char* what;
        std::string script;
    };
    const std::vector<Row> rows = {
        {"copy a file", files + "key F\nkey V\nwait 5\nkey F\nkey C\nwait 5\ntype @:\\\nkey RETURN\n"},
        {"copy a tree", "key P\nwait 5\ntype a:\\tree\nkey RETURN\nwait 10\nkey F\nkey V\nwait 5\n"
                        "key F\nkey C\nwait 5\ntype @:\\\nkey RETURN\n"},
        {"copy to a new directory", files + "key F\nkey V\nwait 5\nkey F\nkey C\nwait 5\ntype @:\\new\nkey RETURN\n"},
        {"move a file", files + "key F\nkey V\nwait 5\nkey F\nkey M\nwait 5\ntype @:\\\nkey RETURN\n"},
        {"move a tree", "key P\nwait 5\ntype a:\\tree\nkey RETURN\nwait 10\nkey F\nkey V\nwait 5\n"
                        "key F\nkey M\nwait 5\ntype @:\\\nkey RETURN\n"},
        {"move out of it",
         "key D\nkey @\nwait 10\nkey F\nkey V\nwait 5\nkey F\nkey M\nwait 5\ntype a:\\out\nkey RETURN\n"},
        {"delete", "key D\nkey @\nwait 10\nkey F\nkey V\nwait 5\nkey F\nkey D\nwait 5\nkey RETURN\n"},
        {"rename", "key D\nkey @\nwait 10\nkey SPACE\nkey F\nkey R\nwait 5\ntype NEW.TXT\nkey RETURN\n"},
        {"make a directory", "key D\nkey @\nwait 10\nkey F\nkey K\nwait 5\ntype NEWDIR\nkey RETURN\n"},
        {"make a directory from another drive", files + "key F\nkey K\nwait 5\ntype @:\\NEWDIR\nkey RETURN\n"},
        {"attributes", readme + "key F\nkey A\nwait 10\nkey SPACE\nwait 5\nkey RETURN\n"},
        {"duplicate", readme + "key SPACE\nkey F\nkey P\nwait 5\ntype COPY.TXT\nkey RETURN\n"},
        {"duplicate onto it", files + "key RIGHT\nkey SPACE\nkey F\nkey P\nwait 5\ntype @:\\COPY.TXT\nkey RETURN\n"},
        {"drop a copy", dropInto("left")},
        {"drop a move", dropInto("right")},
        // README.TXT of the second viewer dragged with the right button onto the empty part of the first.
        {"drop a move out of it", twoViewers + "move 160 304\npress right\nwait 30\nmove 300 150\nwait 10\n"
                                  "move 320 160\nwait 10\nrelease right\nwait 20\nkey RETURN\n"},
    };
    for (const char letter : {'C', 'F', 'H'}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(1, letter) + ": " + row.what);
            Drives d = makeDrives("volume-protect");
            std::filesystem::create_directories(d.a + "FILES");
            std::filesystem::create_directories(d.a + "TREE/SUBT");
            std::ofstream(d.a + "FILES/HOST.TXT") << "host";
            std::ofstream(d.a + "TREE/SUBT/IN.TXT") << "in";
            const testsupport::DiskShape floppy{80, 2, 18, 512};
            const testsupport::Bytes d88 = testsupport::wrapD88(testsupport::readBytes(d.image), floppy, 7, true, 0x20);
            ASSERT_TRUE(testsupport::writeBytes(d.dir + "prot.d88", d88));
            const std::string readOnly = d.dir + "ro/";
            std::filesystem::copy(d.dir + "files", readOnly, std::filesystem::copy_options::recursive);
            d.map += ";F=" + d.dir + "prot.d88;H=" + readOnly;
            auto diskNow = [&] {
                return letter == 'C' ? read(d.dir + "tools.zip")
                       : letter == 'F' ? read(d.dir + "prot.d88")
                                       : treeText(readOnly);
            };
            const std::string disk = diskNow();
            const std::string shot = d.dir + "shot", script = d.dir + "script.kob";
            std::ofstream(script) << "wait 20\n" + forDrive(row.script, letter) + "wait 20\nsnap " + shot + "box\n" +
                                         "key RETURN\nwait 20\nsnap " + shot + "after\n";
            const testsupport::ChildResult r = testsupport::runShellScript(
                {.dir = d.dir,
                 .disk = d.a,
                 .drives = d.map,
                 .environment = {"MTOOLS_SKIP_CHECK=1"},
                 .prepare = [&] {
                     if (letter == 'H' && !bindReadOnly(readOnly)) std::_Exit(NoReadOnlyMount);
                 }},
                script);
            if (r.exited && r.code == NoReadOnlyMount) GTEST_SKIP() << "no read-only mount can be made here";
            ASSERT_TRUE(r.exited) << r.err;
            const std::string box = read(shot + "box.txt"), after = read(shot + "after.txt");
            EXPECT_NE(box.find(std::string("Drive ") + letter), std::string::npos) << box;
            EXPECT_NE(box.find("write protected"), std::string::npos) << box;
            EXPECT_NE(box.find("= press any key ="), std::string::npos) << box;
            // Told once, and the command's own message does not follow.
            EXPECT_EQ(after.find("write protected"), std::string::npos) << after;
            EXPECT_EQ(after.find("Unable"), std::string::npos) << after;
            EXPECT_EQ(diskNow(), disk);
            EXPECT_EQ(read(d.a + "FILES/HOST.TXT"), "host");
            EXPECT_EQ(read(d.a + "TREE/SUBT/IN.TXT"), "in");
            EXPECT_FALSE(std::filesystem::exists(d.a + "OUT"));
            EXPECT_FALSE(std::filesystem::exists(d.a + "FILES/README.TXT"));
            std::filesystem::remove_all(d.dir);
        }
    }
}

// Rename and Attrib of files on the image: mdir and mattrib find the new name and exactly the bits given
// (read-only and hidden set, archive cleared), the date and time as they were, and fsck.fat a clean disk.
TEST(VolumeDriveRun, RenameAndAttribOnTheImageAreWhatMtoolsSee) {
    const Drives d = makeDrives("volume-attrib");
    int status = 0;
    const std::string made = run("cd " + shq(d.dir + "files") + " && echo attr > ATTR.TXT && " +
                                     "touch -d '1991-07-04 13:05:06' ATTR.TXT && mcopy -m -i " + shq(d.image) +
                                     " ATTR.TXT ::",
                                 &status);
    ASSERT_EQ(status, 0) << made;
    auto lineOf = [](const std::string& listing, const std::string& name) {
        const size_t at = listing.find(name);
        return at == std::string::npos ? std::string() : listing.substr(at, listing.find('\n', at) - at);
    };
    const std::string dated = lineOf(run("mdir -a -i " + shq(d.image) + " ::", &status), "ATTR     TXT");
    ASSERT_FALSE(dated.empty());
    const std::string shot = d.dir + "shot";
    const testsupport::ChildResult r = runScript(d,
                                                 "wait 20\nkey D\nkey B\nwait 10\n"
                                                 "key M\nkey 0\nwait 5\ntype *.txt\nkey RETURN\nwait 10\n"
                                                 "key RIGHT\n"  // ATTR.TXT, after SUB
                                                 "key F\nkey A\nwait 10\n"
                                                 "key SPACE\nwait 5\nkey TAB\nkey SPACE\nwait 5\n"  // read only, hidden
                                                 "key TAB\nkey TAB\nkey SPACE\nwait 5\n"            // archive off
                                                 "key RETURN\nwait 10\n"
                                                 "key RIGHT\nkey SPACE\n"  // README.TXT
                                                 "key F\nkey R\nwait 5\ntype new.txt\nkey RETURN\nwait 20\n"
                                                 "snap " + shot + "\n");
    ASSERT_TRUE(r.exited) << r.err;
    const std::string after = read(shot + ".txt");
    EXPECT_NE(after.find("NEW.TXT"), std::string::npos) << after;
    EXPECT_EQ(after.find("Unable"), std::string::npos) << after;
    const std::string listing = run("mdir -a -i " + shq(d.image) + " ::", &status);
    ASSERT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("NEW      TXT"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("README"), std::string::npos) << listing;
    EXPECT_EQ(lineOf(listing, "ATTR     TXT"), dated) << listing;
    EXPECT_EQ(run("mattrib -i " + shq(d.image) + " ::ATTR.TXT", &status), "      HR     ::/ATTR.TXT\n");
    EXPECT_EQ(run("mattrib -i " + shq(d.image) + " ::NEW.TXT", &status), "  A          ::/NEW.TXT\n");
    const std::string out = d.dir + "out";
    run("mcopy -n -i " + shq(d.image) + " ::NEW.TXT " + shq(out), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(out), Readme);
    const std::string fsck = run("fsck.fat -n " + shq(d.image), &status);
    EXPECT_EQ(status, 0) << fsck;
    std::filesystem::remove_all(d.dir);
}

// The command window on the image (B:), the ZIP (C:) and the LZH archive (D:): the drive change, "dir" of the
// root and of SUB, "cd" into SUB and back to the root, each read back from the window.
TEST(VolumeDriveRun, TheCommandWindowListsAndEntersTheDirectoriesOfImagesAndArchives) {
    struct Step {
        const char* typed;               // the lines typed, each ended with RETURN
        std::vector<const char*> shows;  // what the window shows afterwards
    };
    const std::vector<Step> steps = {
        {"@:\ndir", {"@:/>dir", "README  .TXT         9 ", "SUB          <DIR>  ", "    3 file(s) exist."}},
        {"dir sub", {"@:/>dir sub", ".            <DIR>  ", "..           <DIR>  ", "DATA    .BIN     70000 ",
                     "    3 file(s) exist."}},
        {"cd sub\ndir *.bin\ncd", {"@:/>cd sub", "@:/SUB>dir *.bin", "DATA    .BIN     70000 ", "    1 file(s) exist.",
                                   "@:/SUB>cd", "@:/SUB\n"}},
        {"cd ..\ndir readme.txt\ncd",
         {"@:/SUB>cd ..", "@:/>dir readme.txt", "    1 file(s) exist.", "@:/>cd", "@:/\n"}},
    };
    for (const char letter : {'B', 'C', 'D'}) {
        SCOPED_TRACE(letter);
        const Drives d = makeDrives("volume-cmd");
        const std::string shot = d.dir + "shot";
        std::string script = "wait 20\nkey R\nkey 0\nwait 5\ntype cmd\nkey RETURN\nwait 20\n";
        for (size_t i = 0; i < steps.size(); ++i) {
            std::string typed = forDrive(steps[i].typed, letter);
            for (size_t from = 0; from < typed.size();) {
                const size_t end = std::min(typed.find('\n', from), typed.size());
                script += "type " + typed.substr(from, end - from) + "\nkey RETURN\nwait 20\n";
                from = end + 1;
            }
            script += "snap " + shot + std::to_string(i) + "\n";
        }
        const testsupport::ChildResult r = runScript(d, script);
        ASSERT_TRUE(r.exited) << r.err;
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(steps[i].typed);
            // Each row with its trailing blanks cut, and a newline after it: a text ending in a newline must end
            // a row.
            const std::string screen = read(shot + std::to_string(i) + ".txt");
            std::string rows;
            for (size_t from = 0; from < screen.size();) {
                const size_t end = std::min(screen.find('\n', from), screen.size());
                std::string row = screen.substr(from, end - from);
                while (!row.empty() && row.back() == ' ') row.pop_back();
                rows += row + "\n";
                from = end + 1;
            }
            for (const char* shown : steps[i].shows) {
                const std::string want = forDrive(shown, letter);
                EXPECT_NE(rows.find(want), std::string::npos) << want << "\n" << screen;
            }
        }
        std::filesystem::remove_all(d.dir);
    }
}

// A viewer on a directory of the image, and a command window in another, are in the desktop file the shell
// writes when it ends, and the next start with the same drives shows those directories of the image again.
TEST(VolumeDriveRun, AViewerOnTheImageComesBackAfterARestart) {
    const Drives d = makeDrives("volume-restart");
    const std::string shot = d.dir + "shot";
    const testsupport::ChildResult first = runScript(d,
                                                     "wait 20\nkey D\nkey B\nwait 10\n"
                                                     "key P\nwait 5\ntype sub\nkey RETURN\nwait 10\n"
                                                     "key R\nkey 0\nwait 5\ntype cmd\nkey RETURN\nwait 20\n"
                                                     "type cd b:\\\nkey RETURN\nwait 10\n"
                                                     "snap " + shot + "before\n"
                                                     "key ESC\nwait 10\nkey Q\nwait 10\nkey Y\nwait 10\n");
    ASSERT_TRUE(first.exited) << first.err;
    EXPECT_EQ(first.code, 111) << first.err;
    EXPECT_NE(read(shot + "before.txt").find("B:/SUB/*.*"), std::string::npos) << read(shot + "before.txt");
    const testsupport::ChildResult second = runScript(d, "wait 20\nsnap " + shot + "after\n");
    ASSERT_TRUE(second.exited) << second.err;
    const std::string after = read(shot + "after.txt");
    // ".." and DATA.BIN, the latter under the command window.
    EXPECT_NE(after.find("B:/SUB/*.* 2 dir/file(s) exist."), std::string::npos) << after;
    EXPECT_NE(after.find(" .. "), std::string::npos) << after;
    EXPECT_EQ(after.find("A:/*.*"), std::string::npos) << after;  // not the default desktop
    EXPECT_NE(after.find("B:/>"), std::string::npos) << after;
    std::filesystem::remove_all(d.dir);
}
