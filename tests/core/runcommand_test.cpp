// Run command: the table of prefixes, associations, marked files, %NAME% and "$"; the applications table;
// hostile marked names; the run itself with the prompt and the come-back of the desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/mainloop.h"
#include "core/runcommand.h"
#include "core/services.h"
#include "core/session.h"
#include "desktop_fixture.h"
#include "platform/dos/dirs.h"
#include "platform/dos/exec.h"
#include "platform/dos/search.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/textlayer.h"
#include "platform/terminal/terminal.h"
#include "support/dostree.h"

using namespace kob;
using namespace kob::core;
using kob::testing::openLog;

namespace {

// Exercises command planning and running, mostly without starting a process. planCommand is
// checked for the plan it returns; runCommand and openFileEntry go a step further, and recordRun
// takes the place of the process and logs mode and argv. The marked list, the unmark counter and
// the log are shared by the doubles and the tests, so SetUp has to reset them before each test.
// Two tests start real programs: one hands planned arguments to dos::runChild, the other takes the
// recorder out inside a child process.
std::vector<std::string> markedNames;
int markedCountDouble() { return static_cast<int>(markedNames.size()); }
// The pointer belongs to the string in markedNames, so it is good only until that list changes, as
// emptyMarkedDouble makes it do. The index is not checked: it must lie below markedCountDouble().
const char* markedPathDouble(int i) { return markedNames[static_cast<size_t>(i)].c_str(); }
int unmarkCalls = 0;
void unmarkViewersDouble() { ++unmarkCalls; }
void emptyMarkedDouble() { markedNames.clear(); }

struct Ran {
    RunMode mode;
    std::vector<std::string> argv;
};
std::vector<Ran> ran;
int recordRun(RunMode mode, const dos::HostRun& run) {
    ran.push_back({mode, run.argv});
    return 0;
}

// Answers the "Hit any key" prompt with SPACE, as a user would.
class AnswersThePrompt : public host::FrontEnd {
public:
    void poll() override {}
    // A wait that idles until a key arrives finds a SPACE queued after its first idle call. poll()
    // queues nothing.
    void idle() override { kbd::hostPush(keyWordFor(ScanSpace, 0)); }
    void delay(int) override {}
};

class RunCommand : public kob::testing::Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        cfgDir = testsupport::makeTempDirectory("runcfg");
        std::ofstream(cfgDir + "kob.cfg", std::ios::binary)
            << "[L]\r\n.txt= &cat\r\n.doc= ed\r\nmakefile= !make -f\r\n.md= &!wc -l\r\nfw.bat= ignored\r\n"
               "[M]\r\nAll= *.*\r\n[R]\r\nTrue= &true\r\n";
        ASSERT_EQ(readConfiguration(cfgDir + "kob.cfg"), ConfigOk);
        markedNames.clear();
        ran.clear();
        unmarkCalls = 0;
        MarkedFiles list;
        list.count = markedCountDouble;
        list.path = markedPathDouble;
        list.unmarkViewers = unmarkViewersDouble;
        installDesktopServices({.emptyMarkedList = emptyMarkedDouble, .markedFiles = list});
        setProgramRunner(recordRun);
        unsetenv("COMSPEC");
        setenv("KOBTESTVAR", "value", 1);
        unsetenv("KOBNOSUCHVAR");
    }
    void TearDown() override {
        setProgramRunner(nullptr);
        installDesktopServices({});
        releaseConfiguration();
        host::install(nullptr);
        Desktop::TearDown();
    }
    std::string cfgDir;
};

// Only rows whose result is Run have mode and args compared; in the others the two are fillers.
struct PlanCase {
    const char* line;
    std::vector<std::string> marked;
    PlanResult result;
    RunMode mode;
    std::vector<std::string> args;   // "*name" marks an added file name
};

std::vector<std::string> shown(const CommandPlan& plan) {
    std::vector<std::string> out;
    for (const dos::Argument& a : plan.args) out.push_back((a.kind == dos::ArgumentKind::Word ? "" : "*") + a.text);
    return out;
}

}  // namespace

