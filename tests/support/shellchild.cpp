// The real shell on the headless machine in a child process.
#include "support/shellchild.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/dos/drives.h"
#include "platform/dos/hostio.h"
#include "platform/dos/names.h"
#include "platform/frontend/headless.h"
#include "platform/machine/farheap.h"
#include "platform/machine/mouse.h"
#include "startup/startup.h"

namespace kob::testsupport {

ChildResult runShellScript(const ShellChild& shell, const std::string& scriptPath, int timeoutSeconds) {
    return runInChild(
        [&] {
            setenv("KOBDAT", shell.dir.c_str(), 1);
            setenv("KOBCFG", KOB_BINARY_DIR, 1);
            setenv("KOBIGD", KOB_BINARY_DIR, 1);
            setenv("KOBDRIVES", (shell.drives.empty() ? "A=" + shell.disk : shell.drives).c_str(), 1);
            setenv("KOBLABELS", "A=FIXTURE", 1);
            setenv("TZ", "UTC", 1);
            for (const std::string& e : shell.environment) {
                const size_t eq = e.find('=');
                if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
            }
            tzset();
            if (chdir(shell.disk.c_str()) != 0) return 2;
            // The child starts from what the tests before it left in this process.
            dos::configureDrives();
            dos::forgetAllNames();
            mouse::hostSetPresent(true);
            heap::budgetFromEnvironment();
            if (shell.fixedFreeSpace) {
                dos::HostIo io = dos::realHostIo();
                io.statvfs = [](const char*, struct statvfs* out) {
                    *out = {};
                    out->f_frsize = out->f_bsize = 4096;
                    out->f_bavail = 30000;
                    return 0;
                };
                dos::setHostIo(io);
            }
            if (shell.prepare) shell.prepare();
            char program[] = "kob";
            char* argv[] = {program, nullptr};
            return runHeadlessScript(scriptPath.c_str(), startup::shellMain, 1, argv);
        },
        shell.dir, timeoutSeconds);
}

}  // namespace kob::testsupport
