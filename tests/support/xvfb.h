// A private X server for tests of the SDL window: Xvfb on a display it picks itself, so parallel tests
// and a desktop session never collide.
#pragma once
#include <sys/types.h>

#include <string>

namespace kob::testsupport {

struct Xvfb {
    pid_t pid = -1;
    int display = -1;
    std::string name() const {  // the DISPLAY value
        std::string text(1, ':');
        text.append(std::to_string(display));
        return text;
    }
};

// Starts Xvfb with one 24-bit screen of width x height (1280 x 1024 unless told) and waits until it accepts
// clients, at most timeoutMs. False with `error` set when Xvfb is missing, fails or does not come up in time.
bool startXvfb(Xvfb& server, int timeoutMs, std::string& error, int width = 1280, int height = 1024);

// Ends the server and reaps it; safe to call twice.
void stopXvfb(Xvfb& server);

// True when `program` is found on PATH.
bool haveProgram(const char* program);

}  // namespace kob::testsupport
