// A fixture for tests of a program in an SDL window on a private Xvfb, driven with xdotool: whatever
// failed, no window and no server outlive the test.
#pragma once
#include <gtest/gtest.h>

#include <sys/types.h>

#include <csignal>
#include <string>

#include "support/child.h"
#include "support/xvfb.h"

namespace kob::testsupport {

class XWindowTest : public testing::Test {
protected:
    void TearDown() override {
        if (child_.pid > 0) {
            kill(child_.pid, SIGKILL);
            waitChild(child_);
            child_.pid = -1;
        }
        stopXvfb(server_);
    }
    // Runs an X client command (xdotool, xwininfo, import) against the private server.
    std::string x(const std::string& command, int& status) {
        return runCommand("DISPLAY=" + server_.name() + " timeout 60 " + command + " 2>&1", status);
    }
    // The same, expecting success; what it printed.
    std::string x(const std::string& command) {
        int status = 0;
        std::string out = x(command, status);
        EXPECT_EQ(status, 0) << command << ": " << out;
        return out;
    }

    Xvfb server_;
    RunningChild child_;
};

}  // namespace kob::testsupport
