// The PC-9801 JIS keyboard: characters of the scan codes under SHIFT and CTRL, and the reverse for typing
// (a character, or a whole text).
#include "platform/machine/keys.h"

#include <array>
#include <cctype>
#include <string>

#include "base/sjis.h"

namespace kob {

namespace {

constexpr uint8_t CharEsc = 0x1B;
constexpr uint8_t CharBackspace = 0x08;
constexpr uint8_t CharTab = 0x09;
constexpr uint8_t CharReturn = 0x0D;
constexpr uint8_t CharLineFeed = 0x0A;
constexpr uint8_t CharYen = 0x5C;  // the yen sign in the PC-98 character set, a backslash in ASCII

struct KeyChars {
    uint8_t plain;
    uint8_t shifted;
};

// Scan codes 0x00..0x34, the main keys.
constexpr KeyChars MainKeys[] = {
    {CharEsc, CharEsc},                                                                      // 0x00 ESC
    {'1', '!'}, {'2', '"'}, {'3', '#'}, {'4', '$'}, {'5', '%'},                               // 0x01
    {'6', '&'}, {'7', '\''}, {'8', '('}, {'9', ')'}, {'0', '0'},                              // 0x06
    {'-', '='}, {'^', '`'}, {CharYen, '|'},                                                   // 0x0B
    {CharBackspace, CharBackspace}, {CharTab, CharTab},                                       // 0x0E
    {'q', 'Q'}, {'w', 'W'}, {'e', 'E'}, {'r', 'R'}, {'t', 'T'},                               // 0x10
    {'y', 'Y'}, {'u', 'U'}, {'i', 'I'}, {'o', 'O'}, {'p', 'P'},                               // 0x15
    {'@', '~'}, {'[', '{'}, {CharReturn, CharReturn},                                         // 0x1A
    {'a', 'A'}, {'s', 'S'}, {'d', 'D'}, {'f', 'F'}, {'g', 'G'},                               // 0x1D
    {'h', 'H'}, {'j', 'J'}, {'k', 'K'}, {'l', 'L'},                                           // 0x22
    {';', '+'}, {':', '*'}, {']', '}'},                                                       // 0x26
    {'z', 'Z'}, {'x', 'X'}, {'c', 'C'}, {'v', 'V'}, {'b', 'B'}, {'n', 'N'}, {'m', 'M'},       // 0x29
    {',', '<'}, {'.', '>'}, {'/', '?'}, {'_', '_'},                                           // 0x30
    {' ', ' '},                                                                               // 0x34 SPACE
};
static_assert(std::size(MainKeys) == ScanSpace + 1);

// Scan codes 0x40..0x50, the numeric keypad.
constexpr uint8_t PadKeys[] = {'-', '/', '7', '8', '9', '*', '4', '5', '6', '+', '1', '2', '3', '=', '0', ',', '.'};
static_assert(std::size(PadKeys) == ScanPadPeriod - ScanPadMinus + 1);

// CTRL with these keys gives the control characters that have no letter.
struct CtrlKey {
    uint8_t scan;
    uint8_t character;
};
constexpr CtrlKey CtrlSymbols[] = {
    {ScanAt, 0x00}, {ScanLeftBracket, 0x1B}, {ScanYen, 0x1C}, {ScanRightBracket, 0x1D},
    {ScanCaret, 0x1E}, {ScanUnderscore, 0x1F},
};

bool isLetter(uint8_t c) { return c >= 'a' && c <= 'z'; }

uint8_t mainCharacter(uint8_t scan, uint8_t shift) {
    const KeyChars& k = MainKeys[scan];
    if (shift & ShiftCtrl) {
        if (isLetter(k.plain)) return static_cast<uint8_t>(k.plain - 'a' + 1);
        for (const CtrlKey& c : CtrlSymbols)
            if (c.scan == scan) return c.character;
    }
    bool upper = (shift & ShiftShift) != 0;
    if (isLetter(k.plain) && (shift & ShiftCaps)) upper = !upper;
    return upper ? k.shifted : k.plain;
}

struct NamedKey {
    std::string_view name;
    uint8_t scan;
};
constexpr NamedKey KeyNames[] = {
    {"ESC", ScanEsc}, {"BS", ScanBackspace}, {"TAB", ScanTab}, {"RETURN", ScanReturn},
    {"SPACE", ScanSpace}, {"ROLLUP", ScanRollUp}, {"ROLLDOWN", ScanRollDown}, {"INS", ScanIns},
    {"DEL", ScanDel}, {"UP", ScanUp}, {"LEFT", ScanLeft}, {"RIGHT", ScanRight}, {"DOWN", ScanDown},
    {"HOME", ScanHomeClr}, {"HELP", ScanHelp}, {"XFER", ScanXfer}, {"NFER", ScanNfer}, {"STOP", ScanStop},
    {"COPY", ScanCopy}, {"F1", ScanF1}, {"F2", ScanF2}, {"F3", ScanF3}, {"F4", ScanF4}, {"F5", ScanF5},
    {"F6", ScanF6}, {"F7", ScanF7}, {"F8", ScanF8}, {"F9", ScanF9}, {"F10", ScanF10},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

KeyWord keyWordFor(uint8_t scan, uint8_t shift) {
    if (scan <= ScanSpace) return makeKey(scan, mainCharacter(scan, shift));
    if (scan >= ScanPadMinus && scan <= ScanPadPeriod) return makeKey(scan, PadKeys[scan - ScanPadMinus]);
    return makeKey(scan, 0);
}

std::optional<TypedKey> keyForCharacter(uint8_t character) {
    switch (character) {
    case CharEsc: return TypedKey{ScanEsc, 0};
    case CharBackspace: return TypedKey{ScanBackspace, 0};
    case CharTab: return TypedKey{ScanTab, 0};
    case CharReturn:
    case CharLineFeed: return TypedKey{ScanReturn, 0};
    default: break;
    }
    if (character < 0x20 || character > 0x7E) return std::nullopt;
    for (uint8_t scan = 0; scan <= ScanSpace; ++scan)
        if (MainKeys[scan].plain == character) return TypedKey{scan, 0};
    for (uint8_t scan = 0; scan <= ScanSpace; ++scan)
        if (MainKeys[scan].shifted == character) return TypedKey{scan, ShiftShift};
    return std::nullopt;
}

std::vector<TypedWord> keyWordsForText(std::string_view utf8) {
    std::vector<TypedWord> words;
    const std::string bytes = sjis::fromUtf8(utf8);
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = sjis::charLength(bytes, i);
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::optional<TypedKey> typed = length == 1 && c < 0x80 ? keyForCharacter(c) : std::nullopt;
        if (typed) {
            words.push_back({keyWordFor(typed->scan, typed->shift), typed->shift});
        } else {
            for (size_t k = 0; k < length; ++k)
                words.push_back({makeKey(ScanTypedByte, static_cast<uint8_t>(bytes[i + k])), 0});
        }
        i += length;
    }
    return words;
}

std::optional<uint8_t> scanForName(std::string_view name) {
    for (const NamedKey& k : KeyNames)
        if (equalsIgnoringCase(name, k.name)) return k.scan;
    if (name.size() == 1) {
        auto c = static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(name[0])));
        if (c > ' ') {
            if (auto typed = keyForCharacter(c)) return typed->scan;
        }
    }
    return std::nullopt;
}

}  // namespace kob