TEST_F(RunCommand, PlanTable) {
    const RunMode I = RunThroughInterpreter, R = RunReplacing, C = RunChild;
    // Order matters in args. NOTES.DOC with A:\M1 marked takes " ed" from the configuration and
    // gives ed, the marked file, then the typed name; a "$" instead fixes the place of the marked
    // files, as in "&wc $ -l".
    const PlanCase cases[] = {
        {"kob", {}, PlanResult::Refused, I, {}},
        {"  KOB.EXE", {}, PlanResult::Refused, I, {}},
        {"Kob.Com", {}, PlanResult::Refused, I, {}},
        {"kobx", {}, PlanResult::Run, I, {"command.com", "/C", "kobx"}},
        {"   ", {}, PlanResult::Empty, I, {}},
        {"#echo hi", {}, PlanResult::Run, I, {"command.com", "/C", "echo", "hi"}},
        {"#readme.txt", {}, PlanResult::Run, I, {"command.com", "/C", "readme.txt"}},  // no association
        {"&#echo hi", {}, PlanResult::Run, C, {"echo", "hi"}},
        {"&ls  -l", {}, PlanResult::Run, C, {"ls", "-l"}},
        {"ls", {}, PlanResult::Run, I, {"command.com", "/C", "ls"}},
        // Associations: "&" template, no prefix, "!" and "&!".
        {"README.TXT", {}, PlanResult::Run, C, {"cat", "*README.TXT"}},
        {"&readme.txt", {}, PlanResult::Run, C, {"cat", "*readme.txt"}},
        {"NOTES.DOC", {"A:\\M1"}, PlanResult::Run, R, {"ed", "*A:\\M1", "*NOTES.DOC"}},
        {"MAKEFILE all", {}, PlanResult::Run, R, {"make", "-f", "all"}},
        {"x.md y z", {}, PlanResult::Run, C, {"wc", "-l", "y", "z"}},
        // Marked files: in place of "$", else at the end.
        {"&wc $ -l", {"A:\\A.TXT", "A:\\B.TXT"}, PlanResult::Run, C, {"wc", "*A:\\A.TXT", "*A:\\B.TXT", "-l"}},
        {"&wc -l", {"A:\\A.TXT", "A:\\B.TXT"}, PlanResult::Run, C, {"wc", "-l", "*A:\\A.TXT", "*A:\\B.TXT"}},
        {"#wc $", {"A:\\A.TXT"}, PlanResult::Run, I, {"command.com", "/C", "wc", "*A:\\A.TXT"}},
        // %NAME%: the value (name in upper case), the rest after the closing % dropped, no closing %: dropped.
        {"&echo %kobtestvar%", {}, PlanResult::Run, C, {"echo", "value"}},
        {"&echo %KOBTESTVAR%tail %open", {}, PlanResult::Run, C, {"echo", "value"}},
        {"&echo %KOBNOSUCHVAR%", {}, PlanResult::UndefinedVariable, C, {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.line);
        markedNames = c.marked;
        CommandPlan plan = planCommand(c.line);
        EXPECT_EQ(plan.result, c.result);
        if (c.result != PlanResult::Run) continue;
        EXPECT_EQ(plan.mode, c.mode);
        EXPECT_EQ(shown(plan), c.args);
    }
    markedNames.clear();
    EXPECT_EQ(planCommand("&echo %KOBNOSUCHVAR%").undefinedName, "KOBNOSUCHVAR");
    setenv("COMSPEC", "/bin/dash", 1);
    EXPECT_EQ(planCommand("#x").args[0].text, "/bin/dash");
}

TEST_F(RunCommand, MarkedFilesPassOnlyWhenAllFitInFortyEntries) {
    markedNames = {"A:\\ONE", "A:\\TWO"};
    std::string line = "&echo";
    // With "echo" the 37 words make 38; the "&" is a prefix and takes no entry.
    for (int i = 0; i < 37; ++i) line += " w";
    // 38 words + 2 marked = 40: they fit.
    EXPECT_EQ(planCommand(line.c_str()).args.size(), 40u);
    line += " w";
    // 39 + 2 = 41: not passed at all, at the end or for a "$".
    EXPECT_EQ(planCommand(line.c_str()).args.size(), 39u);
    // The "$" leaves no entry behind when the names are held back: 40 words are typed, 39
    // arguments come back.
    EXPECT_EQ(planCommand((line + " $").c_str()).args.size(), 39u);
    // The vector stops growing after 41 entries.
    std::string longLine = "&echo";
    for (int i = 0; i < 60; ++i) longLine += " w";
    EXPECT_EQ(planCommand(longLine.c_str()).args.size(), 41u);
}

TEST_F(RunCommand, AssociationLookupTakesExtensionBaseNameOrWord) {
    // Only the first word is looked up, in either case of letters. The value comes back with its
    // "&" or "!" still on it but without the blank after "=".
    EXPECT_STREQ(associationFor("a.TXT more"), "&cat");
    EXPECT_STREQ(associationFor("A:\\WORK\\Makefile"), "!make -f");
    EXPECT_STREQ(associationFor("FW.BAT"), "ignored");
    EXPECT_EQ(associationFor("a.c"), nullptr);
    EXPECT_EQ(associationFor(""), nullptr);
}

TEST_F(RunCommand, BuiltInNamesOpenTheirWindowAndRunNothing) {
    markedNames = {"A:\\X"};
    // The prefix makes no difference to a built-in name: plain, "&" and "#" each add one entry to
    // the open log, and the marks are used up though no program starts.
    EXPECT_EQ(runCommand("memory"), 0);
    EXPECT_EQ(runCommand("&dclock"), 0);
    EXPECT_EQ(runCommand("#memory"), 0);
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(openLog().size(), 3u);
    EXPECT_EQ(openLog()[0].type, win::WindowType::Memory);
    EXPECT_EQ(openLog()[1].type, win::WindowType::Clock);
    EXPECT_TRUE(markedNames.empty());  // consumed
}

TEST_F(RunCommand, RefusalsAndUndefinedVariablesRunNothing) {
    // A refusal also returns 0, so the empty log is what shows that nothing ran.
    EXPECT_EQ(runCommand("KOB"), 0);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(planCommand("&echo %KOBNOSUCHVAR%").result, PlanResult::UndefinedVariable);
}

TEST_F(RunCommand, AChildRunsThenThePromptThenTheDesktopComesBack) {
    AnswersThePrompt frontEnd;
    host::install(&frontEnd);
    markedNames = {"A:\\ONE.TXT"};
    win::Window* w = open(win::WindowType::Memory, 40, 40, 100, 80);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(runCommand("&true"), 0);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].mode, RunChild);
    EXPECT_EQ(ran[0].argv[0], "true");
    EXPECT_EQ(unmarkCalls, 1);
    EXPECT_TRUE(markedNames.empty());
    // These three together show the desktop is back: the terminal released, the function key line
    // gone and the screen record no longer hidden.
    EXPECT_FALSE(term::active());
    EXPECT_FALSE(text::functionKeyLineShown());
    EXPECT_FALSE(win::screenRecord()->has(win::WindowFlag::Hidden));
    // The desktop file was written before the program ran.
    EXPECT_TRUE(std::ifstream(path).good());
}

