// The SDL2 front end: host events to the machine's keyboard and pointer, frame pacing and the idle wait.
#include "platform/frontend/sdl_frontend.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/machine/clock.h"
#include "platform/machine/compose.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/mouse.h"
#include "platform/frontend/sdl_environment.h"
#include "platform/frontend/sdl_gpu.h"
#include "platform/frontend/sdl_keymap.h"
#include "platform/frontend/sdl_presenter.h"

namespace kob {

namespace sdl {

namespace {

constexpr int DefaultRefreshHz = 60;
// An idle wait wakes at least this often even without a deadline, so a missed wake costs a second, not a hang.
constexpr int LongestIdleWaitMs = 1000;
// A press lasts at least this long as the program sees it (synthetic clicks come with no gap at all).
constexpr int ShortestPressMs = 30;
// A button change keeps the input behind it waiting until the program has read the pointer, at most this
// long (for a program that is reading only keys).
constexpr int LongestUnreadHoldMs = 250;
// A poll between two idle waits checks the display connection at most this often: a pass of the main loop
// polls several times within a fraction of a millisecond, and input waiting meanwhile wakes the next wait.
constexpr uint64_t ConnectionCheckMs = 1;
// SDL's pump also does periodic work of its own (it keeps the screen saver off every 30 s), so the display
// is looked at this often even when nothing came.
constexpr uint64_t LongestWithoutLookMs = 10000;

void (*quitHandler)() = nullptr;

uint64_t wallMicroseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

uint64_t steadyMicroseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint8_t shiftBitsFor(Uint16 mod) {
    uint8_t shift = 0;
    if (mod & KMOD_SHIFT) shift |= ShiftShift;
    if (mod & KMOD_CTRL) shift |= ShiftCtrl;
    if (mod & KMOD_CAPS) shift |= ShiftCaps;
    return shift;
}

bool isPrintable(uint8_t c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

void setQuitHandler(void (*handler)()) { quitHandler = handler; }

void PointerSpeed::motion(const Placement& placement, int areaX, int areaY, int& mickeysX, int& mickeysY) {
    mickeysX = mickeysY = 0;
    if (known_) {
        restX_ += static_cast<long long>(areaX - lastX_) * screen::Width;
        restY_ += static_cast<long long>(areaY - lastY_) * screen::Height;
        const long long w = std::max(placement.width, 1), h = std::max(placement.height, 1);
        mickeysX = static_cast<int>(restX_ / w);
        mickeysY = static_cast<int>(restY_ / h);
        restX_ -= mickeysX * w;
        restY_ -= mickeysY * h;
    } else {
        restX_ = restY_ = 0;
    }
    known_ = true;
    lastX_ = areaX;
    lastY_ = areaY;
}

namespace {

constexpr int DefaultMickeyRatio = 4;

bool defaultSpeed() {
    int x = DefaultMickeyRatio, y = DefaultMickeyRatio;
    mouse::mickeyRatio(x, y);
    return x == DefaultMickeyRatio && y == DefaultMickeyRatio;
}

// How a look at the display finds out whether the server has sent something: by polling the connection at
// once, at most every ConnectionCheckMs, or not at all (only what is known without asking counts).
enum class ConnectionCheck { Now, Paced, Skipped };

bool isFullScreenKey(const SDL_Keysym& keysym) {
    const bool alt = (keysym.mod & KMOD_ALT) != 0;
    const bool others = (keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    return (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && alt && !others;
}

class Window : public host::FrontEnd {
public:
    Window(Presenter* presenter, const Options& options) : p_(presenter), options_(options) {
        SDL_DisplayMode mode;
        int hz = DefaultRefreshHz;
        if (SDL_GetWindowDisplayMode(windowOf(p_), &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
        frameMicroseconds_ = 1000000 / static_cast<uint64_t>(hz);
        connection_ = displayConnection(windowOf(p_));
    }

    void poll() override {
        look(ConnectionCheck::Paced);
        presentIfDue();
    }

    void idle() override {
        // Input goes back to the program first: the frame worth presenting is the one that shows it. With no
        // frame waiting the sleep below is the look: it ends at once when the server has sent something.
        if (look(framePending() ? ConnectionCheck::Now : ConnectionCheck::Skipped)) return;
        presentIfDue();
        // Input waits for the program to read the pointer, which it normally does next: the first wait
        // gives it that chance. A program that waits again without reading (it reads only keys) is slept
        // with the rest, until the hold ends, an event comes or its next timer.
        if (readPending()) {
            if (!yieldedForRead_) {
                yieldedForRead_ = true;
                return;
            }
        } else {
            yieldedForRead_ = false;
        }
        uint64_t now = clock::milliseconds();
        uint64_t deadline = std::min<uint64_t>(host::nextWake(), now + LongestIdleWaitMs);
        if (framePending()) deadline = std::min(deadline, now + frameWaitMs());
        if (held_) deadline = std::min(deadline, heldDue_);
        // SDL counts its timeout in whole milliseconds from a truncated tick and may end it up to one early:
        // the rest is waited out, or the wake finds its timer short and wakes again a hundredth later.
        while (deadline > now && !wait(deadline - now)) now = clock::milliseconds();
        look(ConnectionCheck::Paced);
        presentIfDue();
    }

    void delay(int milliseconds) override {
        uint64_t deadline = clock::milliseconds() + static_cast<uint64_t>(std::max(milliseconds, 0));
        for (;;) {
            look(ConnectionCheck::Now);
            presentIfDue();
            uint64_t now = clock::milliseconds();
            if (now >= deadline) return;
            uint64_t left = deadline - now;
            if (framePending()) left = std::min<uint64_t>(left, frameWaitMs());
            wait(std::max<uint64_t>(left, 1));
        }
    }

private:
    static int buttonOf(const SDL_Event& event) {
        if (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP) return mouse::ButtonNone;
        return event.button.button == SDL_BUTTON_LEFT    ? mouse::ButtonLeft
               : event.button.button == SDL_BUTTON_RIGHT ? mouse::ButtonRight
                                                         : mouse::ButtonNone;
    }
    static int slotOf(int button) { return button == mouse::ButtonLeft ? 0 : 1; }

    // One event, unless it is a press or release that must wait (and everything behind it stays in SDL's
    // queue): behind a move the program has not read yet, so that it sees the button as it was there (on a
    // busy machine a drag's moves and its release sit in the queue together), until it has read the pointer;
    // or a release too soon after its press: the program reads the buttons once a pass, so a synthetic click
    // whose press and release come together would never be seen down, until the press has lasted
    // ShortestPressMs.
    bool take(const SDL_Event& event, bool mayWaitForRead = true) {
        int button = buttonOf(event);
        if (button != mouse::ButtonNone && mayWaitForRead && mouse::hostPointerUnread()) {
            hold(event, clock::milliseconds() + LongestUnreadHoldMs, true);
            return false;
        }
        if (button != mouse::ButtonNone && event.type == SDL_MOUSEBUTTONUP) {
            uint64_t due = pressedAt_[slotOf(button)] + ShortestPressMs;
            if (clock::milliseconds() < due) {
                hold(event, due, false);
                return false;
            }
        }
        ++taken_;
        talked_ = true;  // handling it may have asked the server something (moving the host cursor, a new surface)
        bool input = handle(event);
        if (button != mouse::ButtonNone && event.type == SDL_MOUSEBUTTONDOWN)
            pressedAt_[slotOf(button)] = clock::milliseconds();
        return input;
    }

    void hold(const SDL_Event& event, uint64_t due, bool untilRead) {
        held_ = event;
        heldDue_ = due;
        heldUntilRead_ = untilRead;
    }
    bool heldReady() const {
        return clock::milliseconds() >= heldDue_ || (heldUntilRead_ && !mouse::hostPointerUnread());
    }

    // A press or release stays the newest input until the program has read the pointer: on a busy machine
    // the press and the drag behind it sit in the queue together, and taking both at once would show the
    // program a press where the pointer went afterwards.
    bool holdingForRead() const {
        return mouse::hostButtonChangeUnread() && clock::milliseconds() < readHoldDue();
    }
    uint64_t readHoldDue() const { return buttonChangedAt_ + LongestUnreadHoldMs; }
    bool readPending() const { return holdingForRead() || (held_ && heldUntilRead_ && !heldReady()); }

    // Whether the display may have something not taken yet: a held event, or events the last pump left in
    // SDL's queue; what the X library read while the program talked to the server (it does not show on the
    // connection), or requests not yet sent; the last look is long ago; or the connection has data, as
    // `check` says to find out.
    bool mayHaveNews(ConnectionCheck check) {
        if (connection_ < 0 || talked_ || held_ || !drained_) return true;
        const uint64_t now = clock::milliseconds();
        if (now - lastLook_ >= LongestWithoutLookMs) return true;
        if (check == ConnectionCheck::Skipped) return false;
        if (check == ConnectionCheck::Paced && now - lastCheck_ < ConnectionCheckMs) return false;
        lastCheck_ = now;
        pollfd connection{connection_, POLLIN, 0};
        return ::poll(&connection, 1, 0) != 0;
    }

    // A look at the display costs two reads of the connection and the X library's locks: a wake that
    // changes nothing makes none. True when input for the program was taken.
    bool look(ConnectionCheck check) { return mayHaveNews(check) && pump(); }

    // Takes the waiting events; true when one of them was input for the program.
    bool pump() {
        bool input = false;
        talked_ = false;
        lastLook_ = lastCheck_ = clock::milliseconds();
        // One look at the display a pump; SDL_PollEvent would ask it again for every event taken.
        SDL_PumpEvents();
        for (;;) {
            if (holdingForRead()) break;
            SDL_Event event;
            if (held_) {
                if (!heldReady()) break;
                event = *held_;
                held_.reset();
                input |= take(event, false);  // it may still have to wait out ShortestPressMs
                continue;
            }
            if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
                drained_ = true;
                return input;
            }
            input |= take(event);
        }
        drained_ = false;
        return input;
    }

    // Sleeps until an event comes or `milliseconds` pass; true when an event came (or a hold ended). With a
    // release held back, or a button change not yet read, nothing behind it may be taken yet, so it sleeps at
    // most until the hold ends.
    bool wait(uint64_t milliseconds) {
        if (held_ || holdingForRead()) {
            uint64_t now = clock::milliseconds();
            uint64_t until = now + milliseconds;
            if (held_) until = std::min(until, heldDue_);
            if (holdingForRead()) until = std::min(until, readHoldDue());
            if (until > now) SDL_Delay(static_cast<Uint32>(until - now));
            return true;
        }
        if (connection_ < 0) {
            SDL_Event event;  // never NULL: SDL 2.26 drops the event it wakes for then
            if (!SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds))) return false;
            take(event);
            return true;
        }
        // What SDL and the X library hold already would not wake the sleep on the connection: take it first
        // (that also sends the requests still buffered).
        if (talked_ || !drained_) {
            const uint64_t before = taken_;
            pump();
            if (taken_ != before || held_ || !drained_) return true;
        }
        // One sleep until the server sends something or the time is up; the kernel never ends it early.
        pollfd connection{connection_, POLLIN, 0};
        const int ready = ::poll(&connection, 1, static_cast<int>(std::min<uint64_t>(milliseconds, INT_MAX)));
        lastCheck_ = clock::milliseconds();
        if (ready == 0) return false;
        if (ready < 0) {
            if (errno != EINTR) connection_ = -1;  // SDL's own wait from now on
            return true;                          // a signal: the program acts on it
        }
        pump();
        return true;
    }

    bool handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                if (quitHandler) {
                    quitHandler();
                } else {
                    std::fflush(nullptr);
                    std::exit(0);
                }
                return true;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    redraw_ = true;
                if (event.window.event == SDL_WINDOWEVENT_ENTER) speed_.reset();  // no jump from where it left
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) return letGo();
                return false;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                noteInput();
                kbd::hostSetShift(shiftBitsFor(event.key.keysym.mod));
                if (event.type == SDL_KEYDOWN && isFullScreenKey(event.key.keysym)) {
                    if (!event.key.repeat) toggleFullScreen(p_);
                    return false;  // nothing for the program
                }
                if (event.type == SDL_KEYDOWN) keyDown(event.key.keysym);
                return true;
            case SDL_TEXTINPUT:
                noteInput();
                text(event.text.text);
                return true;
            case SDL_MOUSEMOTION:
                noteInput();
                if (defaultSpeed()) {
                    speed_.reset();
                    moveTo(event.motion.x, event.motion.y);
                } else {
                    moveAtSpeed(event.motion.x, event.motion.y);
                }
                return true;
            case SDL_MOUSEWHEEL:
                return wheel(event.wheel);
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int button = buttonOf(event);
                if (button == mouse::ButtonNone) return false;
                noteInput();
                // At another speed the pointer stays where the motions took it.
                if (defaultSpeed()) moveTo(event.button.x, event.button.y);
                down_[slotOf(button)] = event.type == SDL_MOUSEBUTTONDOWN;
                mouse::hostButton(button, down_[slotOf(button)]);
                buttonChangedAt_ = clock::milliseconds();
                return true;
            }
            default:
                return false;
        }
    }

