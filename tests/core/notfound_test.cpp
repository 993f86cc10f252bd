// A command whose program is not installed, typed at the Run command's "keyin.." of the real shell: the
// reason stands on the screen as a command shell gives it, above the "Hit any key" line, whether the
// program was to run as a child ("&") or in the shell's place; any key brings the desktop back, Q ends
// the shell with exit code 99.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/session.h"
#include "support/child.h"
#include "support/shellchild.h"

using namespace kob;
using namespace kob::testsupport;

namespace {

std::vector<std::string> rowsOf(const std::string& file) {
    std::vector<std::string> out;
    std::istringstream in(readFile(file));
    for (std::string row; std::getline(in, row);) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out.push_back(row);
    }
    return out;
}

constexpr const char* HitAnyKey = "Q key , Mouse right button --> Quit. / Hit any key.....";

TEST(NotFound, TheReasonStandsAboveTheHitAnyKeyLine) {
    struct Row {
        const char* line;     // typed at keyin..
        const char* shown;    // the first row of the screen; null: the interpreter's own words for it
        const char* answer;   // at the prompt
        int code;             // the shell's exit status at the end of the script
    } const table[] = {
        {"&nosuchprogram", "nosuchprogram: not found", "SPACE", 0},          // as a child
        {"nosuchprogram", nullptr, "SPACE", 0},  // in the shell's place, through the interpreter
        {"&nosuchprogram", "nosuchprogram: not found", "Q", core::ExitChange},
        {"nosuchprogram", nullptr, "Q", core::ExitChange},
    };
    int n = 0;
    for (const Row& t : table) {
        SCOPED_TRACE(std::string(t.line) + " then " + t.answer);
        const std::string dir = makeTempDirectory("notfound");
        const std::string disk = dir + "disk/";
        ::mkdir(disk.c_str(), 0755);
        const std::string shot = std::string(KOB_BINARY_DIR) + "/core_notfound" + std::to_string(n++);
        const std::string script = dir + "script.kob";
        std::ofstream(script) << "wait 20\nkey R\nkey 0\nwait 5\ntype " << t.line << "\nkey RETURN\nwait 30\n"
                              << "snap " << shot << "prompt\nkey " << t.answer << "\nwait 60\nsnap " << shot << "after\n";
        ShellChild shell;
        shell.dir = dir;
        shell.disk = disk;
        shell.environment = {"COMSPEC=/bin/sh"};
        const ChildResult r = runShellScript(shell, script);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.code, t.code) << r.err;
        const std::vector<std::string> prompt = rowsOf(shot + "prompt.txt");
        ASSERT_GE(prompt.size(), 3u);
        if (t.shown) {
            EXPECT_EQ(prompt[0], t.shown);
        } else {
            EXPECT_NE(prompt[0].find("nosuchprogram: "), std::string::npos) << prompt[0];
            EXPECT_NE(prompt[0].find("not found"), std::string::npos) << prompt[0];
        }
        EXPECT_EQ(prompt[1], HitAnyKey);
        EXPECT_EQ(prompt[2], "");
        if (t.code == 0) {
            const std::string after = readFile(shot + "after.txt");
            EXPECT_NE(after.find("A:/*.* 1 dir/file(s) exist."), std::string::npos) << after;  // the label
            EXPECT_EQ(after.find("not found"), std::string::npos) << after;
        }
    }
}

}  // namespace