TEST_F(RunCommand, OpenFileEntryByKind) {
    AnswersThePrompt frontEnd;
    host::install(&frontEnd);
    testsupport::DosTree tree;
    tree.mapDrives("A=a");
    for (const char* name : {"tool.exe", "go.bat", "readme.txt", "data.bin"}) tree.write(std::string("a/") + name, "");
    ASSERT_TRUE(dos::enterDirectory("A:\\").ok());
    static std::string loaded;
    DesktopServices withLoader = desktopServices();
    withLoader.loadColourFile = [](const char* p) {
        loaded = p;
        return 0;
    };
    installDesktopServices(withLoader);
    EXPECT_EQ(openFileEntry("A:\\PAL.RGB"), 0);
    EXPECT_EQ(loaded, "A:\\PAL.RGB");
    EXPECT_EQ(openFileEntry("A:\\TOOL.EXE"), 0);
    EXPECT_EQ(openFileEntry("A:\\GO.BAT"), 0);
    EXPECT_EQ(openFileEntry("A:\\README.TXT"), 0);
    EXPECT_NE(openFileEntry("A:\\DATA.BIN"), 0);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0].mode, RunThroughInterpreter);
    EXPECT_EQ(ran[0].argv, std::vector<std::string>{tree.path("a/tool.exe")});
    EXPECT_EQ(ran[1].argv, (std::vector<std::string>{"/bin/sh", tree.path("a/go.bat")}));
    EXPECT_EQ(ran[2].argv, (std::vector<std::string>{"cat", tree.path("a/readme.txt")}));
    withLoader.loadColourFile = nullptr;
    installDesktopServices(withLoader);
}

