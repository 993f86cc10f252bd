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