    // Printable characters come as text, so that the host's layout decides what was typed and the JIS
    // key for it is found by character; everything else (and CTRL combinations) comes by key.
    void keyDown(const SDL_Keysym& keysym) {
        suppressText_ = false;
        bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
        bool alt = (keysym.mod & (KMOD_ALT | KMOD_GUI)) != 0;
        if (keysym.sym >= 0x20 && keysym.sym < 0x7F && !ctrl && !alt) return;
        std::optional<uint8_t> scan = scanForHostKey(keysym.sym);
        // SHIFT, CAPS, KANA, GRPH and CTRL only change the shift state; they put nothing in the buffer.
        if (!scan || (*scan >= ScanShiftKey && *scan <= ScanCtrlKey)) return;
        KeyWord key = keyWordFor(*scan, shiftBitsFor(keysym.mod));
        kbd::hostPush(key);
        // The keypad sends its digit as text too; this key has said it already.
        if (isPrintable(charOf(key))) suppressText_ = true;
    }

    void text(const char* utf8) {
        if (suppressText_) {
            suppressText_ = false;
            return;
        }
        // Characters no JIS key gives (an input method's text) go in as Shift-JIS bytes, as the headless
        // machine types them.
        // The shift state is the one the JIS key needs (":" is unshifted there, SHIFT+";" on a US keyboard);
        // the next host key event sets it back to the host's.
        uint8_t ctrl = static_cast<uint8_t>(shiftBitsFor(SDL_GetModState()) & ~ShiftShift);
        for (const TypedWord& typed : keyWordsForText(utf8)) {
            kbd::hostSetShift(static_cast<uint8_t>(ctrl | typed.shift));
            kbd::hostPush(typed.key);
        }
    }

