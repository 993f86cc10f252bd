// The headless machine: scripts that type, click and snap, exit statuses, script errors, and how presses, moves,
// waits and keys reach the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/inputdemo.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"
#include "support/child.h"

using namespace kob;
using kob::testsupport::readFile;
using kob::testsupport::runInChild;

namespace {

// getline drops the newline and adds no element after a final one, so a snapshot of 25 ended rows
// gives 25 strings and an empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) out.push_back(line);
    return out;
}

// Width and height from a PNG's header, 0 x 0 when it is no PNG.
void pngSize(const std::string& path, uint32_t& width, uint32_t& height) {
    std::string data = readFile(path);
    width = height = 0;
    // The 24 bytes are the 8-byte signature, the chunk's length and type (4 each) and then width
    // and height, which start at 16 and 20. The size check comes first, so the reads below stay
    // inside the data.
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || data.compare(12, 4, "IHDR") != 0) return;
    // Each byte goes through uint8_t before it is widened; a signed char of 0x80 or more would
    // otherwise fill the upper bits with ones. A width of 640 is 00 00 02 80, that is 2 * 256 +
    // 128.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    width = be32(16);
    height = be32(20);
}

// Trailing blanks of a text row do not matter to these checks.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The directory is joined without a separator, so it has to end in a slash. The unnamed stream
// closes at the end of its statement, which puts the text on disk before anyone reads the script.
std::string writeScript(const std::string& dir, const std::string& text) {
    std::string path = dir + "test.script";
    std::ofstream(path) << text;
    return path;
}

int runDemo(const std::string& scriptPath) {
    // A writable array, since argv holds char* and a string literal may not be changed.
    char name[] = "kob";
    char* argv[] = {name, nullptr};
    return runHeadlessScript(scriptPath.c_str(), inputDemo, 1, argv);
}

TEST(Headless, DemoTypesClicksAndSnaps) {
    std::string dir = testsupport::makeTempDirectory("kob_headless");
    std::string script = writeScript(dir,
                                     "time 12:34:56\n"
                                     "type ab*:\n"
                                     "key A SHIFT\n"
                                     "snap first\n"
                                     "click left 100 50\n"
                                     "wait 100   # one second passes\n"
                                     "snap second\n"
                                     "dclick left 200 60\n"
                                     "snap third\n"
                                     "key ESC\n"
                                     "snap never\n");
    // The demo runs in a child because it may end by leaving the process, and its clock, keys and
    // pointer must not carry over into later tests. The snapshots have relative names and are
    // looked for under the same directory.
    auto result = runInChild([&] { return runDemo(script); }, dir, 120);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.code, 0) << result.err;

    std::vector<std::string> first = lines(readFile(dir + "first.txt"));
    // Stops here when rows are missing, as the indexes below would run past the end. They count
    // from 0, so first[3] is row 4.
    ASSERT_EQ(first.size(), 25u);
    // Row 4 shows the last key word (scan 1D with SHIFT gives 'A'), row 5 what was typed: "*" and ":" are
    // found on their JIS keys.
    EXPECT_EQ(trimmed(first[3]), " Key     : 1D41  scan 1D  char 41  shift 01");
    // The first four characters come from the type line, the capital A from "key A SHIFT".
    EXPECT_EQ(trimmed(first[4]), " Typed   : ab*:A");
    EXPECT_EQ(trimmed(first[7]), " Clock   : 12:34:56");

    std::vector<std::string> second = lines(readFile(dir + "second.txt"));
    ASSERT_EQ(second.size(), 25u);
    EXPECT_EQ(trimmed(second[5]), " Pointer : 100, 50  buttons 0");
    EXPECT_EQ(trimmed(second[6]), " Click   : left 100, 50 single");
    // The single-click test waits out twice 200 ms, then the script's second passes.
    EXPECT_EQ(trimmed(second[7]), " Clock   : 12:34:57");

    std::vector<std::string> third = lines(readFile(dir + "third.txt"));
    ASSERT_EQ(third.size(), 25u);
    EXPECT_EQ(trimmed(third[5]), " Pointer : 200, 60  buttons 0");
    EXPECT_EQ(trimmed(third[6]), " Click   : left 200, 60 double");

    for (const char* name : {"first", "second", "third"}) {
        uint32_t w = 0, h = 0;
        // The size stays 0 x 0 when the picture is missing or is no PNG, so the two checks below
        // also prove that it was written.
        pngSize(dir + name + ".png", w, h);
        EXPECT_EQ(w, 640u) << name;
        EXPECT_EQ(h, 400u) << name;
    }
    // ESC ended the program before the last line.
    EXPECT_TRUE(readFile(dir + "never.txt").empty());
}

