// The terminal on the text layer: a real child's output, colours, Japanese and cursor; keys to the child.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/textlayer.h"
#include "platform/terminal/terminal.h"

using namespace kob;

namespace {

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        text::reset();
        kbd::reset();
        kbd::hostSetShift(0);
        term::begin();
    }
    void TearDown() override { term::end(); }

    static int run(const std::string& shellLine) { return term::run({"sh", "-c", shellLine}, "", nullptr); }
    static std::string row(int r) {
        std::string s = text::rowUtf8(r);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

bool stopAtOnce() { return true; }

}  // namespace

TEST_F(Terminal, OutputLandsOnTheTextLayerAndTheExitCodeComesBack) {
    EXPECT_EQ(run("echo one; echo two; exit 3"), 3);
    EXPECT_EQ(row(0), "one");
    EXPECT_EQ(row(1), "two");
    EXPECT_EQ(text::cursorY(), 3);
    EXPECT_EQ(text::cursorX(), 1);
}

TEST_F(Terminal, SizeAndNameAreTheTerminals) {
    EXPECT_EQ(run("stty size; echo $TERM"), 0);
    EXPECT_EQ(row(0), "24 80");
    EXPECT_EQ(row(1), term::TerminalName);
}

TEST_F(Terminal, ColoursBecomeTheEightTextColoursAndBackgroundsReverseVideo) {
    EXPECT_EQ(run("printf 'a\\033[31mR\\033[32mG\\033[34mB\\033[0;43mY\\033[0m'"), 0);
    EXPECT_EQ(text::cell(0, 0).attr, text::attributeForColour(7));
    EXPECT_EQ(text::cell(1, 0).attr, text::attributeForColour(4));  // red
    EXPECT_EQ(text::cell(2, 0).attr, text::attributeForColour(2));  // green
    EXPECT_EQ(text::cell(3, 0).attr, text::attributeForColour(1));  // blue
    EXPECT_EQ(text::cell(4, 0).attr, text::attributeForColour(6) | text::AttrReverse);  // on yellow
}

TEST_F(Terminal, DoubleWidthUtf8IsShiftJisInTwoCells) {
    EXPECT_EQ(run("printf 'x\\346\\227\\245y'"), 0);  // x 日 y
    std::string day = sjis::fromUtf8("日");
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(text::cell(0, 0).code, 'x');
    EXPECT_EQ(text::cell(1, 0).code, static_cast<uint8_t>(day[0]));
    EXPECT_EQ(text::cell(2, 0).code, static_cast<uint8_t>(day[1]));
    EXPECT_EQ(text::cell(3, 0).code, 'y');
    EXPECT_EQ(row(0), "x日y");
}

TEST_F(Terminal, ScrollsAtTheBottomAndClears) {
    EXPECT_EQ(run("i=1; while [ $i -le 30 ]; do echo line$i; i=$((i+1)); done"), 0);
    EXPECT_EQ(row(0), "line8");
    EXPECT_EQ(row(22), "line30");
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(run("printf '\\033[H\\033[2Jtop'"), 0);
    EXPECT_EQ(row(0), "top");
    EXPECT_EQ(row(22), "");
}

TEST_F(Terminal, TypedKeysReachTheProgram) {
    for (char c : std::string("hello"))
        kbd::hostPush(makeKey(keyForCharacter(static_cast<uint8_t>(c))->scan, static_cast<uint8_t>(c)));
    kbd::hostPush(keyWordFor(ScanReturn, 0));
    EXPECT_EQ(run("read line; echo \"got [$line]\""), 0);
    EXPECT_EQ(row(0), "hello");  // the terminal's echo
    EXPECT_EQ(row(1), "got [hello]");
}

TEST_F(Terminal, KeyBytesFollowTheTerminalsConventions) {
    unsigned char lead = 0;
    EXPECT_EQ(term::keyBytes(keyWordFor(ScanReturn, 0), lead), "\r");
    EXPECT_EQ(term::keyBytes(keyWordFor(ScanBackspace, 0), lead), "\x7f");
    EXPECT_EQ(term::keyBytes(keyWordFor(ScanEsc, 0), lead), "\x1b");
    EXPECT_EQ(term::keyBytes(keyWordFor(ScanUp, 0), lead), "\x1b[A");
    EXPECT_EQ(term::keyBytes(keyWordFor(ScanC, ShiftCtrl), lead), "\x03");
    std::string a = sjis::fromUtf8("あ");
    EXPECT_EQ(term::keyBytes(makeKey(0x80, static_cast<uint8_t>(a[0])), lead), "");
    EXPECT_EQ(term::keyBytes(makeKey(0x80, static_cast<uint8_t>(a[1])), lead), "あ");
}

// The reason is on the screen as a command shell gives it, on the row the program would have written.
TEST_F(Terminal, AProgramThatCannotStartIsReported) {
    char work[] = "/tmp/kob-terminal-XXXXXX";
    ASSERT_NE(::mkdtemp(work), nullptr);
    const std::string plain = std::string(work) + "/plain";
    std::FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("echo never\n", f);
    std::fclose(f);
    ::chmod(plain.c_str(), 0644);
    const std::string gone = std::string(work) + "/gone";
    struct Case {
        std::vector<std::string> argv;
        std::string directory, shown;
    } const cases[] = {
        {{"no-such-program-here"}, "", "no-such-program-here: not found"},
        {{plain}, "", plain + ": Permission denied"},
        {{"sh", "-c", "echo never"}, gone, gone + ": not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        term::end();
        term::begin();
        EXPECT_EQ(term::run(c.argv, c.directory, nullptr), term::RunNotStarted);
        EXPECT_EQ(row(0), c.shown);
        EXPECT_EQ(row(1), "");
        EXPECT_EQ(text::cursorY(), 2);  // the next line starts below
        EXPECT_EQ(text::cursorX(), 1);
    }
    ::unlink(plain.c_str());
    ::rmdir(work);
}

TEST_F(Terminal, AStopHangsTheProgramUp) {
    EXPECT_EQ(term::run({"sleep", "30"}, "", stopAtOnce), term::RunStopped);
}

TEST_F(Terminal, WriteActsAsProgramOutput) {
    term::write("abc\r\nde");
    EXPECT_EQ(row(0), "abc");
    EXPECT_EQ(row(1), "de");
}