    // Whole notches for the mouse driver; a touchpad's fractions add up until they make one.
    bool wheel(const SDL_MouseWheelEvent& event) {
        const float flip = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        wheelRestX_ += flip * event.preciseX;
        wheelRestY_ += flip * event.preciseY;
        const int x = static_cast<int>(wheelRestX_), y = static_cast<int>(wheelRestY_);
        wheelRestX_ -= static_cast<float>(x);
        wheelRestY_ -= static_cast<float>(y);
        if (x == 0 && y == 0) return false;
        noteInput();
        // The notches count where the cursor is, as a press does.
        if (defaultSpeed()) moveTo(event.mouseX, event.mouseY);
        mouse::hostWheel(x, y);
        return true;
    }

    void moveTo(int windowX, int windowY) {
        int ax = 0, ay = 0;
        const Placement place = toArea(windowX, windowY, ax, ay);
        int sx = 0, sy = 0;
        areaToScreen(place, ax, ay, sx, sy);
        mouse::hostMoveTo(sx, sy);
    }

    // A window point in drawable-area pixels, and where the screen lies in that area.
    Placement toArea(int windowX, int windowY, int& areaX, int& areaY) {
        int ww = 1, wh = 1, ow = 1, oh = 1;
        SDL_GetWindowSize(windowOf(p_), &ww, &wh);
        drawableSize(p_, ow, oh);
        areaX = ww > 0 ? static_cast<int>(static_cast<long long>(windowX) * ow / ww) : windowX;
        areaY = wh > 0 ? static_cast<int>(static_cast<long long>(windowY) * oh / wh) : windowY;
        return placeScreen(ow, oh, aspectOf(p_));
    }