// The wheel's notches reach the mouse driver where the pointer is, up and right counting positive; the
// notches of one command come together.
TEST(Headless, WheelNotchesReachTheDriver) {
    std::string dir = testsupport::makeTempDirectory("kob_headless");
    std::string script = writeScript(dir,
                                     "move 100 50\n"
                                     "wheel up 3\n"
                                     "wheel down\n"
                                     "move 20 30\n"
                                     "wheel left 2\n"
                                     "wheel right\n"
                                     "snap after\n"
                                     "key ESC\n");
    auto result = runInChild(
        [&] {
            setenv("KOB_DEMO_LOG", "1", 1);
            return runDemo(script);
        },
        dir, 120);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.code, 0) << result.err;
    size_t from = 0;
    for (const char* line : {"wheel 0 3 at 100 50\n", "wheel 0 -1 at 100 50\n", "wheel -2 0 at 20 30\n",
                             "wheel 1 0 at 20 30\n", "exit 0"}) {
        const size_t at = result.out.find(line, from);
        ASSERT_NE(at, std::string::npos) << line << " after " << from << " in:\n" << result.out;
        from = at + 1;
    }
    std::vector<std::string> after = lines(readFile(dir + "after.txt"));
    ASSERT_EQ(after.size(), 25u);
    EXPECT_EQ(trimmed(after[8]), " Wheel   : 1, 0  at 20, 30");
}

TEST(Headless, ScriptEndStopsTheProgramWithZero) {
    std::string dir = testsupport::makeTempDirectory("kob_headless");
    std::string script = writeScript(dir, "type x\nwait 5\n");
    auto result = runInChild(
        [&] {
            // Set inside the child only, so the environment of the test process stays as it was.
            setenv("KOB_DEMO_LOG", "1", 1);
            return runDemo(script);
        },
        dir, 120);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.code, 0);
    // The key came in, then the run stopped without the program's own ending.
    EXPECT_NE(result.out.find("key 2A78"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("exit"), std::string::npos) << result.out;
}

// Ends with 40 plus the digit typed.
int exitWithDigit(int, char**) {
    for (;;) {
        KeyWord key = kbd::readKey(kbd::ReadMode::Word);
        // Leaving by exit is the only way out of the loop, so the status has to get through
        // without a return. A typed '3' gives 40 + 51 - 48 = 43.
        if (key != NoKey) std::exit(40 + charOf(key) - '0');
    }
}

int returnSeven(int, char**) { return 7; }

// Lets a test see whether noteRun was called. That works only when the script runs in the test's
// own process, and the flag has to be cleared before each use.
bool programRan = false;
int noteRun(int, char**) {
    programRan = true;
    return 0;
}

TEST(Headless, ExitStatusOfTheProgramPassesThrough) {
    std::string dir = testsupport::makeTempDirectory("kob_headless");
    std::string script = writeScript(dir, "type 3\n");
    auto result = runInChild(
        [&] {
            char* argv[] = {nullptr};
            return runHeadlessScript(script.c_str(), exitWithDigit, 0, argv);
        },
        dir, 60);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.code, 43);

    char* argv[] = {nullptr};
    // No child is needed here, as returnSeven comes back with a plain return instead of ending the
    // process. It reads no key, so its 7 comes out whatever the script still holds.
    EXPECT_EQ(runHeadlessScript(script.c_str(), returnSeven, 0, argv), 7);
    // The machine of the finished run must not stay installed, or later delays in this process
    // would go to it.
    EXPECT_EQ(host::current(), nullptr);
}

