// The text layer as a terminal: libvterm parses the program's output, the rows it changed are copied onto the
// text layer in Shift-JIS, and the shell's key words go back through libvterm's keyboard encoder.
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/sjis.h"
#include "platform/machine/clock.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/textlayer.h"

extern char** environ;

namespace kob::term {

namespace {

constexpr size_t ReadChunk = 64 * 1024;
// Output taken in one round before the screen is brought up to date and the keyboard looked at.
constexpr size_t RoundBudget = 1024 * 1024;
// How long an idle round waits for output before looking again.
constexpr int IdlePollMs = 5;
// After a hang-up, how long a program may take to end before it is killed.
constexpr int HangUpGraceMs = 2000;
// After the program has ended, output is taken until none came for this long.
constexpr int ExitDrainMs = 10;
// A command shell's status for a command it could not run; the child gives it too.
constexpr int NotRunStatus = 127;

// ANSI colour bits (red 1, green 2, blue 4) to the shell's colour numbers (blue 1, green 2, red 4).
int shellColourForAnsi(int ansi) { return ((ansi & 1) ? 4 : 0) | (ansi & 2) | ((ansi & 4) ? 1 : 0); }

struct Terminal {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    bool damaged[Rows] = {};
    bool cursorVisible = true;
    std::string outgoing;  // bytes for the program (keys, answers to queries)
};

Terminal terminal;

int onDamage(VTermRect rect, void*) {
    for (int r = rect.start_row; r < rect.end_row && r < Rows; ++r)
        if (r >= 0) terminal.damaged[r] = true;
    return 1;
}

int onProperty(VTermProp prop, VTermValue* value, void*) {
    if (prop == VTERM_PROP_CURSORVISIBLE) terminal.cursorVisible = value->boolean != 0;
    return 1;
}

void onOutput(const char* bytes, size_t length, void*) { terminal.outgoing.append(bytes, length); }

const VTermScreenCallbacks screenCallbacks = {
    onDamage, nullptr, nullptr, onProperty, nullptr, nullptr, nullptr, nullptr,
};

// The shell colour of a cell's colour, or -1 for the terminal's default.
int shellColour(VTermColor colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return shellColourForAnsi(colour.indexed.idx & 7);
    vterm_screen_convert_color_to_rgb(terminal.screen, &colour);
    int ansi = (colour.rgb.red >= 128 ? 1 : 0) | (colour.rgb.green >= 128 ? 2 : 0) | (colour.rgb.blue >= 128 ? 4 : 0);
    return shellColourForAnsi(ansi);
}

// The text layer's attribute for a cell: the eight colours, and reverse video for a coloured background
// (the text layer has no background colour of its own).
uint8_t cellAttribute(const VTermScreenCell& cell) {
    int fg = shellColour(cell.fg, true);
    int bg = shellColour(cell.bg, false);
    bool reverse = cell.attrs.reverse != 0;
    int colour = fg < 0 ? 7 : fg;
    if (bg > 0 && !reverse) {
        reverse = true;
        colour = bg;
    } else if (reverse && bg >= 0) {
        colour = fg < 0 ? 7 : fg;
    }
    uint8_t attr = text::attributeForColour(colour);
    if (reverse) attr |= text::AttrReverse;
    return attr;
}

// Box-drawing characters are one column wide on a terminal but two bytes in Shift-JIS: ASCII stands in.
char boxStandIn(uint32_t c) {
    switch (c) {
    case 0x2500: case 0x2501: case 0x2504: case 0x2505: case 0x2508: case 0x2509: case 0x2550: return '-';
    case 0x2502: case 0x2503: case 0x2506: case 0x2507: case 0x250A: case 0x250B: case 0x2551: return '|';
    default: return '+';
    }
}

std::string utf8Of(uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

// One terminal row onto the text layer: each cell's character in Shift-JIS, a double-width character as its
// two bytes in two cells.
void drawRow(int row) {
    uint8_t codes[Columns];
    uint8_t attrs[Columns];
    for (int col = 0; col < Columns;) {
        VTermScreenCell cell;
        VTermPos pos{row, col};
        if (!vterm_screen_get_cell(terminal.screen, pos, &cell)) {
            codes[col] = ' ';
            attrs[col] = text::attributeForColour(7);
            ++col;
            continue;
        }
        uint8_t attr = cellAttribute(cell);
        int width = cell.width == 2 && col + 1 < Columns ? 2 : 1;
        uint32_t c = cell.chars[0];
        std::string bytes;
        if (c == 0 || c == 0xFFFFFFFFu) bytes = " ";
        else if (c < 0x80) bytes.push_back(static_cast<char>(c));
        else if (c >= 0x2500 && c <= 0x257F && width == 1) bytes.push_back(boxStandIn(c));
        else bytes = sjis::fromUtf8(utf8Of(c));
        if (static_cast<int>(bytes.size()) > width) bytes = width == 2 ? "??" : "?";
        while (static_cast<int>(bytes.size()) < width) bytes.push_back(' ');
        for (int k = 0; k < width; ++k) {
            codes[col + k] = static_cast<uint8_t>(bytes[k]);
            attrs[col + k] = attr;
        }
        col += width;
    }
    text::setWindow(1, 1, Columns, Rows);
    for (int col = 0; col < Columns;) {
        int end = col + 1;
        while (end < Columns && attrs[end] == attrs[col]) ++end;
        text::gotoXY(col + 1, row + 1);
        text::setHardwareAttribute(attrs[col]);
        text::putString(reinterpret_cast<const char*>(codes + col), end - col);
        col = end;
    }
}

// Copies the changed rows onto the text layer and puts the text cursor where the terminal's is.
void present() {
    vterm_screen_flush_damage(terminal.screen);
    for (int r = 0; r < Rows; ++r) {
        if (!terminal.damaged[r]) continue;
        terminal.damaged[r] = false;
        drawRow(r);
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(terminal.vt), &cursor);
    text::setWindow(1, 1, Columns, Rows);
    text::gotoXY(cursor.col + 1, cursor.row + 1);
    text::setCursorShape(terminal.cursorVisible ? text::CursorShape::Block : text::CursorShape::Hidden);
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// The environment of a program on the terminal: the shell's, with the terminal's name and size.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    bool hasLocale = false;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("TERM=") || entry.starts_with("COLUMNS=") || entry.starts_with("LINES=")) continue;
        if (entry.starts_with("LANG=") || entry.starts_with("LC_ALL=") || entry.starts_with("LC_CTYPE=")) hasLocale = true;
        env.emplace_back(entry);
    }
    env.push_back(std::string("TERM=") + TerminalName);
    env.push_back("COLUMNS=" + std::to_string(Columns));
    env.push_back("LINES=" + std::to_string(Rows));
    // The screen decodes UTF-8; a program left in the C locale would show no Japanese at all.
    if (!hasLocale) env.push_back("LC_CTYPE=C.UTF-8");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Takes what the program wrote, up to the round's budget. False when the terminal has hung up (every
// holder of its other end is gone).
bool readOutput(int master, bool& got) {
    static char buffer[ReadChunk];
    size_t taken = 0;
    while (taken < RoundBudget) {
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            vterm_input_write(terminal.vt, buffer, static_cast<size_t>(n));
            taken += static_cast<size_t>(n);
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        return false;  // EOF or EIO: hung up
    }
    return true;
}

void sendKeys(int master) {
    unsigned char pendingLead = 0;
    while (kbd::pending() > 0) {
        KeyWord key = kbd::takeKey();
        if (key == NoKey) break;
        terminal.outgoing += keyBytes(key, pendingLead);
    }
    if (!terminal.outgoing.empty()) {
        writeAll(master, terminal.outgoing);
        terminal.outgoing.clear();
    }
}

// In the child when the program cannot be run: the reason on its terminal as a command shell gives it
// ("nano: not found"), then the status a shell gives such a command. The child is between fork and exec,
// so only write and _exit.
[[noreturn]] void failInChild(const char* what, int error) {
    const char* reason = error == ENOENT ? "not found" : ::strerrordesc_np(error);
    for (const char* part : {what, ": ", reason ? reason : "cannot be run", "\r\n"}) {
        for (size_t left = std::strlen(part); left > 0;) {
            const ssize_t n = ::write(STDERR_FILENO, part, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            part += n;
            left -= static_cast<size_t>(n);
        }
    }
    ::_exit(NotRunStatus);
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status) == NotRunStatus ? RunNotStarted : WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return RunNotStarted;
}

// Hangs the terminal up on the program's process group, as closing a terminal window does; kills it when it
// stays. Gives the status it ended with.
int hangUp(pid_t pid) {
    // The program itself too: it may not have made its own group yet.
    ::kill(pid, SIGHUP);
    ::kill(-pid, SIGHUP);
    ::kill(-pid, SIGCONT);
    int status = 0;
    for (int waited = 0; waited < HangUpGraceMs; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        ::usleep(10 * 1000);
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

}  // namespace

void begin() {
    if (terminal.vt) end();
    terminal.vt = vterm_new(Rows, Columns);
    vterm_set_utf8(terminal.vt, 1);
    vterm_output_set_callback(terminal.vt, onOutput, nullptr);
    terminal.screen = vterm_obtain_screen(terminal.vt);
    vterm_screen_set_callbacks(terminal.screen, &screenCallbacks, nullptr);
    vterm_screen_set_damage_merge(terminal.screen, VTERM_DAMAGE_SCREEN);
    vterm_screen_enable_altscreen(terminal.screen, 1);
    vterm_screen_reset(terminal.screen, 1);
    terminal.cursorVisible = true;
    terminal.outgoing.clear();
    for (bool& d : terminal.damaged) d = true;
    present();
}

void end() {
    if (!terminal.vt) return;
    text::setCursorShape(text::CursorShape::Hidden);
    vterm_free(terminal.vt);
    terminal = Terminal{};
}

bool active() { return terminal.vt != nullptr; }

void write(std::string_view sjisText) {
    if (!terminal.vt) return;
    std::string utf8 = sjis::toUtf8(sjisText);
    vterm_input_write(terminal.vt, utf8.data(), utf8.size());
    present();
}

std::string keyBytes(int keyWord, unsigned char& pendingLead) {
    if (!terminal.vt || keyWord == NoKey) return {};
    std::string before;
    before.swap(terminal.outgoing);
    const uint8_t scan = scanOf(keyWord);
    const uint8_t c = charOf(keyWord);
    const uint8_t shift = kbd::shiftState();
    const VTermModifier mod = static_cast<VTermModifier>(((shift & ShiftShift) ? VTERM_MOD_SHIFT : 0) |
                                                         ((shift & ShiftCtrl) ? VTERM_MOD_CTRL : 0));
    VTermKey key = VTERM_KEY_NONE;
    switch (scan) {
    case ScanEsc: key = VTERM_KEY_ESCAPE; break;
    case ScanBackspace: key = VTERM_KEY_BACKSPACE; break;
    case ScanTab: key = VTERM_KEY_TAB; break;
    case ScanReturn: key = VTERM_KEY_ENTER; break;
    case ScanUp: key = VTERM_KEY_UP; break;
    case ScanDown: key = VTERM_KEY_DOWN; break;
    case ScanLeft: key = VTERM_KEY_LEFT; break;
    case ScanRight: key = VTERM_KEY_RIGHT; break;
    case ScanIns: key = VTERM_KEY_INS; break;
    case ScanDel: key = VTERM_KEY_DEL; break;
    case ScanHomeClr: key = VTERM_KEY_HOME; break;
    case ScanHelp: key = VTERM_KEY_END; break;
    case ScanRollDown: key = VTERM_KEY_PAGEUP; break;  // ROLL DOWN shows the previous page
    case ScanRollUp: key = VTERM_KEY_PAGEDOWN; break;
    default:
        if (scan >= ScanF1 && scan <= ScanF10) key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(scan - ScanF1 + 1));
        break;
    }
    std::string bytes;
    if (key != VTERM_KEY_NONE) {
        pendingLead = 0;
        // CTRL is already in the character of CTRL letters; for the named keys it is a modifier.
        vterm_keyboard_key(terminal.vt, key, key == VTERM_KEY_ESCAPE || key == VTERM_KEY_ENTER ? VTERM_MOD_NONE : mod);
        bytes.swap(terminal.outgoing);
    } else if (pendingLead) {
        char pair[2] = {static_cast<char>(pendingLead), static_cast<char>(c)};
        pendingLead = 0;
        bytes = sjis::toUtf8(std::string_view(pair, 2));
    } else if (sjis::isLead(c)) {
        pendingLead = c;
    } else if (c >= 0x80) {
        bytes = sjis::toUtf8(std::string_view(reinterpret_cast<const char*>(&c), 1));
    } else if (c != 0) {
        bytes.push_back(static_cast<char>(c));  // printable, or a CTRL letter's control character
    }
    terminal.outgoing.swap(before);
    return bytes;
}

int run(const std::vector<std::string>& argv, const std::string& directory, StopCheck stop) {
    if (argv.empty() || !terminal.vt) return RunNotStarted;
    winsize size{};
    size.ws_row = Rows;
    size.ws_col = Columns;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return RunNotStarted;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = childEnvironment();
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);
    // Between fork and exec only async-signal-safe calls: the program gets the terminal as its controlling
    // one, in a session of its own, with the signals at their defaults.
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(master);
        ::close(slave);
        return RunNotStarted;
    }
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        if (slave > 2) ::close(slave);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGCHLD, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU})
            ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) failInChild(directory.c_str(), errno);
        ::execvpe(argp[0], argp.data(), envp.data());
        failInChild(argp[0], errno);
    }
    // The shell keeps its own hold on the terminal's other end: so the terminal never hangs up while the
    // program runs, and what the program wrote just before it ended can still be read afterwards.

    int status = 0;
    bool exited = false, stopped = false, open = true;
    while (true) {
        bool got = false;
        if (open) open = readOutput(master, got);
        if (got) present();
        sendKeys(master);
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
        // The program has ended: what it wrote before it went is still to be shown, then the run is over
        // (a background process of its own keeping the terminal open does not hold the shell).
        if (exited) {
            // The last output may still be on its way through the terminal's buffers.
            for (bool more = true; open && more;) {
                pollfd p{master, POLLIN, 0};
                more = ::poll(&p, 1, ExitDrainMs) > 0;
                if (more) open = readOutput(master, more);
            }
            present();
            break;
        }
        if (stop && stop()) {
            stopped = true;
            status = hangUp(pid);
            break;
        }
        if (got) {
            host::poll();
        } else if (host::current()) {
            host::wakeAt(clock::milliseconds() + IdlePollMs);
            host::realTimeIdle(true);
            host::idle();
            host::realTimeIdle(false);
        } else {
            pollfd p{master, POLLIN, 0};
            ::poll(&p, open ? 1 : 0, IdlePollMs);
        }
    }
    ::close(master);
    ::close(slave);
    present();
    if (stopped) return RunStopped;
    return exitCodeOf(status);
}

}  // namespace kob::term