// A file opened from a viewer runs as the file it is: its name is never command text, never split at
// blanks, never read as a prefix, a %NAME% or a "$", and it reaches a program as its full path, never as
// a switch. The same for its full path and for its bare name in the current directory.
TEST_F(RunCommand, OpenedFilesRunAsThemselves) {
    const RunMode I = RunThroughInterpreter, R = RunReplacing, C = RunChild;
    testsupport::DosTree tree;
    tree.mapDrives("A=a");
    tree.makeDir("a/work");
    ASSERT_TRUE(dos::enterDirectory("A:\\WORK").ok());
    struct Row {
        const char* host;  // the file's host name in A:\WORK
        const char* dos;   // its DOS name
        RunMode mode;
        std::vector<std::string> argv;  // "@" stands for the host path of A:\WORK
    };
    const Row rows[] = {
        {"x&&y.bat", "X&&Y.BAT", I, {"/bin/sh", "@x&&y.bat"}},
        {"$(x).bat", "$(X).BAT", I, {"/bin/sh", "@$(x).bat"}},
        {"$x.bat", "$X.BAT", I, {"/bin/sh", "@$x.bat"}},
        {"it's.bat", "IT'S.BAT", I, {"/bin/sh", "@it's.bat"}},
        {"&x.bat", "&X.BAT", I, {"/bin/sh", "@&x.bat"}},
        {"#x.com", "#X.COM", I, {"@#x.com"}},
        {"%path%.exe", "%PATH%.EXE", I, {"@%path%.exe"}},
        {"`x`.exe", "`X`.EXE", I, {"@`x`.exe"}},
        {"-rf.exe", "-RF.EXE", I, {"@-rf.exe"}},
        {"-rf.txt", "-RF.TXT", C, {"cat", "@-rf.txt"}},     // "&cat": a child with the file
        {"%path%.doc", "%PATH%.DOC", R, {"ed", "@%path%.doc"}},  // "ed": in the shell's place
        {"$x.md", "$X.MD", C, {"wc", "-l"}},               // "&!wc -l": the template in the name's place
    };
    for (const Row& row : rows) {
        tree.write(std::string("a/work/") + row.host, "");
        std::vector<std::string> expected;
        for (const std::string& word : row.argv)
            expected.push_back(word[0] == '@' ? tree.path("a/work/" + word.substr(1)) : word);
        for (const std::string& given : {std::string("A:\\WORK\\") + row.dos, std::string(row.dos)}) {
            SCOPED_TRACE(given);
            const CommandPlan plan = planOpenedFile(given.c_str());
            ASSERT_EQ(plan.result, PlanResult::Run);
            EXPECT_EQ(plan.mode, row.mode);
            EXPECT_EQ(dos::hostCommand(static_cast<dos::RunMode>(plan.mode), plan.args), expected);
        }
    }
    // The marked files follow an opened program as arguments of their own, full paths as well.
    tree.write("a/work/-m.txt", "");
    markedNames = {"A:\\WORK\\-M.TXT"};
    CommandPlan plan = planOpenedFile("A:\\WORK\\X&&Y.BAT");
    EXPECT_EQ(dos::hostCommand(static_cast<dos::RunMode>(plan.mode), plan.args),
              (std::vector<std::string>{"/bin/sh", tree.path("a/work/x&&y.bat"), tree.path("a/work/-m.txt")}));
    // The batch file runs as the interpreter's script: its one line sees the file and the marked one.
    tree.write("a/work/x&&y.bat", "printf '%s|' \"$0\" \"$@\" > ran.txt\n");
    EXPECT_EQ(dos::runChild(dos::hostCommand(static_cast<dos::RunMode>(plan.mode), plan.args)).valueOr(-1), 0);
    EXPECT_EQ(tree.read("a/work/ran.txt"), tree.path("a/work/x&&y.bat") + "|" + tree.path("a/work/-m.txt") + "|");
    markedNames.clear();
    // An entry gone meanwhile runs nothing at all.
    plan = planOpenedFile("A:\\WORK\\GONE.EXE");
    EXPECT_TRUE(dos::hostCommand(static_cast<dos::RunMode>(plan.mode), plan.args).empty());
}