TEST(Headless, ScriptErrorStopsBeforeTheProgram) {
    std::string dir = testsupport::makeTempDirectory("kob_headless");
    // The bad line is the third, after a good one and an empty one. The empty line still counts in
    // the number reported, and the good one must not get the program started.
    std::string script = writeScript(dir, "key A\n\nclick left 10\n");
    programRan = false;
    testing::internal::CaptureStderr();
    char* argv[] = {nullptr};
    int code = runHeadlessScript(script.c_str(), noteRun, 0, argv);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(programRan);
    EXPECT_EQ(err, script + ":3: missing number\n");
}

TEST(Headless, UnwritableSnapshotEndsWithTwo) {
    std::string dir = testsupport::makeTempDirectory("kob_headless");
    std::string script = writeScript(dir, "snap /nonexistent/dir/shot\n");
    auto result = runInChild([&] { return runDemo(script); }, dir, 60);
    ASSERT_TRUE(result.exited);
    // The same status as for a script that cannot be parsed, but reached while the program is
    // already running.
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find(script + ":1: cannot write /nonexistent/dir/shot.png"), std::string::npos) << result.err;
}

// The machine itself, driven by hand: events fall due at their virtual times.
bool scriptEnded = false;
void noteEnd() { scriptEnded = true; }

// Builds a machine straight from script text, without a file. Blank and bad lines add no command
// but still count, so each command keeps its true line number.
headless::Machine machineFor(const std::string& text) {
    std::vector<script::Command> commands;
    std::stringstream s(text);
    std::string line;
    int number = 0;
    while (std::getline(s, line)) {
        script::Command c;
        c.line = ++number;
        std::string message;
        if (script::parseLine(line, c, message) == script::LineResult::Command) commands.push_back(c);
    }
    headless::Machine machine("inline", commands);
    machine.setOnScriptEnd(noteEnd);
    return machine;
}

class HeadlessMachine : public testing::Test {
protected:
    void SetUp() override {
        // Saved before the resets and before a test sets its own ratio, so that TearDown can put
        // back what was there.
        mouse::mickeyRatio(ratioX_, ratioY_);
        // On the virtual clock time moves only when the machine moves it, which lets the tests
        // compare milliseconds exactly.
        clock::useVirtual(true);
        mouse::hostSetPresent(true);
        mouse::reset();
        kbd::reset();
        kbd::hostSetShift(0);
        scriptEnded = false;
    }
    // The process's clock, buttons and pointer speed as they were: a later test's forked program (the SDL
    // window tests) inherits them.
    void TearDown() override {
        // Machines are locals of the test bodies and are gone by now. When a failed ASSERT leaves
        // a test before it uninstalls its machine, this drops the pointer to it.
        host::install(nullptr);
        mouse::hostButton(mouse::ButtonLeft, false);
        mouse::hostButton(mouse::ButtonRight, false);
        mouse::setMickeyRatio(ratioX_, ratioY_);
        mouse::reset();
        kbd::reset();
        clock::useVirtual(false);
    }
    int ratioX_ = 0, ratioY_ = 0;
};

// A click is three events: the move, the press and a release 30 ms after the press. The first two
// take one idle call each and no time. The two delays of 20 ms reach 20 and then 40, so the
// release comes inside the second one, without another idle call.
TEST_F(HeadlessMachine, ClickReleasesDuringTheDelay) {
    headless::Machine machine = machineFor("click left 5 6\n");
    uint64_t start = clock::milliseconds();
    machine.idle();  // the move
    EXPECT_EQ(mouse::read().x, 5);
    EXPECT_EQ(mouse::read().y, 6);
    EXPECT_EQ(mouse::read().buttons, 0);
    machine.idle();  // the press, at once
    EXPECT_EQ(mouse::read().buttons, mouse::ButtonLeft);
    EXPECT_EQ(clock::milliseconds(), start);
    machine.delay(20);
    EXPECT_EQ(mouse::read().buttons, mouse::ButtonLeft);
    machine.delay(20);  // the release fell due at 30 ms
    EXPECT_EQ(mouse::read().buttons, 0);
    EXPECT_EQ(clock::milliseconds(), start + 40);
    EXPECT_FALSE(scriptEnded);
    // The end of the script is an event of its own: it is reported by the idle call after the last
    // command is done.
    machine.idle();
    EXPECT_TRUE(scriptEnded);
}

