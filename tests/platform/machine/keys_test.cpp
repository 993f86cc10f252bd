// Key words: the JIS layout, typing every printable character and whole texts, script names and host keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/keys.h"
#include "platform/frontend/sdl_keymap.h"

#include <SDL.h>

using namespace kob;

namespace {

TEST(Keys, KeyWordsOfTheJisLayout) {
    struct Case {
        uint8_t scan;
        uint8_t shift;
        int character;
    };
    const Case cases[] = {
        {ScanA, 0, 'a'},
        {ScanA, ShiftShift, 'A'},
        {ScanA, ShiftCaps, 'A'},
        {ScanA, ShiftCaps | ShiftShift, 'a'},
        {ScanA, ShiftCtrl, 0x01},
        {ScanZ, ShiftCtrl | ShiftShift, 0x1A},
        {ScanM, ShiftCtrl, 0x0D},
        {Scan1, 0, '1'},
        {Scan1, ShiftShift, '!'},
        {Scan2, ShiftShift, '"'},
        {Scan7, ShiftShift, '\''},
        {Scan0, 0, '0'},
        {ScanMinus, ShiftShift, '='},
        {ScanCaret, 0, '^'},
        {ScanCaret, ShiftShift, '`'},
        {ScanYen, 0, 0x5C},
        {ScanYen, ShiftShift, '|'},
        {ScanAt, 0, '@'},
        {ScanAt, ShiftShift, '~'},
        {ScanAt, ShiftCtrl, 0x00},
        {ScanLeftBracket, ShiftCtrl, 0x1B},
        {ScanSemicolon, ShiftShift, '+'},
        {ScanColon, ShiftShift, '*'},
        {ScanRightBracket, ShiftShift, '}'},
        {ScanSlash, ShiftShift, '?'},
        {ScanUnderscore, 0, '_'},
        {ScanEsc, 0, 0x1B},
        {ScanBackspace, 0, 0x08},
        {ScanTab, ShiftShift, 0x09},
        {ScanReturn, 0, 0x0D},
        {ScanSpace, 0, ' '},
        {ScanPad7, 0, '7'},
        {ScanPadStar, 0, '*'},
        {ScanUp, 0, 0},
        {ScanRollUp, ShiftShift, 0},
        {ScanDel, 0, 0},
        {ScanHomeClr, 0, 0},
        {ScanF1, 0, 0},
        {ScanF10, ShiftCtrl, 0},
    };
    for (const Case& c : cases) {
        KeyWord key = keyWordFor(c.scan, c.shift);
        EXPECT_EQ(scanOf(key), c.scan);
        EXPECT_EQ(charOf(key), c.character) << "scan 0x" << std::hex << int(c.scan) << " shift 0x" << int(c.shift);
    }
}

TEST(Keys, EveryPrintableCharacterCanBeTyped) {
    for (int c = 0x20; c <= 0x7E; ++c) {
        auto typed = keyForCharacter(static_cast<uint8_t>(c));
        ASSERT_TRUE(typed) << "character 0x" << std::hex << c;
        EXPECT_EQ(charOf(keyWordFor(typed->scan, typed->shift)), c) << "character 0x" << std::hex << c;
    }
    EXPECT_EQ(keyForCharacter('\\')->scan, ScanYen);
    EXPECT_EQ(keyForCharacter('0')->shift, 0);
    EXPECT_EQ(keyForCharacter('\r')->scan, ScanReturn);
    EXPECT_FALSE(keyForCharacter(0x80));
    EXPECT_FALSE(keyForCharacter(0x01));
}

// A text becomes the JIS keys that give its characters, with their shift; what no key gives goes in as
// Shift-JIS bytes, both bytes of a double-byte character even when the trail byte looks like ASCII.
TEST(Keys, TextAsKeyWords) {
    struct Case {
        const char* utf8;
        std::vector<TypedWord> words;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {{makeKey(ScanA, 'a'), 0}}},
        {"A:", {{makeKey(ScanA, 'A'), ShiftShift}, {makeKey(ScanColon, ':'), 0}}},
        {"+\\r", {{makeKey(ScanSemicolon, '+'), ShiftShift}, {makeKey(ScanYen, 0x5C), 0}, {makeKey(ScanR, 'r'), 0}}},
        {"\xE3\x82\xA2", {{makeKey(ScanTypedByte, 0x83), 0}, {makeKey(ScanTypedByte, 0x41), 0}}},  // katakana A
        {"x\xEF\xBD\xB1", {{makeKey(ScanX, 'x'), 0}, {makeKey(ScanTypedByte, 0xB1), 0}}},  // half-width A
    };
    for (const Case& c : cases) {
        const std::vector<TypedWord> words = keyWordsForText(c.utf8);
        ASSERT_EQ(words.size(), c.words.size()) << c.utf8;
        for (size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i].key, c.words[i].key) << c.utf8 << " word " << i;
            EXPECT_EQ(words[i].shift, c.words[i].shift) << c.utf8 << " word " << i;
        }
    }
}

