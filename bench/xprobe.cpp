// Measures any X program from outside, the same way for Kob and its peers: start to the first complete frame
// and key to changed pixels, both seen as the X server's damage reports, with keys sent through XTest.
//
//   xprobe start QUIET_MS TIMEOUT_MS [--same X Y W H FILE] -- COMMAND...   starts COMMAND (its own
//       session) and prints "start MS PID CPU_MS": milliseconds from the start to the last damage of the first
//       burst (the burst ends when nothing is drawn for QUIET_MS), and the CPU the started process had used
//       by then; the program is left running for the caller. With --same, the frame timed is the first that
//       shows the screen's rectangle X Y W H exactly as FILE holds it (written by grab): the damage after
//       which the rectangle first reads back so, however long the program drew nothing before it. When it
//       never does, the rectangle's last reading is left in FILE.seen.
//   xprobe grab X Y W H FILE                       writes the screen's rectangle to FILE, for --same.
//   xprobe keys ROUNDS KEYSYM...                   sends the keys in turn (press and release) to the focused
//       window, each after 150 ms without drawing, and prints one line "key US" per key: microseconds from
//       the key to the first damage after it.
//   xprobe idle SECONDS PID                        watches the running process PID for SECONDS and prints
//       "idle CPU_PERCENT WAKES_PER_SECOND DRAWN SECONDS": its CPU over the time as a share of one core,
//       how often its threads went to sleep, and in how many of the whole seconds something was drawn.
//   xprobe tick                                    the least a program with a clock can do: a small window
//       that wakes once a second and fills one 8 x 16 cell in it, until it is ended (the floor of `idle`).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int QuietBeforeKeyMs = 150;
constexpr int KeyTimeoutMs = 2000;
constexpr int DrainMs = 300;

// The sum of what `count` reads from one file of each of the process's threads (/proc/PID/task/TID/NAME).
template <typename Count>
long long overThreads(pid_t pid, const char* name, Count count) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    long long total = 0;
    if (DIR* dir = opendir(path)) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            char file[128];
            // A thread's directory is its id: a name too long for the buffer is none.
            const int n = std::snprintf(file, sizeof file, "%s/%s/%s", path, entry->d_name, name);
            if (n < 0 || n >= static_cast<int>(sizeof file)) continue;
            if (FILE* f = std::fopen(file, "r")) {
                total += count(f);
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return total;
}

// CPU time of the process's threads so far, in nanoseconds (the first field of each thread's schedstat).
long long cpuNs(pid_t pid) {
    return overThreads(pid, "schedstat", [](FILE* f) {
        long long ns = 0;
        return std::fscanf(f, "%lld", &ns) == 1 ? ns : 0;
    });
}

// Times the process's threads have gone to sleep so far (each sleep ends in a wake).
long long sleeps(pid_t pid) {
    return overThreads(pid, "status", [](FILE* f) {
        char line[256];
        long long count = 0, total = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &count) == 1) total += count;
        return total;
    });
}

long long nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Watch {
    Display* display = nullptr;
    int damageEvent = 0;
};

bool openWatch(Watch& w) {
    w.display = XOpenDisplay(nullptr);
    if (!w.display) return false;
    int error = 0;
    if (!XDamageQueryExtension(w.display, &w.damageEvent, &error)) return false;
    // Raw rectangles: a report for every drawing, not only the first one after a repair.
    XDamageCreate(w.display, DefaultRootWindow(w.display), XDamageReportRawRectangles);
    XSync(w.display, False);
    return true;
}