TEST_F(HeadlessMachine, MovePressAndReleaseOneEventEach) {
    headless::Machine machine = machineFor("move 3 4\npress right\nmove 9 9\nrelease right\n");
    // The state expected after each idle call. The pointer stays where it was on a press or
    // release, and the button stays down through the second move.
    const struct {
        int x, y, buttons;
    } steps[] = {{3, 4, 0}, {3, 4, mouse::ButtonRight}, {9, 9, mouse::ButtonRight}, {9, 9, 0}};
    uint64_t start = clock::milliseconds();
    for (const auto& step : steps) {
        machine.idle();
        mouse::State state = mouse::read();
        EXPECT_EQ(state.x, step.x);
        EXPECT_EQ(state.y, step.y);
        EXPECT_EQ(state.buttons, step.buttons);
    }
    EXPECT_EQ(clock::milliseconds(), start);  // no time passes without a wait, click or delay
    EXPECT_FALSE(scriptEnded);
    machine.idle();
    EXPECT_TRUE(scriptEnded);
}

TEST_F(HeadlessMachine, NudgeMovesAtThePointerSpeedOfTheMickeyRatio) {
    headless::Machine machine = machineFor("move 100 100\nnudge 16 -8\nnudge 16 -8\n");
    // The first step is the plain move, which no ratio changes. At ratio 4 a nudge of 16, -8 moves
    // just that many pixels, to 116, 92; at ratio 8 it moves 8, -4, to 124, 88.
    struct Step {
        int ratio, x, y;
    } const steps[] = {{4, 100, 100}, {4, 116, 92}, {8, 124, 88}};  // 8 mickeys per 8 pixels: half the speed
    for (const Step& s : steps) {
        // Set before the idle call, because the ratio in force when the nudge runs is the one that
        // counts.
        mouse::setMickeyRatio(s.ratio, s.ratio);
        machine.idle();
        EXPECT_EQ(mouse::read().x, s.x);
        EXPECT_EQ(mouse::read().y, s.y);
    }
}

TEST_F(HeadlessMachine, DoubleClickFallsInsideTheDoubleClickTime) {
    headless::Machine machine = machineFor("dclick right 7 8\n");
    host::install(&machine);  // the test's delays go through the machine
    // The two idle calls do the move and the first press. The rest of the double click falls due
    // during the delays of doubleClickTest, which is why the machine has to be installed.
    machine.idle();
    machine.idle();
    ASSERT_EQ(mouse::read().buttons, mouse::ButtonRight);
    EXPECT_EQ(mouse::doubleClickTest(7, 8, mouse::ButtonRight), mouse::ClickAnswer::Double);
    // Uninstalled while the machine still exists, since it is destroyed at the end of this test.
    host::install(nullptr);
}

TEST_F(HeadlessMachine, WaitAdvancesOneHundredthPerIdle) {
    headless::Machine machine = machineFor("wait 3\n");
    uint64_t start = clock::milliseconds();
    // Three hundredths take three idle calls of 10 ms each; the fourth only reports the end and
    // adds no time.
    for (int i = 1; i <= 3; ++i) {
        machine.idle();
        EXPECT_EQ(clock::milliseconds(), start + 10 * i);
        EXPECT_FALSE(scriptEnded);
    }
    machine.idle();
    EXPECT_TRUE(scriptEnded);
    EXPECT_EQ(clock::milliseconds(), start + 30);
}

