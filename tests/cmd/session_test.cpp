// The real program on the headless machine with a command window: programs run on the PC-98 screen as
// children (output, colours, Japanese, typed input, the prompt and the desktop's return, exit 99) and in
// the shell's place (a fresh start after them), a window whose directory has gone, and CTRL+C and CTRL+S
// typed while "dir" lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/pngread.h"

using namespace kob::testsupport;

namespace {

const std::string kBinary = std::string(KOB_BINARY_DIR) + "/kob";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

class CommandSession : public ::testing::Test {
protected:
    void SetUp() override {
        work = makeTempDirectory("cmd-session");
        int status = 0;
        runCommand("mkdir -p " + work + "a/work/sub && printf hello > " + work + "a/work/readme.txt", status);
        // A first session ends with "end" and leaves the default desktop; a command window joins it.
        ASSERT_EQ(run("end", "wait 10\nkey ESC\nwait 10\nkey Q\nwait 10\nkey Y\nwait 10\n"), 111) << error("end");
        addCommandWindow("A:\\WORK");
    }

    // Appends a command window's record (type 12 at 64, 80, 480 x 300, colours 15 and 8) to kob.dat.
    void addCommandWindow(const std::string& directory) {
        std::string data = readFile(work + "kob.dat");
        ASSERT_GE(data.size(), 154u);
        std::string record(108, '\0');
        auto put = [&](size_t at, int v) {
            record[at] = static_cast<char>(v & 0xFF);
            record[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        };
        put(0, 12);
        put(2, 0x10);
        put(4, 64);
        put(6, 80);
        put(8, 480);
        put(10, 300);
        put(24, 15);
        put(26, 8);
        record.replace(28, directory.size(), directory);
        const int count = static_cast<uint8_t>(data[104]) | (static_cast<uint8_t>(data[105]) << 8);
        data[104] = static_cast<char>((count + 1) & 0xFF);
        data[105] = static_cast<char>(((count + 1) >> 8) & 0xFF);
        std::ofstream(work + "kob.dat", std::ios::binary) << data << record;
    }

    int run(const std::string& name, const std::string& script) {
        std::ofstream(work + name + ".kob") << script;
        int status = 0;
        runCommand("cd " + work + " && KOBDAT=" + work + " KOBCFG=" + std::string(KOB_BINARY_DIR) + " KOBDRIVES='A=" +
                       work + "a' timeout 60 " + kBinary + " --headless " + name + ".kob 2>" + work + name + ".err",
                   status);
        return status;
    }
    std::string error(const std::string& name) { return readFile(work + name + ".err"); }
    std::vector<std::string> screen(const std::string& snap) { return lines(readFile(work + snap + ".txt")); }

    std::string work;
};

}  // namespace

TEST_F(CommandSession, AChildsOutputIsOnTheScreenAndTheDesktopComesBack) {
    ASSERT_EQ(run("child",
                  "wait 20\n"
                  "type &printf \\033[31mRED\\033[0m\\040日本\\n\n"
                  "key RETURN\nwait 50\nsnap program\n"
                  "key SPACE\nwait 20\nsnap back\n"),
              0)
        << error("child");
    std::vector<std::string> program = screen("program");
    ASSERT_EQ(program.size(), 25u);
    EXPECT_EQ(program[0], "RED 日本");
    EXPECT_EQ(program[1], "Q key , Mouse right button --> Quit. / Hit any key.....");
    EXPECT_NE(program[24].find("C1"), std::string::npos);  // the function-key line under the terminal
    Picture picture;
    ASSERT_TRUE(readPng(work + "program.png", picture));
    // "R" is drawn in red on black: some pixel of its cell is red, none of the next "E"'s cell... is white.
    bool red = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) red |= (picture.at(x, y) & 0xFF0000) != 0 && (picture.at(x, y) & 0x00FFFF) == 0;
    EXPECT_TRUE(red);

    std::vector<std::string> back = screen("back");
    bool title = false, prompt = false;
    for (const std::string& row : back) {
        title |= row.find("cmd") != std::string::npos;
        prompt |= row.find("A:/WORK>") != std::string::npos;
    }
    EXPECT_TRUE(title);
    EXPECT_TRUE(prompt);
    EXPECT_EQ(back[24].find("C1"), std::string::npos);  // the function-key line hidden again
}

