// End signals: the handler only notes the signal, the next poll outside a hold acts on it once, a second
// signal ends the process by that signal, and a signal the caller ignored stays ignored.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include "platform/machine/endsignals.h"
#include "platform/machine/host.h"
#include "support/child.h"

using namespace kob;

namespace {
int g_acted = 0;
void onSignal(int signalNumber) { g_acted = signalNumber; }
}  // namespace

TEST(EndSignals, NotedInTheHandlerActedOnAtThePollSecondEndsAtOnce) {
    const auto result = testsupport::runInChild(
        [] {
            host::installEndSignals(onSignal);
            std::raise(SIGTERM);
            if (host::pendingEndSignal() != SIGTERM || g_acted != 0) return 10;  // nothing ran in the handler
            host::poll();
            if (g_acted != SIGTERM || host::pendingEndSignal() != 0) return 11;
            g_acted = 0;
            host::poll();
            if (g_acted != 0) return 12;  // once
            std::raise(SIGHUP);           // the second signal: the process ends by it
            return 13;
        },
        "", 20);
    EXPECT_FALSE(result.exited) << "exit code " << result.code;
    EXPECT_EQ(result.signal, SIGHUP);
}

TEST(EndSignals, AnIgnoredSignalStaysIgnored) {
    const auto result = testsupport::runInChild(
        [] {
            std::signal(SIGHUP, SIG_IGN);
            host::installEndSignals(onSignal);
            std::raise(SIGHUP);
            host::idle();
            const int code = host::pendingEndSignal() == 0 && g_acted == 0 ? 0 : 1;
            host::resetEndSignals();
            return code;
        },
        "", 20);
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.code, 0);
}

// Inside a hold (a long operation's poll) the signal stays pending and the polls and waits leave it; the
// first one after the last release acts on it.
TEST(EndSignals, AHoldKeepsTheSignalPendingUntilReleased) {
    const auto result = testsupport::runInChild(
        [] {
            host::installEndSignals(onSignal);
            host::holdEndSignals();
            host::holdEndSignals();
            std::raise(SIGINT);
            host::poll();
            host::idle();
            host::delay(10);
            if (g_acted != 0 || host::pendingEndSignal() != SIGINT) return 10;
            host::releaseEndSignals();
            host::poll();
            if (g_acted != 0) return 11;  // still held once
            host::releaseEndSignals();
            host::poll();
            if (g_acted != SIGINT || host::pendingEndSignal() != 0) return 12;
            host::resetEndSignals();
            return 0;
        },
        "", 20);
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.code, 0);
}

// The launcher passes on what it is sent, so a signal to the whole group comes twice, in either order:
// once straight and once from the launcher. That is one signal; the same signal twice with no copy from
// the launcher, or another one, still ends at once. Here the process stands in for its own launcher.
TEST(EndSignals, TheLaunchersCopyOfASignalCountsOnce) {
    enum class From { Launcher, Elsewhere };
    struct Case {
        const char* what;
        From first, second;
        int secondSignal;
        bool endsAtOnce;
    } cases[] = {
        {"straight, then the launcher's copy", From::Elsewhere, From::Launcher, SIGINT, false},
        {"the launcher's copy, then straight", From::Launcher, From::Elsewhere, SIGINT, false},
        {"twice straight", From::Elsewhere, From::Elsewhere, SIGINT, true},
        {"another signal from the launcher", From::Elsewhere, From::Launcher, SIGTERM, true},
    };
    for (const Case& c : cases) {
        const auto result = testsupport::runInChild(
            [&] {
                host::installEndSignals(onSignal, ::getpid());
                // kill() from this process is a signal from the launcher; raise() is not (SI_TKILL).
                auto send = [](From from, int s) { from == From::Launcher ? ::kill(::getpid(), s) : std::raise(s); };
                send(c.first, SIGINT);
                send(c.second, c.secondSignal);
                host::poll();
                return g_acted == SIGINT ? 0 : 10;
            },
            "", 20);
        if (c.endsAtOnce) {
            EXPECT_FALSE(result.exited) << c.what << ": exit code " << result.code;
            EXPECT_EQ(result.signal, c.secondSignal) << c.what;
        } else {
            ASSERT_TRUE(result.exited) << c.what << ": signal " << result.signal;
            EXPECT_EQ(result.code, 0) << c.what;
        }
    }
}
