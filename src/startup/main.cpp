// The program entry: picks the front end and hands over to the shell's start-up.
//   kob [-i|-n]                   the shell in an SDL window
//   kob --headless SCRIPT [ARGS]  the shell on the headless machine, input from SCRIPT
//   kob --screen-check FILE.png   draws the screen check and writes it as a PNG
//   kob --input-demo              the input demo in an SDL window (smoke tests, benchmarks)
//   kob --help, kob --version
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/desktopfile.h"
#include "core/mainloop.h"
#include "core/session.h"
#include "startup/startup.h"
#include "platform/dos/volumedrive.h"
#include "platform/machine/compose.h"
#include "platform/machine/tasks.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/inputdemo.h"
#include "platform/frontend/screencheck.h"
#include "platform/frontend/sdl_frontend.h"
#include "window/pictures.h"
#include "window/treecheck.h"
#include "window/window.h"

#if defined(KOB_SANITIZE)
// The leak checker of a sanitized build looks at our code only: the system libraries behind SDL keep
// caches of their own until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\nleak:libSDL2-2.0.so\nleak:libGLX\nleak:libGL.so\n"
           "leak:libEGL\nleak:libgallium\nleak:dri.so\nleak:libLLVM\nleak:libfontconfig\n";
}
#endif

namespace {

constexpr int ExitTreeFault = 3;
// A command line the program cannot act on: nothing started (the shell's own codes are 88, 99, 111).
constexpr int ExitUsage = 2;

const char* const Usage =
    "Usage: kob [-i | -n]\n"
    "       kob --headless SCRIPT [ARGS]\n"
    "       kob --screen-check FILE.png\n"
    "       kob --input-demo\n"
    "       kob --help | --version\n";

void printHelp() {
    std::printf("%s", Usage);
    std::printf(
        "\n"
        "Kob, a desktop shell and file manager for MS-DOS on the PC-98, in a window of its own.\n"
        "\n"
        "  -i                  start with the default palette, whatever kob.dat holds\n"
        "  -n                  leave the palette as it is; the colour roles keep their defaults\n"
        "                      (only the first argument is looked at; any other is ignored)\n"
        "  --headless SCRIPT [ARGS]\n"
        "                      run without a window on a virtual clock, the keys and the pointer\n"
        "                      read from SCRIPT; ARGS go to the shell\n"
        "  --screen-check FILE.png\n"
        "                      draw the screen's test picture into FILE.png\n"
        "  --input-demo        show the keys, the typed text and the pointer; ESC ends it\n"
        "  --help              show this text\n"
        "  --version           show the version\n"
        "\n"
        "Environment:\n"
        "  KOBCFG              directory of kob.cfg\n"
        "  KOBDAT              directory of kob.dat\n"
        "  KOBIGD              directory of the icon and pointer pictures\n"
        "  KOBDRIVES           drive letters for host directories, e.g. 'A=/home/me;B=/mnt/usb;C=/'\n"
        "                      (default: A: your home directory, B: /); a file is a disk image\n"
        "                      (FAT12/16 in FDI, HDI, NHD, D88 or plain sectors; 'X=disk.hdi#1' for\n"
        "                      its second partition) or an archive (LZH, ZIP, ...), read only\n"
        "  KOBLABELS           volume labels, e.g. 'A=HOME;B=SYSTEM'\n"
        "  KOBHEAP             the memory budget in bytes (default 99999999)\n"
        "  COMSPEC             the interpreter of command lines starting with # (default: /bin/sh -c)\n"
        "  PATH                where programs named by a command are looked for\n"
        "  KOB_SCALE           the window's first size as a multiple of 640 x 400 (1 to 8)\n"
        "  KOB_ASPECT          4:3 for the shape of the PC-98 monitor\n"
        "  KOB_TRACE_PRESENT   1: a line on standard error for each frame shown\n"
        "  KOB_DEMO_LOG        1: the input demo writes each event on standard output\n"
        "  KOB_SHELL_CODES     set: the kob command ends with the shell's own code (111 end,\n"
        "                      99 change) instead of 0\n"
        "The kob command sets KOBCFG to your own directory when it is unset and copies the\n"
        "shipped kob.cfg there on the first start. Without KOBDAT, kob.dat lives in\n"
        "$XDG_STATE_HOME/kob (else ~/.local/state/kob).\n"
        "\n"
        "Files, as this start would use them:\n"
        "  the configuration (associations, the Mask and Run menus)\n"
        "    %s\n"
        "  the desktop (pointer settings, colours, the open windows)\n"
        "    %s\n"
        "  the pictures\n"
        "    %s\n"
        "\n"
        "Exit status: 0 for --help and --version; 2 for a command line it cannot act on; else\n"
        "the shell's: 111 end and 99 change (0 from the kob command, see KOB_SHELL_CODES),\n"
        "88 start-up failed, 128 + N ended by signal N.\n"
        "See kob(1).\n",
        kob::core::configurationPath().c_str(), kob::core::desktopFilePath().c_str(),
        kob::win::pictureDirectory().c_str());
}

int usageError(const char* message) {
    std::fprintf(stderr, "kob: %s\n%sTry 'kob --help' for more.\n", message, Usage);
    return ExitUsage;
}

// The script must be a file the program can read, before the headless machine takes over.
int checkScript(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    const int why = fd < 0 ? errno : (::fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0));
    if (fd >= 0) ::close(fd);
    if (why == 0) return 0;
    std::fprintf(stderr, "kob: cannot read the script %s: %s\n", path, std::strerror(why));
    return ExitUsage;
}

// On the headless machine the window tree is checked whenever the run ends, by the program or by the
// script; a fault is reported on standard error and ends the run with ExitTreeFault.
void checkWindowTree() {
    // A start-up that failed (exit 88) ends before the tree is whole: only a running shell is checked.
    if (!kob::tasks::started()) return;
    std::string report;
    if (kob::win::checkTree(report) == 0) return;
    std::fprintf(stderr, "kob: window tree:\n%s", report.c_str());
    std::fflush(nullptr);
    _exit(ExitTreeFault);
}

void endOfScript() {
    checkWindowTree();
    kob::dos::unmountDriveVolumes();  // the images' last changes reach their files
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc >= 2 ? argv[1] : "";
    if (first == "--help") {
        kob::win::setProgramDirectoryFromExecutable(argv[0]);
        printHelp();
        return 0;
    }
    if (first == "--version") {
        std::printf("kob %s\n", KOB_VERSION);
        return 0;
    }
    if ((first == "--headless" || first == "--screen-check") && argc < 3)
        return usageError(first == "--headless" ? "--headless needs a script" : "--screen-check needs a file name");
    if (first == "--headless") {
        if (const int failed = checkScript(argv[2])) return failed;
        // The program sees its own name followed by the arguments after the script.
        const char* scriptPath = argv[2];
        argv[2] = argv[0];
        kob::core::setEndHook(checkWindowTree);
        return kob::runHeadlessScript(scriptPath, kob::startup::shellMain, argc - 2, argv + 2, endOfScript);
    }
    if (first == "--screen-check") {
        kob::drawScreenCheck();
        std::string name = argv[2];
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
        if (!kob::screen::snapshot(name)) {
            std::fprintf(stderr, "kob: cannot write %s.png\n", name.c_str());
            return 1;
        }
        return 0;
    }
    if (first == "--input-demo") return kob::runSdl(kob::inputDemo, argc - 1, argv + 1);
    // Closing the host window ends the shell the way "end" does, keeping the desktop.
    kob::sdl::setQuitHandler(kob::core::requestEnd);
    return kob::runSdl(kob::startup::shellMain, argc, argv);
}