TEST(Keys, ScriptNames) {
    struct Case {
        const char* name;
        int scan;  // -1: unknown
    };
    const Case cases[] = {
        {"a", ScanA},          {"Q", ScanQ},          {"7", Scan7},         {"0", Scan0},
        {"esc", ScanEsc},      {"BS", ScanBackspace}, {"Tab", ScanTab},     {"RETURN", ScanReturn},
        {"space", ScanSpace},  {"ROLLUP", ScanRollUp}, {"rolldown", ScanRollDown}, {"INS", ScanIns},
        {"DEL", ScanDel},      {"UP", ScanUp},        {"left", ScanLeft},   {"RIGHT", ScanRight},
        {"DOWN", ScanDown},    {"HOME", ScanHomeClr}, {"F1", ScanF1},       {"f10", ScanF10},
        {"/", ScanSlash},      {"F11", -1},           {"", -1},             {"ESCAPE", -1},
        {" ", -1},
    };
    for (const Case& c : cases) {
        auto scan = scanForName(c.name);
        if (c.scan < 0)
            EXPECT_FALSE(scan) << '"' << c.name << '"';
        else
            EXPECT_EQ(scan, std::optional<uint8_t>(static_cast<uint8_t>(c.scan))) << '"' << c.name << '"';
    }
}

TEST(Keys, HostKeys) {
    struct Case {
        int host;
        int scan;  // -1: no PC-9801 key
    };
    const Case cases[] = {
        {SDLK_PAGEUP, ScanRollDown}, {SDLK_PAGEDOWN, ScanRollUp}, {SDLK_HOME, ScanHomeClr},
        {SDLK_INSERT, ScanIns},      {SDLK_DELETE, ScanDel},      {SDLK_LEFT, ScanLeft},
        {SDLK_F10, ScanF10},         {SDLK_ESCAPE, ScanEsc},      {SDLK_BACKSPACE, ScanBackspace},
        {SDLK_RETURN, ScanReturn},   {SDLK_KP_ENTER, ScanReturn}, {SDLK_SPACE, ScanSpace},
        {SDLK_a, ScanA},             {SDLK_5, Scan5},             {SDLK_EQUALS, ScanMinus},
        {SDLK_BACKSLASH, ScanYen},   {SDLK_KP_7, ScanPad7},       {SDLK_SCROLLLOCK, -1},
        // XFER and NFER on Henkan and Muhenkan, STOP and COPY on Pause and Print Screen.
        {SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_INTERNATIONAL4), ScanXfer},
        {SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_INTERNATIONAL5), ScanNfer},
        {SDLK_PAUSE, ScanStop},      {SDLK_STOP, ScanStop},       {SDLK_PRINTSCREEN, ScanCopy},
        {SDLK_COPY, ScanCopy},       {SDLK_F11, ScanVf1},         {SDLK_LALT, -1},
    };
    for (const Case& c : cases) {
        auto scan = scanForHostKey(c.host);
        if (c.scan < 0)
            EXPECT_FALSE(scan) << "keycode " << c.host;
        else
            EXPECT_EQ(scan, std::optional<uint8_t>(static_cast<uint8_t>(c.scan))) << "keycode " << c.host;
    }
}

}  // namespace
