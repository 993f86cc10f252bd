// The headless script reader: good and bad lines, time of day, blank lines and comments, errors naming file and line.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>

#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"
#include "platform/frontend/script.h"

using namespace kob;
using script::LineResult;
using script::Op;

namespace {

struct GoodLine {
    const char* line;
    Op op;
    uint8_t scan, shift;
    int button, x, y, hundredths;
    const char* text;
};

TEST(Script, GoodLines) {
    const GoodLine cases[] = {
        {"key A", Op::Key, ScanA, 0, 0, 0, 0, 0, ""},
        {"key a shift", Op::Key, ScanA, ShiftShift, 0, 0, 0, 0, ""},
        {"key 7 CTRL SHIFT", Op::Key, Scan7, ShiftShift | ShiftCtrl, 0, 0, 0, 0, ""},
        {"  key\tESC   # leave", Op::Key, ScanEsc, 0, 0, 0, 0, 0, ""},
        {"key ROLLUP", Op::Key, ScanRollUp, 0, 0, 0, 0, 0, ""},
        {"key F10 shift", Op::Key, ScanF10, ShiftShift, 0, 0, 0, 0, ""},
        {"key HOME", Op::Key, ScanHomeClr, 0, 0, 0, 0, 0, ""},
        {"type hello # world", Op::Type, 0, 0, 0, 0, 0, 0, "hello # world"},
        {"type   a*b:", Op::Type, 0, 0, 0, 0, 0, 0, "a*b:"},
        {"type ファイル\r", Op::Type, 0, 0, 0, 0, 0, 0, "ファイル"},
        {"move 0 0", Op::Move, 0, 0, 0, 0, 0, 0, ""},
        {"move 639 399", Op::Move, 0, 0, 0, 639, 399, 0, ""},
        {"nudge 16 -8", Op::Nudge, 0, 0, 0, 16, -8, 0, ""},
        {"nudge -4096 4096", Op::Nudge, 0, 0, 0, -4096, 4096, 0, ""},
        {"press left", Op::Press, 0, 0, mouse::ButtonLeft, 0, 0, 0, ""},
        {"release right", Op::Release, 0, 0, mouse::ButtonRight, 0, 0, 0, ""},
        {"click left 10 20", Op::Click, 0, 0, mouse::ButtonLeft, 10, 20, 0, ""},
        {"dclick right 630 5 #x", Op::DoubleClick, 0, 0, mouse::ButtonRight, 630, 5, 0, ""},
        {"wait 0", Op::Wait, 0, 0, 0, 0, 0, 0, ""},
        {"wait 150", Op::Wait, 0, 0, 0, 0, 0, 150, ""},
        {"snap out/first", Op::Snap, 0, 0, 0, 0, 0, 0, "out/first"},
        {"snap a#b", Op::Snap, 0, 0, 0, 0, 0, 0, "a#b"},
        {"wheel up", Op::Wheel, 0, 0, 0, 0, 1, 0, ""},
        {"wheel down 3 # fast", Op::Wheel, 0, 0, 0, 0, -3, 0, ""},
        {"wheel left 16", Op::Wheel, 0, 0, 0, -16, 0, 0, ""},
        {"wheel right", Op::Wheel, 0, 0, 0, 1, 0, 0, ""},
    };
    for (const GoodLine& c : cases) {
        SCOPED_TRACE(c.line);
        script::Command command;
        std::string message;
        ASSERT_EQ(script::parseLine(c.line, command, message), LineResult::Command) << message;
        EXPECT_EQ(command.op, c.op);
        EXPECT_EQ(command.scan, c.scan);
        EXPECT_EQ(command.shift, c.shift);
        EXPECT_EQ(command.button, c.button);
        EXPECT_EQ(command.x, c.x);
        EXPECT_EQ(command.y, c.y);
        EXPECT_EQ(command.hundredths, c.hundredths);
        EXPECT_EQ(command.text, c.text);
    }
}

TEST(Script, Signals) {
    const std::pair<const char*, int> cases[] = {{"signal TERM", SIGTERM}, {"signal hup", SIGHUP}, {"signal Int", SIGINT}};
    for (const auto& [line, number] : cases) {
        script::Command command;
        std::string message;
        ASSERT_EQ(script::parseLine(line, command, message), LineResult::Command) << message;
        EXPECT_EQ(command.op, Op::Signal);
        EXPECT_EQ(command.signal, number) << line;
    }
}

// `polls N` holds back the key or text of the next line while the program works on the input before it.
TEST(Script, PollsStandsBetweenInputAndAKey) {
    script::Command command;
    std::string message;
    ASSERT_EQ(script::parseLine("polls 40 # in the copy", command, message), LineResult::Command) << message;
    EXPECT_EQ(command.op, Op::Polls);
    EXPECT_EQ(command.polls, 40);

    const std::string path = testing::TempDir() + "kob_script_polls.txt";
    struct Row {
        const char* text;
        const char* error;  // "" when it loads
    };
    for (const Row r : {Row{"key RETURN\npolls 3\nkey ESC\n", ""}, Row{"click left 1 1\npolls 1\ntype ab\n", ""},
                        Row{"polls 3\nkey ESC\n", ":1: polls must follow input (key, type, move, nudge, press, "
                                                       "release, click or dclick)"},
                        Row{"wait 5\npolls 3\nkey ESC\n", ":2: polls must follow input (key, type, move, nudge, "
                                                            "press, release, click or dclick)"},
                        Row{"key A\npolls 3\nwait 5\n", ":3: polls must be followed by key or type"},
                        Row{"key A\npolls 3\n", ":2: polls must be followed by key or type"}}) {
        std::ofstream(path) << r.text;
        std::vector<script::Command> commands;
        std::string error;
        EXPECT_EQ(script::load(path.c_str(), commands, error), *r.error == '\0') << r.text;
        if (*r.error) {
            EXPECT_EQ(error, path + r.error) << r.text;
        }
    }
    std::remove(path.c_str());
}

TEST(Script, TimeOfDay) {
    script::Command command;
    std::string message;
    ASSERT_EQ(script::parseLine("time 23:05:9", command, message), LineResult::Command) << message;
    EXPECT_EQ(command.op, Op::Time);
    EXPECT_EQ(command.hour, 23);
    EXPECT_EQ(command.minute, 5);
    EXPECT_EQ(command.second, 9);
}

TEST(Script, BlankLinesAndComments) {
    for (const char* line : {"", "   ", "\t\r", "# a comment", "   # indented", "#key A"}) {
        script::Command command;
        std::string message;
        EXPECT_EQ(script::parseLine(line, command, message), LineResult::Blank) << line;
    }
}

TEST(Script, BadLines) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"jump 3", "unknown command 'jump'"},
        {"KEY A", "unknown command 'KEY'"},
        {"key", "missing key name"},
        {"key Q1", "unknown key 'Q1'"},
        {"key F11", "unknown key 'F11'"},
        {"key A ALT", "unknown modifier 'ALT' (SHIFT or CTRL)"},
        {"key A shift SHIFT", "repeated modifier 'SHIFT'"},
        {"type", "missing text"},
        {"type    ", "missing text"},
        {"move 10", "missing number"},
        {"move -1 5", "bad number '-1'"},
        {"move 640 0", "number '640' out of range 0..639"},
        {"move 0 400", "number '400' out of range 0..399"},
        {"move 1 2 3", "unexpected '3'"},
        {"nudge 5", "missing number"},
        {"nudge 4097 0", "number '4097' out of range 0..4096"},
        {"nudge --1 0", "bad number '-1'"},
        {"move 0x10 3", "bad number '0x10'"},
        {"press middle", "bad button 'middle' (left or right)"},
        {"release", "missing button (left or right)"},
        {"click left 5", "missing number"},
        {"dclick 5 5", "bad button '5' (left or right)"},
        {"wait", "missing number"},
        {"wait 1.5", "bad number '1.5'"},
        {"wait 99999999999999999999", "number '99999999999999999999' out of range 0..8640000"},
        {"time 24:00:00", "bad time '24:00:00' (HH:MM:SS)"},
        {"time 12:60", "bad time '12:60' (HH:MM:SS)"},
        {"time 1:2:345", "bad time '1:2:345' (HH:MM:SS)"},
        {"time", "missing time (HH:MM:SS)"},
        {"snap", "missing snapshot name"},
        {"snap a b", "unexpected 'b'"},
        {"signal KILL", "signal must be TERM, HUP or INT"},
        {"signal", "signal must be TERM, HUP or INT"},
        {"signal term now", "unexpected 'now'"},
        {"polls", "missing number"},
        {"polls 0", "number '0' out of range 1..1000000"},
        {"polls 2 3", "unexpected '3'"},
        {"wheel", "missing direction (up, down, left or right)"},
        {"wheel UP", "bad direction 'UP' (up, down, left or right)"},
        {"wheel down 0", "number '0' out of range 1..16"},
        {"wheel down 17", "number '17' out of range 1..16"},
        {"wheel down -1", "bad number '-1'"},
        {"wheel up 2 3", "unexpected '3'"},
    };
    for (const auto& c : cases) {
        script::Command command;
        std::string message;
        EXPECT_EQ(script::parseLine(c.line, command, message), LineResult::Error) << c.line;
        EXPECT_EQ(message, c.message) << c.line;
    }
}

TEST(Script, LoadReportsFileAndLine) {
    std::string path = testing::TempDir() + "kob_script_load.txt";
    {
        std::ofstream out(path);
        out << "# demo\nkey A\n\nwait 5\nmove 1\nsnap never\n";
    }
    std::vector<script::Command> commands;
    std::string error;
    EXPECT_FALSE(script::load(path.c_str(), commands, error));
    EXPECT_EQ(error, path + ":5: missing number");

    {
        std::ofstream out(path);
        out << "key A\r\n\r\nwait 5\r\nsnap s\n";
    }
    ASSERT_TRUE(script::load(path.c_str(), commands, error)) << error;
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].line, 1);
    EXPECT_EQ(commands[1].line, 3);
    EXPECT_EQ(commands[1].hundredths, 5);
    EXPECT_EQ(commands[2].text, "s");
    std::remove(path.c_str());

    EXPECT_FALSE(script::load("/nonexistent/kob.script", commands, error));
    EXPECT_EQ(error, "/nonexistent/kob.script:0: cannot read the script");
}

}  // namespace