    // The host cursor's motion as mickeys for the driver, then the host cursor onto the pointer, so the
    // two stay together and the cursor leaves the window where the pointer leaves the screen.
    void moveAtSpeed(int windowX, int windowY) {
        if (warped_ && windowX == warpX_ && windowY == warpY_) {
            warped_ = false;  // the echo of moving the host cursor
            return;
        }
        int ax = 0, ay = 0, mx = 0, my = 0;
        const Placement place = toArea(windowX, windowY, ax, ay);
        const bool first = !speed_.known();
        speed_.motion(place, ax, ay, mx, my);
        if (first) {
            // Coming into the window: the pointer goes where the cursor came in.
            moveTo(windowX, windowY);
            return;
        }
        mouse::hostMoveBy(mx, my);
        const mouse::State at = mouse::hostState();
        int tx = 0, ty = 0;
        screenToArea(place, at.x, at.y, tx, ty);
        int ww = 1, wh = 1, ow = 1, oh = 1;
        SDL_GetWindowSize(windowOf(p_), &ww, &wh);
        drawableSize(p_, ow, oh);
        warpX_ = ow > 0 ? static_cast<int>(static_cast<long long>(tx) * ww / ow) : tx;
        warpY_ = oh > 0 ? static_cast<int>(static_cast<long long>(ty) * wh / oh) : ty;
        if (warpX_ == windowX && warpY_ == windowY) return;
        warped_ = true;
        SDL_WarpMouseInWindow(windowOf(p_), warpX_, warpY_);
        int wax = 0, way = 0;
        toArea(warpX_, warpY_, wax, way);
        speed_.reset();
        speed_.motion(place, wax, way, mx, my);  // motion counts from where the cursor now is
    }

