// Whole-file host helpers: only plain files open, and never with a wait (a named pipe's open would wait
// for a writer); the descriptor comes back in blocking mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/dos/hostfile.h"
#include "support/child.h"

using namespace kob;

TEST(HostFile, OnlyPlainFilesOpenAndNothingWaits) {
    const std::string dir = testsupport::makeTempDirectory("hostfile");
    std::ofstream(dir + "plain") << "abc";
    ASSERT_EQ(::mkfifo((dir + "pipe").c_str(), 0644), 0);
    ::mkdir((dir + "sub").c_str(), 0755);
    // In a child with a timeout: an open that waits fails the test instead of hanging it.
    const auto result = testsupport::runInChild(
        [&] {
            struct stat st {};
            const int fd = hostfile::openPlain((dir + "plain").c_str(), O_RDONLY, &st);
            if (fd < 0 || st.st_size != 3 || (::fcntl(fd, F_GETFL) & O_NONBLOCK)) return 10;
            char buffer[8];
            if (hostfile::readAll(fd, buffer, sizeof buffer) != 3) return 11;
            ::close(fd);
            for (const char* name : {"pipe", "sub"}) {
                errno = 0;
                if (hostfile::openPlain((dir + name).c_str(), O_RDONLY) != -1 || errno != EINVAL) return 12;
            }
            if (hostfile::openPlain("/dev/null", O_RDONLY) != -1) return 13;
            if (hostfile::openPlain((dir + "missing").c_str(), O_RDONLY) != -1 || errno != ENOENT) return 14;
            return 0;
        },
        dir, 20);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal << " (a wait)";
    EXPECT_EQ(result.code, 0);
}

// The check alone leaves the descriptor's flags as they are (a descriptor only read from keeps O_NONBLOCK).
TEST(HostFile, ThePlainCheckAloneKeepsTheFlags) {
    const std::string dir = testsupport::makeTempDirectory("hostfile");
    std::ofstream(dir + "plain") << "abcd";
    ::mkdir((dir + "sub").c_str(), 0755);
    const int fd = ::open((dir + "plain").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    struct stat st {};
    EXPECT_TRUE(hostfile::isPlain(fd, &st));
    EXPECT_EQ(st.st_size, 4);
    EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
    char buffer[8];
    EXPECT_EQ(hostfile::readAll(fd, buffer, sizeof buffer), 4);
    ::close(fd);
    const int d = ::open((dir + "sub").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(d, 0);
    errno = 0;
    EXPECT_FALSE(hostfile::isPlain(d));
    EXPECT_EQ(errno, EINVAL);
    ::close(d);
}