// A rectangle of the screen as it reads back: its pixels, 32 bits each, row by row.
struct Picture {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

bool readPicture(Display* display, Picture& p) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), p.x, p.y, static_cast<unsigned>(p.width),
                              static_cast<unsigned>(p.height), AllPlanes, ZPixmap);
    if (!image) return false;
    const size_t width = static_cast<size_t>(p.width);
    p.pixels.resize(width * static_cast<size_t>(p.height));
    for (int row = 0; row < p.height; ++row) {
        uint32_t* to = &p.pixels[static_cast<size_t>(row) * width];
        if (image->bits_per_pixel == 32) {
            std::memcpy(to, image->data + static_cast<ptrdiff_t>(row) * image->bytes_per_line, width * 4);
            for (size_t col = 0; col < width; ++col) to[col] &= 0xFFFFFF;
        } else {
            for (int col = 0; col < p.width; ++col)
                to[col] = static_cast<uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return true;
}

bool parseRect(char** args, Picture& p) {
    p.x = std::atoi(args[0]);
    p.y = std::atoi(args[1]);
    p.width = std::atoi(args[2]);
    p.height = std::atoi(args[3]);
    return p.x >= 0 && p.y >= 0 && p.width > 0 && p.height > 0;
}

// Waits up to timeoutMs for the next damage report; false when none came. Other events are dropped.
bool nextDamage(Watch& w, int timeoutMs) {
    const long long end = nowUs() + static_cast<long long>(timeoutMs) * 1000;
    for (;;) {
        while (XPending(w.display)) {
            XEvent event;
            XNextEvent(w.display, &event);
            if (event.type == w.damageEvent + XDamageNotify) return true;
        }
        const long long left = end - nowUs();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(w.display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>((left + 999) / 1000));
    }
}

// The picture as grab writes it: the pixels, row by row, 32 bits each in this machine's byte order.
bool writePicture(const Picture& p, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool written =
        out && std::fwrite(p.pixels.data(), sizeof p.pixels[0], p.pixels.size(), out) == p.pixels.size();
    if (out) std::fclose(out);
    return written;
}

// Drops the damage reports already queued; true when there were any.
bool drainDamage(Watch& w) {
    bool any = false;
    while (XPending(w.display)) {
        XEvent event;
        XNextEvent(w.display, &event);
        if (event.type == w.damageEvent + XDamageNotify) any = true;
    }
    return any;
}

int start(int quietMs, int timeoutMs, const Picture* wanted, const char* wantedFile, char** command) {
    Watch w;
    if (!openWatch(w)) {
        std::fprintf(stderr, "xprobe: no display with the DAMAGE extension\n");
        return 1;
    }
    Picture seen;
    if (wanted) {
        seen.x = wanted->x;
        seen.y = wanted->y;
        seen.width = wanted->width;
        seen.height = wanted->height;
    }
    // Whatever the last program's end still draws is let pass first.
    while (nextDamage(w, DrainMs)) {
    }
    const long long t0 = nowUs();
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        // Our standard output carries the figures; the program's own goes nowhere.
        if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), STDOUT_FILENO);
        execvp(command[0], command);
        _exit(127);
    }
    long long last = 0, cpuAtLast = 0;
    bool shown = false;
    while (nowUs() - t0 < static_cast<long long>(timeoutMs) * 1000) {
        if (!wanted) {
            if (!nextDamage(w, last ? quietMs : timeoutMs)) break;
            last = nowUs();
            cpuAtLast = cpuNs(pid);
            continue;
        }
        // Each drawing is read back after the reports queued with it: the rectangle then holds at least
        // what they reported.
        const long long left = static_cast<long long>(timeoutMs) * 1000 - (nowUs() - t0);
        if (!nextDamage(w, static_cast<int>(left / 1000) + 1)) break;
        drainDamage(w);
        last = nowUs();
        cpuAtLast = cpuNs(pid);
        if (readPicture(w.display, seen) && seen.pixels == wanted->pixels) {
            // Drawing reported while the rectangle was read may be what completed it: it came by now.
            if (drainDamage(w)) last = nowUs();
            shown = true;
            break;
        }
    }
    // What the rectangle showed last, beside the picture, to see why they differ.
    if (wanted && !shown && !seen.pixels.empty()) writePicture(seen, std::string(wantedFile) + ".seen");
    if (!last || (wanted && !shown)) {
        std::fprintf(stderr, wanted ? "xprobe: the picture was never shown\n" : "xprobe: nothing was drawn\n");
        std::printf("none 0 %d 0\n", static_cast<int>(pid));
        return 1;
    }
    std::printf("start %.1f %d %.1f\n", static_cast<double>(last - t0) / 1000.0, static_cast<int>(pid),
                static_cast<double>(cpuAtLast) / 1e6);
    return 0;
}

int grab(char** args) {
    Display* display = XOpenDisplay(nullptr);
    Picture p;
    if (!display || !parseRect(args, p) || !readPicture(display, p)) {
        std::fprintf(stderr, "xprobe: cannot read the rectangle\n");
        return 1;
    }
    XCloseDisplay(display);
    return writePicture(p, args[4]) ? 0 : 1;
}

bool readWanted(char** args, Picture& p) {
    if (!parseRect(args, p)) return false;
    p.pixels.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    FILE* in = std::fopen(args[4], "rb");
    const bool read = in && std::fread(p.pixels.data(), sizeof p.pixels[0], p.pixels.size(), in) == p.pixels.size();
    if (in) std::fclose(in);
    return read;
}

