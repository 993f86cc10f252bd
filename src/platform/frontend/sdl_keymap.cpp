// SDL keycodes to PC-9801 scan codes: named keys by table, character keys through the JIS layout.
#include "platform/frontend/sdl_keymap.h"

#include <SDL.h>

#include "platform/machine/keys.h"

namespace kob {

namespace {

// SDL has no names for these; their keycodes are made from the scan codes of a Japanese keyboard.
constexpr SDL_Keycode HenkanKey = SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_INTERNATIONAL4);
constexpr SDL_Keycode MuhenkanKey = SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_INTERNATIONAL5);

struct HostKey {
    SDL_Keycode host;
    uint8_t scan;
};

constexpr HostKey NamedKeys[] = {
    {SDLK_ESCAPE, ScanEsc},       {SDLK_BACKSPACE, ScanBackspace}, {SDLK_TAB, ScanTab},
    {SDLK_RETURN, ScanReturn},    {SDLK_KP_ENTER, ScanReturn},     {SDLK_SPACE, ScanSpace},
    {SDLK_PAGEUP, ScanRollDown},  {SDLK_PAGEDOWN, ScanRollUp},     {SDLK_HOME, ScanHomeClr},
    {SDLK_END, ScanHelp},         {SDLK_INSERT, ScanIns},          {SDLK_DELETE, ScanDel},
    {SDLK_UP, ScanUp},            {SDLK_LEFT, ScanLeft},           {SDLK_RIGHT, ScanRight},
    {SDLK_DOWN, ScanDown},        {SDLK_F1, ScanF1},               {SDLK_F2, ScanF2},
    {SDLK_F3, ScanF3},            {SDLK_F4, ScanF4},               {SDLK_F5, ScanF5},
    {SDLK_F6, ScanF6},            {SDLK_F7, ScanF7},               {SDLK_F8, ScanF8},
    {SDLK_F9, ScanF9},            {SDLK_F10, ScanF10},             {SDLK_F11, ScanVf1},
    {SDLK_F12, ScanVf2},          {SDLK_F13, ScanVf3},             {SDLK_F14, ScanVf4},
    {SDLK_F15, ScanVf5},          {SDLK_KP_0, ScanPad0},           {SDLK_KP_1, ScanPad1},
    {SDLK_KP_2, ScanPad2},        {SDLK_KP_3, ScanPad3},           {SDLK_KP_4, ScanPad4},
    {SDLK_KP_5, ScanPad5},        {SDLK_KP_6, ScanPad6},           {SDLK_KP_7, ScanPad7},
    {SDLK_KP_8, ScanPad8},        {SDLK_KP_9, ScanPad9},           {SDLK_KP_PLUS, ScanPadPlus},
    {SDLK_KP_MINUS, ScanPadMinus}, {SDLK_KP_MULTIPLY, ScanPadStar}, {SDLK_KP_DIVIDE, ScanPadSlash},
    {SDLK_KP_PERIOD, ScanPadPeriod}, {SDLK_KP_EQUALS, ScanPadEqual}, {SDLK_KP_COMMA, ScanPadComma},
    {SDLK_LSHIFT, ScanShiftKey},  {SDLK_RSHIFT, ScanShiftKey},     {SDLK_LCTRL, ScanCtrlKey},
    {SDLK_RCTRL, ScanCtrlKey},    {SDLK_CAPSLOCK, ScanCapsKey},
    // The keys beside the space bar of a Japanese keyboard stand where XFER and NFER do on the PC-98's;
    // STOP and COPY, at the top right there, go to Pause and Print Screen (and the Stop and Copy keys of
    // keyboards that have them).
    {HenkanKey, ScanXfer},        {MuhenkanKey, ScanNfer},         {SDLK_PAUSE, ScanStop},
    {SDLK_STOP, ScanStop},        {SDLK_PRINTSCREEN, ScanCopy},    {SDLK_COPY, ScanCopy},
};

}  // namespace

std::optional<uint8_t> scanForHostKey(int sdlKeycode) {
    for (const HostKey& k : NamedKeys)
        if (k.host == sdlKeycode) return k.scan;
    // Character keys report the character they give unshifted on the host layout.
    if (sdlKeycode > ' ' && sdlKeycode <= '~') {
        if (auto typed = keyForCharacter(static_cast<uint8_t>(sdlKeycode))) return typed->scan;
    }
    return std::nullopt;
}

}  // namespace kob
