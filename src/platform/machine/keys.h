// PC-9801 key words: scan code in the high byte, character in the low byte; -1 means no key.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kob {

using KeyWord = int;  // 16-bit value in an int; NoKey = -1
constexpr KeyWord NoKey = -1;

enum Scan : uint8_t {
    ScanEsc = 0x00,
    Scan1 = 0x01, Scan2, Scan3, Scan4, Scan5, Scan6, Scan7, Scan8, Scan9, Scan0 = 0x0A,
    ScanMinus = 0x0B, ScanCaret = 0x0C, ScanYen = 0x0D,
    ScanBackspace = 0x0E,
    ScanTab = 0x0F,
    ScanQ = 0x10, ScanW, ScanE, ScanR, ScanT, ScanY, ScanU, ScanI, ScanO, ScanP = 0x19,
    ScanAt = 0x1A, ScanLeftBracket = 0x1B,
    ScanReturn = 0x1C,
    ScanA = 0x1D, ScanS, ScanD, ScanF, ScanG, ScanH, ScanJ, ScanK, ScanL = 0x25,
    ScanSemicolon = 0x26, ScanColon = 0x27, ScanRightBracket = 0x28,
    ScanZ = 0x29, ScanX, ScanC, ScanV, ScanB, ScanN, ScanM = 0x2F,
    ScanComma = 0x30, ScanPeriod = 0x31, ScanSlash = 0x32, ScanUnderscore = 0x33,
    ScanSpace = 0x34,
    ScanXfer = 0x35,
    ScanRollUp = 0x36,
    ScanRollDown = 0x37,
    ScanIns = 0x38,
    ScanDel = 0x39,
    ScanUp = 0x3A,
    ScanLeft = 0x3B,
    ScanRight = 0x3C,
    ScanDown = 0x3D,
    ScanHomeClr = 0x3E,
    ScanHelp = 0x3F,
    ScanPadMinus = 0x40, ScanPadSlash = 0x41, ScanPad7 = 0x42, ScanPad8, ScanPad9, ScanPadStar = 0x45,
    ScanPad4 = 0x46, ScanPad5, ScanPad6, ScanPadPlus = 0x49, ScanPad1 = 0x4A, ScanPad2, ScanPad3,
    ScanPadEqual = 0x4D, ScanPad0 = 0x4E, ScanPadComma = 0x4F, ScanPadPeriod = 0x50,
    ScanNfer = 0x51,
    ScanVf1 = 0x52, ScanVf2, ScanVf3, ScanVf4, ScanVf5 = 0x56,
    ScanStop = 0x60,
    ScanCopy = 0x61,
    ScanF1 = 0x62, ScanF2, ScanF3, ScanF4, ScanF5, ScanF6, ScanF7, ScanF8, ScanF9, ScanF10 = 0x6B,
    // The modifier keys themselves; they change the shift state and give no key word.
    ScanShiftKey = 0x70, ScanCapsKey = 0x71, ScanKanaKey = 0x72, ScanGrphKey = 0x73, ScanCtrlKey = 0x74,
};

enum ShiftBits : uint8_t {
    ShiftShift = 0x01,
    ShiftCaps = 0x02,
    ShiftKana = 0x04,
    ShiftGrph = 0x08,
    ShiftCtrl = 0x10,
};

constexpr KeyWord makeKey(uint8_t scan, uint8_t character) { return (scan << 8) | character; }
constexpr uint8_t scanOf(KeyWord key) { return static_cast<uint8_t>((key >> 8) & 0xFF); }
constexpr uint8_t charOf(KeyWord key) { return static_cast<uint8_t>(key & 0xFF); }

// The key word the PC-9801 keyboard gives for a scan code under a shift state (SHIFT, CTRL):
// letters, digits and punctuation as on the JIS layout, CTRL letters as control characters,
// ESC 0x1B, BS 0x08, TAB 0x09, RETURN 0x0D, SPACE 0x20, other keys with character 0.
KeyWord keyWordFor(uint8_t scan, uint8_t shift);

// Key names of the headless scripts to scan codes, case-insensitive: a letter, a digit or another printable
// character of the main keys, ESC BS TAB RETURN SPACE ROLLUP ROLLDOWN INS DEL UP LEFT RIGHT DOWN HOME HELP
// XFER NFER STOP COPY F1..F10.
std::optional<uint8_t> scanForName(std::string_view name);

// A printable character typed on the PC-9801 keyboard: its scan code and the shift it needs.
struct TypedKey {
    uint8_t scan;
    uint8_t shift;
};
// Printable ASCII, plus ESC, BS, TAB and CR/LF (RETURN); 0x5C is the yen key. Others: nullopt.
std::optional<TypedKey> keyForCharacter(uint8_t character);

// Text the keyboard has no key for (a script's typed text, an input method's) goes in as Shift-JIS bytes,
// one key word per byte, with this scan code: PC-9801 make codes stay below 0x80, so no command is bound
// to it and ESC (scan 0) is never faked.
constexpr uint8_t ScanTypedByte = 0x80;

// The key words that type a UTF-8 text on the PC-9801 keyboard, with the shift state each needs:
// characters on the JIS keys as those keys give them, everything else as Shift-JIS bytes with ScanTypedByte
// (a double-byte character's trail byte stays a byte of its pair even where it looks like ASCII).
struct TypedWord {
    KeyWord key;
    uint8_t shift;
};
std::vector<TypedWord> keyWordsForText(std::string_view utf8);

// Host keys of the SDL front end (src/platform/frontend/sdl_keymap.h):
//
//   host key                  PC-9801 key
//   Escape                    ESC
//   Backspace                 BS
//   Tab                       TAB
//   Return, keypad Enter      RETURN
//   Space                     SPACE
//   Page Up                   ROLL DOWN (shows the previous page)
//   Page Down                 ROLL UP (shows the next page)
//   Home                      HOME/CLR
//   End                       HELP
//   Insert, Delete            INS, DEL
//   arrow keys                the cursor keys
//   F1..F10                   F1..F10
//   F11..F15                  VF1..VF5
//   keypad digits, + - * / .  the keypad keys
//   letters, digits, symbols  the main key carrying the character they give on the host layout
//   Shift, Ctrl, Caps Lock    SHIFT, CTRL, CAPS
//   Henkan, Muhenkan          XFER, NFER (the keys beside the space bar of a Japanese keyboard)
//   Pause, Print Screen       STOP, COPY (and the Stop and Copy keys of keyboards that have them)
//   Alt+Return                no key: the window goes full screen and back

}  // namespace kob