    // Another window took the focus: its releases will not come here, so nothing may stay held down.
    bool letGo() {
        kbd::hostSetShift(0);
        bool any = false;
        for (int button : {static_cast<int>(mouse::ButtonLeft), static_cast<int>(mouse::ButtonRight)}) {
            if (!down_[slotOf(button)]) continue;
            down_[slotOf(button)] = false;
            mouse::hostButton(button, false);
            buttonChangedAt_ = clock::milliseconds();
            any = true;
        }
        held_.reset();
        return any;
    }

    void noteInput() {
        if (options_.tracePresent && firstInput_ == 0) firstInput_ = wallMicroseconds();
    }

    bool changed() const { return redraw_ || screen::generation() != presented_; }
    bool framePending() const { return changed(); }
    uint64_t frameWaitMs() const {
        uint64_t due = lastPresent_ + frameMicroseconds_;
        uint64_t now = steadyMicroseconds();
        return due > now ? (due - now + 999) / 1000 : 0;
    }

    void presentIfDue() {
        if (!changed()) return;
        uint64_t now = steadyMicroseconds();
        if (lastPresent_ != 0 && now < lastPresent_ + frameMicroseconds_) return;
        presented_ = screen::generation();
        const bool whole = redraw_;
        redraw_ = false;
        if (!presentFrame(p_, whole)) return;
        // A flush that read nothing has looked at the connection as a check would.
        if (presentLeftEvents(p_))
            talked_ = true;
        else
            lastCheck_ = clock::milliseconds();
        lastPresent_ = steadyMicroseconds();
        if (options_.tracePresent) {
            std::fprintf(stderr, "present %llu input %llu\n", static_cast<unsigned long long>(wallMicroseconds()),
                         static_cast<unsigned long long>(firstInput_));
            std::fflush(stderr);
            firstInput_ = 0;
        }
    }