int keys(int rounds, int count, char** names) {
    Watch w;
    if (!openWatch(w)) {
        std::fprintf(stderr, "xprobe: no display with the DAMAGE extension\n");
        return 1;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(w.display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "xprobe: no XTEST extension\n");
        return 1;
    }
    std::vector<KeyCode> codes;
    for (int i = 0; i < count; ++i) {
        KeySym sym = XStringToKeysym(names[i]);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(w.display, sym);
        if (!code) {
            std::fprintf(stderr, "xprobe: no key for %s\n", names[i]);
            return 1;
        }
        codes.push_back(code);
    }
    for (int i = 0; i < rounds; ++i) {
        while (nextDamage(w, QuietBeforeKeyMs)) {
        }
        const KeyCode code = codes[static_cast<size_t>(i) % codes.size()];
        const long long sent = nowUs();
        XTestFakeKeyEvent(w.display, code, True, CurrentTime);
        XTestFakeKeyEvent(w.display, code, False, CurrentTime);
        XFlush(w.display);
        if (!nextDamage(w, KeyTimeoutMs)) {
            std::printf("key none\n");
            continue;
        }
        std::printf("key %lld\n", nowUs() - sent);
        std::fflush(stdout);
    }
    return 0;
}

int idle(int seconds, pid_t pid) {
    Watch w;
    if (!openWatch(w) || seconds <= 0) {
        std::fprintf(stderr, "xprobe: no display with the DAMAGE extension\n");
        return 1;
    }
    std::vector<bool> drawn(static_cast<size_t>(seconds), false);
    const long long t0 = nowUs(), cpu0 = cpuNs(pid), sleeps0 = sleeps(pid);
    const long long end = t0 + static_cast<long long>(seconds) * 1000000;
    for (long long now = t0; now < end; now = nowUs()) {
        if (!nextDamage(w, static_cast<int>((end - now + 999) / 1000))) break;
        const long long at = (nowUs() - t0) / 1000000;
        if (at < seconds) drawn[static_cast<size_t>(at)] = true;
    }
    const long long cpu = cpuNs(pid) - cpu0, wakes = sleeps(pid) - sleeps0;
    const double elapsed = static_cast<double>(nowUs() - t0) / 1e6;
    std::printf("idle %.4f %.2f %d %d\n", 100.0 * static_cast<double>(cpu) / (elapsed * 1e9),
                static_cast<double>(wakes) / elapsed, static_cast<int>(std::count(drawn.begin(), drawn.end(), true)),
                seconds);
    return 0;
}

int tick() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const int screen = DefaultScreen(display);
    const ::Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 64, 32, 0,
                                                BlackPixel(display, screen), BlackPixel(display, screen));
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XFlush(display);
    for (unsigned long n = 0;; ++n) {
        XSetForeground(display, gc, n % 2 ? WhitePixel(display, screen) : BlackPixel(display, screen));
        XFillRectangle(display, window, gc, 8, 8, 8, 16);
        XFlush(display);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 1000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && std::strcmp(argv[1], "start") == 0 && std::strcmp(argv[4], "--") == 0)
        return start(std::atoi(argv[2]), std::atoi(argv[3]), nullptr, nullptr, argv + 5);
    if (argc >= 12 && std::strcmp(argv[1], "start") == 0 && std::strcmp(argv[4], "--same") == 0 &&
        std::strcmp(argv[10], "--") == 0) {
        Picture wanted;
        if (!readWanted(argv + 5, wanted)) {
            std::fprintf(stderr, "xprobe: cannot read %s\n", argv[9]);
            return 1;
        }
        return start(std::atoi(argv[2]), std::atoi(argv[3]), &wanted, argv[9], argv + 11);
    }
    if (argc == 7 && std::strcmp(argv[1], "grab") == 0) return grab(argv + 2);
    if (argc >= 4 && std::strcmp(argv[1], "keys") == 0) return keys(std::atoi(argv[2]), argc - 3, argv + 3);
    if (argc == 4 && std::strcmp(argv[1], "idle") == 0) return idle(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "tick") == 0) return tick();
    std::fprintf(stderr,
                 "usage: xprobe start QUIET_MS TIMEOUT_MS [--same X Y W H FILE] -- COMMAND... |\n"
                 "       xprobe grab X Y W H FILE | xprobe keys ROUNDS KEYSYM... | xprobe idle SECONDS PID | xprobe tick\n");
    return 2;
}
