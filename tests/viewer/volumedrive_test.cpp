// Whole runs of the shell on the headless machine with drives that are files: a FAT disk image made by
// mkfs.fat and mcopy, a ZIP and an LZH archive made by zip and jlha. A viewer lists each, Copy brings their
// files to a host drive byte for byte, a copy to the image is what fsck.fat and mcopy see, a copy to an
// archive gets the write-protect box, and a file that mounts as nothing is a drive not ready.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/archive_library.h"
#include "support/child.h"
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

// A copy to a new directory of an archive: its making meets the write-protected disk, and the box says so.
// A copy into the archive's root fails as one to a read-only host file system does.
TEST(VolumeDriveRun, ACopyToAnArchiveMeetsAWriteProtectedDisk) {
    struct Row {
        const char* to;
        const char* says;
    };
    for (const Row& row : {Row{"c:\\newdir", "write protected"}, Row{"c:\\", "Unable to copy files."}}) {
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