// The applications table sees an opened entry by its name; the shell's own file runs nothing.
TEST_F(RunCommand, OpenedEntriesNamingTheShellOrAnApplication) {
    EXPECT_EQ(planOpenedFile("A:\\WORK\\KOB.EXE").result, PlanResult::Refused);
    EXPECT_EQ(openFileEntry("A:\\WORK\\KOB.COM"), 0);
    EXPECT_EQ(openFileEntry("A:\\WORK\\MEMORY.BAT"), 0);
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(openLog().size(), 1u);
    EXPECT_EQ(openLog()[0].type, win::WindowType::Memory);
}

// Marked files with names a shell would act on are passed as names, never run.
TEST_F(RunCommand, HostileMarkedNamesRunNothing) {
    testsupport::DosTree tree;
    tree.mapDrives("A=a");
    tree.makeDir("a/work");
    tree.write("a/work/$(touch X).TXT", "one\n");
    tree.write("a/work/A;B.TXT", "two\n");
    ASSERT_TRUE(dos::enterDirectory("A:\\WORK").ok());
    std::vector<std::string> dosNames;
    dos::FindData f;
    for (dos::Status rc = dos::findFirst("A:\\WORK\\*.TXT", 0, &f); rc.ok(); rc = dos::findNext(&f))
        dosNames.push_back(std::string("A:\\WORK\\") + f.name);
    dos::findClose(&f);
    ASSERT_EQ(dosNames.size(), 2u);
    markedNames = dosNames;
    for (const char* line : {"#cat $ > out.txt", "#cat > out.txt"}) {
        SCOPED_TRACE(line);
        CommandPlan plan = planCommand(line);
        ASSERT_EQ(plan.result, PlanResult::Run);
        EXPECT_EQ(dos::runChild(dos::hostCommand(dos::RunMode::Interpreter, plan.args)).valueOr(-1), 0);
        EXPECT_FALSE(tree.exists("a/work/X"));
        EXPECT_FALSE(tree.exists("a/work/B.TXT"));
        const std::string out = tree.read("a/work/out.txt");
        EXPECT_NE(out.find("one"), std::string::npos);
        EXPECT_NE(out.find("two"), std::string::npos);
    }
    // Through an association the name is one argument of its own.
    markedNames.clear();
    CommandPlan plan = planCommand(dosNames[0].c_str());
    ASSERT_EQ(plan.mode, RunChild);
    std::vector<std::string> host = dos::hostCommand(dos::RunMode::Child, plan.args);
    ASSERT_EQ(host.size(), 2u);
    EXPECT_EQ(host[1], tree.path("a/work/$(touch X).TXT"));
}

namespace {

// The host window's close button while a program runs.
class ClosesTheWindow : public host::FrontEnd {
public:
    void poll() override {}
    void idle() override { core::requestEnd(); }
    void delay(int) override {}
};

}  // namespace

TEST_F(RunCommand, ClosingTheHostWindowEndsTheProgramThenTheShell) {
    const std::string work = testsupport::makeTempDirectory("close-while-running");
    testsupport::ChildResult result = testsupport::runInChild(
        [&] {
            // All this happens in a child process because the shell's end takes its process with
            // it; the parent then reads the exit code.
            ClosesTheWindow frontEnd;
            host::install(&frontEnd);
            // Takes out the recorder so that sleep really starts and there is a running program to
            // end.
            setProgramRunner(nullptr);
            runCommand("&sleep 30");  // never comes back: the shell ends
            return 1;
        },
        work, 20);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.code, ExitEnd);
    // The parent looks for the file after the child has gone, so it must really have been written
    // to disk.
    EXPECT_TRUE(std::ifstream(path).good());  // written before the program started
}