    Presenter* p_;
    Options options_;
    uint64_t frameMicroseconds_ = 1000000 / DefaultRefreshHz;
    uint64_t lastPresent_ = 0;
    uint64_t presented_ = 0;
    uint64_t firstInput_ = 0;
    bool redraw_ = true;
    bool yieldedForRead_ = false;  // idle returned once at once for an unread button change
    bool suppressText_ = false;
    uint64_t pressedAt_[2] = {0, 0};  // clock milliseconds of the last press, left and right
    bool down_[2] = {false, false};   // the buttons as the program was told, left and right
    PointerSpeed speed_;
    float wheelRestX_ = 0, wheelRestY_ = 0;  // wheel motion short of a notch
    bool warped_ = false;  // the next motion to (warpX_, warpY_) is the echo of moving the host cursor
    int warpX_ = 0, warpY_ = 0;
    std::optional<SDL_Event> held_;
    uint64_t heldDue_ = 0;
    bool heldUntilRead_ = false;    // held_ waits for the program to read the pointer, at most until heldDue_
    uint64_t buttonChangedAt_ = 0;  // clock milliseconds of the last button change taken
    int connection_ = -1;           // the X connection the idle wait sleeps on; -1: SDL's own wait
    bool talked_ = true;            // the server was talked to since the last look
    uint64_t lastLook_ = 0;         // clock milliseconds of the last look at the display
    uint64_t lastCheck_ = 0;        // and of the last check of the connection
    uint64_t taken_ = 0;            // events taken so far
    bool drained_ = false;          // the last pump left SDL's queue empty (SDL fills it only in a pump or
                                    // in a call that talks to the server)
};

}  // namespace

}  // namespace sdl

int runSdl(ProgramMain program, int argc, char** argv) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool chosen = driver && *driver;
    std::string drivers;
    if (!chosen) {
        // Only the systems that say they are there: SDL would otherwise end on its invisible offscreen
        // driver when the display is wrong, and the Wayland probe prints its own complaint.
        if (display && *display) drivers.append("x11");
        if (wayland && *wayland) drivers.append(drivers.empty() ? "wayland" : ",wayland");
        if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (!chosen && drivers.empty()) {
        std::fprintf(stderr, "kob: no display found; run it in a desktop session, or under Xvfb (xvfb-run -a kob)\n");
        return sdl::NoDisplayExitCode;
    }
    // The program handles SIGINT and SIGTERM itself (platform/machine/endsignals.h); SDL's own handlers would
    // turn them into a quit event that only the main loop sees.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl::StartEnvironment startEnvironment;
    const int initialised = SDL_Init(SDL_INIT_VIDEO);
    startEnvironment.restore();
    if (initialised != 0) {
        std::fprintf(stderr, "kob: no display found (%s); run it in a desktop session, or under Xvfb (xvfb-run -a kob)\n",
                     SDL_GetError());
        return sdl::NoDisplayExitCode;
    }
    sdl::Options options = sdl::optionsFromEnvironment();
    std::string error;
    sdl::Presenter* presenter = sdl::openPresenter(options, error);
    if (!presenter) {
        std::fprintf(stderr, "kob: cannot open the window (%s); run it in a desktop session, or under Xvfb (xvfb-run -a kob)\n",
                     error.c_str());
        SDL_Quit();
        return sdl::NoDisplayExitCode;
    }
    if (options.tracePresent) std::fprintf(stderr, "renderer %s\n", sdl::rendererName(presenter));
    // The program draws its own pointer.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    mouse::hostSetPresent(true);
    // Lives as long as the process: the program ends it from inside a task.
    static sdl::Window* window = nullptr;
    window = new sdl::Window(presenter, options);
    host::install(window);
    int code = program(argc, argv);
    host::install(nullptr);
    delete window;
    window = nullptr;
    sdl::closePresenter(presenter);
    SDL_Quit();
    return code;
}

}  // namespace kob