TEST_F(CommandSession, KeysReachARunningProgram) {
    ASSERT_EQ(run("typing",
                  "wait 20\ntype &sed s/^/got:/;q\nkey RETURN\nwait 30\n"
                  "type typed line\nkey RETURN\nwait 50\nsnap typed\nkey SPACE\nwait 10\n"),
              0)
        << error("typing");
    std::vector<std::string> rows = screen("typed");
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "typed line");  // the terminal's echo
    EXPECT_EQ(rows[1], "got:typed line");
    EXPECT_EQ(rows[2], "Q key , Mouse right button --> Quit. / Hit any key.....");
}

TEST_F(CommandSession, QAtThePromptEndsTheShellWithChange) {
    EXPECT_EQ(run("quit", "wait 20\ntype &true\nkey RETURN\nwait 20\nkey Q\nwait 20\n"), 99) << error("quit");
}

TEST_F(CommandSession, AProgramInTheShellsPlaceIsFollowedByAFreshStart) {
    ASSERT_EQ(run("inplace", "wait 20\ntype #echo placed > made.txt\nkey RETURN\nwait 50\nsnap fresh\n"), 0)
        << error("inplace");
    EXPECT_EQ(readFile(work + "a/work/made.txt"), "placed\n");
    bool prompt = false;
    for (const std::string& row : screen("fresh")) prompt |= row.find("A:/WORK>") != std::string::npos;
    EXPECT_TRUE(prompt);  // the command window is back from kob.dat
}

TEST_F(CommandSession, AWindowWhoseDirectoryHasGoneIsNotOpened) {
    addCommandWindow("A:\\GONE");
    ASSERT_EQ(run("gone", "wait 20\nsnap gone\n"), 0) << error("gone");
    bool alert = false;
    for (const std::string& row : screen("gone")) alert |= row.find("Unable to open A:\\GONE") != std::string::npos;
    EXPECT_TRUE(alert);
}

namespace {

bool shows(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

// The prompt waiting for a line (rows come without their trailing blanks).
bool showsEmptyPrompt(const std::vector<std::string>& rows) {
    const std::string prompt = "A:/WORK>";
    for (const std::string& row : rows)
        if (row.size() >= prompt.size() && row.compare(row.size() - prompt.size(), prompt.size(), prompt) == 0)
            return true;
    return false;
}

}  // namespace

// A listing of 64 entries polls six times an entry (five yields, the look at the keyboard): the key goes
// in at poll 100, some sixteen entries in. CTRL+C stops the listing there, without the closing line;
// CTRL+S pauses it until a key, after which it goes on to its end, or stops when the key is C.
TEST_F(CommandSession, CtrlCStopsADirAndCtrlSPausesIt) {
    for (int i = 10; i < 70; ++i) std::ofstream(work + "a/work/f" + std::to_string(i) + ".txt") << i;
    const std::string listing = "wait 20\ntype dir\nkey RETURN\npolls 100\n";
    struct Row {
        const char* name;
        const char* during;    // the key while the listing runs
        const char* then;      // what follows once the program waits again
        bool pausedFirst;      // the listing stands still, without its prompt, before `then`
        bool ended;            // the listing reached its closing line
    };
    for (const Row row : {Row{"stop", "key C CTRL", "", false, false},
                          Row{"resume", "key S CTRL", "key SPACE\n", true, true},
                          Row{"pausestop", "key S CTRL", "key C\n", true, false}}) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        ASSERT_EQ(run(name, listing + row.during + "\nwait 20\nsnap " + name + "1\n" + row.then + "wait 80\nsnap " +
                                name + "2\n"),
                  0)
            << error(name);
        const std::vector<std::string> first = screen(name + "1"), last = screen(name + "2");
        EXPECT_TRUE(shows(first, "F10     .TXT")) << readFile(work + name + "1.txt");
        EXPECT_FALSE(shows(first, "F69     .TXT")) << readFile(work + name + "1.txt");
        EXPECT_FALSE(shows(first, "    64 file(s) exist."));
        // A paused listing has not given the prompt back yet; a stopped one has.
        EXPECT_EQ(showsEmptyPrompt(first), !row.pausedFirst) << readFile(work + name + "1.txt");
        EXPECT_TRUE(showsEmptyPrompt(last)) << readFile(work + name + "2.txt");
        EXPECT_EQ(shows(last, "F69     .TXT"), row.ended) << readFile(work + name + "2.txt");
        EXPECT_EQ(shows(last, "    64 file(s) exist."), row.ended) << readFile(work + name + "2.txt");
    }
}