TEST_F(HeadlessMachine, KeysGoInOneAtATimeWithTheirShift) {
    // Five idle calls in all: 'A' with SHIFT, ':' without it, Z with CTRL, the release of CTRL,
    // and the end.
    headless::Machine machine = machineFor("type A:\nkey Z CTRL\n");
    machine.idle();
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanA, 'A'));
    EXPECT_EQ(kbd::shiftState(), ShiftShift);
    // Peek leaves the key in the buffer, so it still counts as pending; the reset takes it out
    // before the next one comes.
    EXPECT_EQ(kbd::pending(), 1);
    kbd::reset();
    machine.idle();
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanColon, ':'));
    EXPECT_EQ(kbd::shiftState(), 0);
    kbd::reset();
    machine.idle();  // the ':' let go of SHIFT already
    // CTRL with a letter gives its place in the alphabet as the character: Z is the 26th, 0x1A.
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanZ, 0x1A));
    EXPECT_EQ(kbd::shiftState(), ShiftCtrl);
    kbd::reset();
    machine.idle();  // CTRL is let go
    EXPECT_EQ(kbd::shiftState(), 0);
    EXPECT_FALSE(scriptEnded);
    machine.idle();
    EXPECT_TRUE(scriptEnded);
}

// A busy program polls: the next key goes in there, one a poll; the pointer and the letting go of a
// modifier wait until the program waits.
TEST_F(HeadlessMachine, KeysGoInAtAPollAndThePointerAtTheNextWait) {
    headless::Machine machine = machineFor("type ab\nkey C CTRL\nmove 7 9\n");
    machine.idle();
    EXPECT_EQ(kbd::pending(), 1);  // a
    machine.poll();
    EXPECT_EQ(kbd::pending(), 2);  // b
    machine.poll();
    EXPECT_EQ(kbd::pending(), 2);  // the script goes on only when the program waits
    kbd::reset();
    machine.idle();
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanC, 0x03));
    machine.poll();
    EXPECT_EQ(kbd::shiftState(), ShiftCtrl);  // still held: the release waits for the wait
    machine.idle();
    EXPECT_EQ(kbd::shiftState(), 0);
    machine.idle();
    machine.poll();
    EXPECT_EQ(mouse::read().x, 7);
    EXPECT_FALSE(scriptEnded);
}

// A peek at an empty keyboard polls the front end, so a busy program that only peeks gets the key too.
TEST_F(HeadlessMachine, APeekTakesTheWaitingKey) {
    headless::Machine machine = machineFor("type xy\n");
    host::install(&machine);
    machine.idle();
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Word), makeKey(ScanX, 'x'));
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanY, 'y'));
    host::install(nullptr);
}

// After `polls N` the key goes in at the N-th poll from the command before it, however the events
// before it went in; the program waiting for input before that poll is a fault of the script.
std::string g_fault;
void noteFault(const std::string& message) { g_fault = message; }

TEST_F(HeadlessMachine, AKeyAfterPollsGoesInAtThatPoll) {
    headless::Machine machine = machineFor("key RETURN\npolls 3\nkey ESC\nkey Q\n");
    machine.setOnFault(noteFault);
    g_fault.clear();
    machine.idle();
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanReturn, 0x0D));
    kbd::reset();
    machine.poll();
    machine.poll();
    EXPECT_EQ(kbd::pending(), 0);
    machine.poll();
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanEsc, 0x1B));
    EXPECT_EQ(machine.polls(), 3u);
    kbd::reset();
    machine.idle();  // the next line runs once the program waits
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanQ, 'q'));
    EXPECT_TRUE(g_fault.empty()) << g_fault;

    headless::Machine early = machineFor("key RETURN\npolls 5\nkey ESC\n");
    early.setOnFault(noteFault);
    early.idle();
    early.poll();
    kbd::reset();
    early.idle();  // waits four polls too soon
    EXPECT_EQ(g_fault, "inline:2: the program waited for input 4 poll(s) before the key was due");
    EXPECT_EQ(kbd::pending(), 0);
}

TEST_F(HeadlessMachine, NonAsciiTextGoesInAsShiftJisBytes) {
    headless::Machine machine = machineFor("type ア\n");  // 0x83 0x41 in Shift-JIS
    machine.idle();
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanTypedByte, 0x83));
    kbd::reset();
    machine.idle();
    EXPECT_EQ(kbd::readKey(kbd::ReadMode::Peek), makeKey(ScanTypedByte, 0x41));
    kbd::reset();
    machine.idle();
    EXPECT_TRUE(scriptEnded);
}

}  // namespace
