// The colour settings: the 77-byte file saved and loaded byte for byte, refused files changing nothing,
// a failed save keeping the old file, the palette file, the window's layout, keys, OK and Cancel, "color
// FILE", and drops of colour files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/apps.h"
#include "core/desktopwin.h"
#include "core/services.h"
#include "files/doslayer.h"
#include "platform/dos/hostio.h"
#include "settings/colourfile.h"
#include "settings/colourset.h"
#include "support/dostree.h"
#include "platform/machine/compose.h"
#include "platform/machine/farheap.h"
#include "platform/machine/graphics.h"
#include "settings/palette.h"
#include "window/colours.h"
#include "wm/fixture.h"

namespace kob::settings {
namespace {

using win::Window;
using wm::testing::Wm;

constexpr char FileName[] = "A:\\MY.COL";

std::string bytesOf(const ColourSetting& s) {
    return std::string(ColourMagic, ColourMagicBytes) + std::string(reinterpret_cast<const char*>(s.palette), PaletteBytes) +
           std::string(reinterpret_cast<const char*>(s.roles), RoleBytes);
}

// A setting unlike the defaults in every byte that can differ.
ColourSetting distinctive() {
    ColourSetting s;
    for (size_t i = 0; i < PaletteBytes; ++i) s.palette[i] = static_cast<uint8_t>((i * 7 + 3) % 16);
    for (size_t i = 0; i < RoleBytes; ++i) s.roles[i] = static_cast<uint8_t>((i * 5 + 1) % 16);
    return s;
}

void putInForce(const ColourSetting& s) {
    applyPalette(s.palette);
    for (int i = 0; i < win::ColourRoleCount; ++i) win::setColourRole(i, s.roles[i]);
}

std::string inForce() { return bytesOf(currentColourSetting()); }

ssize_t fullDiskWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

class Colour : public Wm {
public:
    testsupport::DosTree tree;
    void SetUp() override {
        Wm::SetUp();
        tree.mapDrives("A=a");
    }
    void TearDown() override {
        if (Window* w = colourSettingsWindow()) win::send(w, win::Msg::Close);
        core::installDesktopServices({});
        Wm::TearDown();
    }
    Window* open() {
        EXPECT_EQ(openColourSettings(nullptr, 1, nullptr), 0);
        Window* w = colourSettingsWindow();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // A key for the window as the main loop sends it, with the TAB a chosen role passes back.
    static void press(Window* w, uint8_t scan, uint8_t shift = 0) {
        win::InputState& in = win::input();
        in.key = keyWordFor(scan, shift);
        in.shift = shift;
        win::setTarget(w, win::TargetMode::Client);
        win::send(w, win::inputMessage(win::Msg::Key));
        while (in.keyRedispatch && colourSettingsWindow() == w) {
            in.keyRedispatch = 0;
            win::setTarget(w, win::TargetMode::Client);
            win::send(w, win::inputMessage(win::Msg::Key));
        }
    }
    static win::WindowType focusType(Window* w) { return w->focus ? w->focus->type : win::WindowType::None; }
};

TEST_F(Colour, SaveAndLoadRoundTripByteForByte) {
    const ColourSetting s = distinctive();
    putInForce(s);
    ASSERT_EQ(saveColourSettingFile(FileName), 0);
    const std::string file = tree.read("a/MY.COL");
    ASSERT_EQ(file.size(), ColourFileBytes);
    EXPECT_EQ(file, bytesOf(s));

    settings::setDefaultPalette();
    win::resetColourRoles();
    Window* w = open();
    ASSERT_EQ(loadColourSetting(w, FileName), 0);
    EXPECT_EQ(inForce(), bytesOf(s));
    EXPECT_STREQ(colourSettingsState(w)->settingFileName, FileName);
    ASSERT_EQ(saveColourSettingFile("A:\\AGAIN.COL"), 0);
    EXPECT_EQ(tree.read("a/AGAIN.COL"), file);
}

TEST_F(Colour, RefusedFilesChangeNothing) {
    const std::string good = bytesOf(distinctive());
    struct Case {
        const char* name;
        std::string content;
    } const cases[] = {
        {"76 bytes", good.substr(0, 76)},
        {"empty", ""},
        {"not color", "colour" + good.substr(6)},
        {"capital COLOR", "COLOR" + good.substr(5)},
        {"red level 16", good.substr(0, 5) + '\x10' + good.substr(6)},
        {"blue of entry 15 at 255", good.substr(0, 52) + '\xff' + good.substr(53)},
        {"role 23 at 16", good.substr(0, 76) + '\x10'},
        {"role 0 at 255", good.substr(0, 53) + '\xff' + good.substr(54)},
    };
    Window* w = open();
    for (const Case& c : cases) {
        tree.write("a/BAD.COL", c.content);
        const std::string before = inForce();
        EXPECT_EQ(loadColourSetting(w, "A:\\BAD.COL"), -1) << c.name;
        EXPECT_EQ(inForce(), before) << c.name;
        for (int i = 0; i < win::ColourRoleCount; ++i)
            EXPECT_EQ(colourSettingsState(w)->workingRoles[i], win::colourRole(i)) << c.name;
    }
    EXPECT_EQ(loadColourSetting(w, "A:\\MISSING.COL"), -1);
    tree.write("a/LONG.COL", good + "x");  // the reads take the first 77 bytes
    EXPECT_EQ(loadColourSetting(w, "A:\\LONG.COL"), 0);
    EXPECT_EQ(inForce(), good);
}

TEST_F(Colour, PaletteFileSavesAndLoadsTheFortyEightLevels) {
    const ColourSetting s = distinctive();
    applyPalette(s.palette);
    ASSERT_EQ(savePaletteFile("A:\\MY.RGB"), 0);
    EXPECT_EQ(tree.read("a/MY.RGB"), std::string(reinterpret_cast<const char*>(s.palette), PaletteBytes));
    settings::setDefaultPalette();
    ASSERT_EQ(loadPaletteFile("A:\\MY.RGB"), 0);
    EXPECT_EQ(inForce().substr(ColourMagicBytes, PaletteBytes), tree.read("a/MY.RGB"));

    const std::string before = inForce();
    for (const std::string& bad : {tree.read("a/MY.RGB").substr(0, 47), std::string(47, '\1') + '\x10'}) {
        tree.write("a/BAD.RGB", bad);
        EXPECT_EQ(loadPaletteFile("A:\\BAD.RGB"), -1);
        EXPECT_EQ(inForce(), before);
    }
}

TEST_F(Colour, AFailedSaveKeepsTheOldFile) {
    tree.write("a/MY.COL", "old contents");
    dos::HostIo io = dos::realHostIo();
    io.write = &fullDiskWrite;
    dos::setHostIo(io);
    EXPECT_EQ(saveColourSettingFile(FileName), -1);
    EXPECT_EQ(savePaletteFile(FileName), -1);
    dos::resetHostIo();
    EXPECT_EQ(tree.read("a/MY.COL"), "old contents");
    EXPECT_EQ(tree.list("a"), std::vector<std::string>{"MY.COL"});  // no temporary file left behind
    EXPECT_EQ(saveColourSettingFile(FileName), 0);
    EXPECT_EQ(tree.read("a/MY.COL").size(), ColourFileBytes);
}

TEST_F(Colour, WindowLayout) {
    Window* w = open();
    EXPECT_EQ(w->type, win::WindowType::ColourSettings);
    EXPECT_STREQ(w->title, "Color");
    EXPECT_EQ(win::clientRect(*w), Rect::fromSize(32, 32, 432, 144));
    EXPECT_EQ(w->frameStyle, win::FrameStyle::Movable);
    EXPECT_EQ(focusType(w), RoleSelector);
    EXPECT_EQ(colourSettingsState(w)->paletteCell, win::colourRole(0));
    struct Expected {
        win::WindowType type;
        Rect rect;
    } const children[] = {
        {RoleSelector, Rect::fromSize(96, 16, 248, 16)},   {PaletteControl, Rect::fromSize(72, 48, 256, 16)},
        {RgbControl, Rect::fromSize(72, 80, 48, 16)},      {TextColourControl, Rect::fromSize(72, 112, 128, 16)},
        {LoadButton, Rect::fromSize(232, 80, 96, 16)},     {SaveButton, Rect::fromSize(232, 112, 96, 16)},
        {win::WindowType::OkButton, Rect::fromSize(352, 16, 64, 16)}, {win::WindowType::CancelButton, Rect::fromSize(352, 48, 64, 16)},
    };
    for (const Expected& e : children) {
        Window* c = win::findChildByType(w, e.type, 0);
        ASSERT_NE(c, nullptr) << static_cast<int>(e.type);
        EXPECT_EQ(win::clientRect(*c), e.rect) << static_cast<int>(e.type);
    }
    paintAll();
    // Client at (32, 32): text cells from column 4, row 2.
    EXPECT_EQ(cells(9, 3, 7), "Select ");
    EXPECT_EQ(cells(16, 3, 17), "current title bar");
    EXPECT_EQ(cells(6, 5, 5), "Color");
    EXPECT_EQ(cells(6, 7, 3), "RGB");
    EXPECT_EQ(cells(13, 7, 6), " 01515");  // entry 13 of the default palette: 0, 15, 15
    EXPECT_EQ(cells(33, 7, 12), " Load color ");
    EXPECT_NE(row(9).find("□□□□□□□□     sAve color "), std::string::npos);
    EXPECT_EQ(gfx::pixel(32 + 20, 32 + 20), 13);           // the sample: role 0's colour
    EXPECT_EQ(gfx::pixel(32 + 72 + 1 + 16 * 9 + 7, 32 + 48 + 7), 9);  // palette cell 9
    EXPECT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/settings_colour"));
}

TEST_F(Colour, OpeningAgainBringsTheWindowToTheFront) {
    Window* w = open();
    Window* other = decorated(100, 100, 200, 100, win::FrameStyle::Movable);
    ASSERT_EQ(win::frontChild(win::desktop()), other);
    EXPECT_EQ(openColourSettings(nullptr, 1, nullptr), 0);
    EXPECT_EQ(win::frontChild(win::desktop()), w);
    int count = 0;
    for (Window* c = win::frontChild(win::desktop()); c && !win::isClientRecord(c); c = c->next)
        count += c->type == win::WindowType::ColourSettings;
    EXPECT_EQ(count, 1);
}

TEST_F(Colour, LevelsStopAtZeroAndFifteenAndCancelRestoresThePalette) {
    const std::string before = inForce();
    Window* w = open();
    press(w, ScanC);  // palette: entry 13 selected (role 0)
    press(w, ScanRight);
    press(w, ScanRight);
    EXPECT_EQ(colourSettingsState(w)->paletteCell, 15);
    press(w, ScanRight);  // not past the last cell
    EXPECT_EQ(colourSettingsState(w)->paletteCell, 15);
    EXPECT_EQ(colourSettingsState(w)->workingRoles[0], 15);
    EXPECT_EQ(win::colourRole(0), 13);  // roles wait for OK
    press(w, ScanR);
    EXPECT_EQ(focusType(w), RgbControl);
    press(w, ScanUp);  // red of entry 15 is 15 already
    EXPECT_EQ(gfx::palette(15).red, 15);
    press(w, ScanDown);
    press(w, ScanRight);
    press(w, ScanDown);
    press(w, ScanDown);
    EXPECT_EQ(gfx::palette(15).red, 14);
    EXPECT_EQ(gfx::palette(15).green, 13);
    // Entry 0 is black: lowering stops at 0.
    press(w, ScanC);
    for (int i = 0; i < 15; ++i) press(w, ScanLeft);
    EXPECT_EQ(colourSettingsState(w)->paletteCell, 0);
    press(w, ScanR);
    press(w, ScanDown);
    EXPECT_EQ(gfx::palette(0).green, 0);
    press(w, ScanUp);
    EXPECT_EQ(gfx::palette(0).green, 1);

    win::send(w, win::Msg::Close);  // CANCEL
    EXPECT_EQ(colourSettingsWindow(), nullptr);
    EXPECT_EQ(inForce(), before);
}

TEST_F(Colour, OkPutsTheWorkingRolesInForceAndKeepsThePalette) {
    Window* w = open();
    press(w, ScanC);
    press(w, ScanLeft);  // role 0 becomes entry 12
    press(w, ScanR);
    press(w, ScanUp);    // red of entry 12 up to 1
    press(w, ScanReturn);
    EXPECT_EQ(colourSettingsWindow(), nullptr);
    EXPECT_EQ(win::colourRole(0), 12);
    EXPECT_EQ(gfx::palette(12).red, 1);
}

TEST_F(Colour, ReturnOnCancelCancels) {
    Window* w = open();
    press(w, ScanC);
    press(w, ScanLeft);
    for (int i = 0; i < 5; ++i) press(w, ScanTab);  // RGB, Load, Save, OK, CANCEL
    EXPECT_EQ(focusType(w), win::WindowType::CancelButton);
    press(w, ScanReturn);
    EXPECT_EQ(colourSettingsWindow(), nullptr);
    EXPECT_EQ(win::colourRole(0), 13);
}

TEST_F(Colour, ATextRoleSkipsThePaletteAndRgbOnTab) {
    Window* w = open();
    // S opens the role menu; 13 steps down pick "menu text", and the TAB it passes back moves on.
    for (int i = 0; i < win::RoleMenuText; ++i) key(ScanDown);
    key(ScanReturn);
    press(w, ScanS);
    EXPECT_EQ(currentRole(), win::RoleMenuText);
    EXPECT_EQ(focusType(w), TextColourControl);
    paintAll();
    EXPECT_EQ(cells(6, 3, 3), "■");
    EXPECT_EQ(gfx::pixel(32 + 20, 32 + 20), 15);  // a text role's sample is white
    EXPECT_TRUE(screen::snapshot(std::string(KOB_BINARY_DIR) + "/settings_colour_textrole"));
    press(w, ScanRight);
    EXPECT_EQ(colourSettingsState(w)->workingRoles[win::RoleMenuText], 1);
    win::WindowType seen[8];
    for (win::WindowType& t : seen) {
        press(w, ScanTab);
        t = focusType(w);
        EXPECT_NE(t, PaletteControl);
        EXPECT_NE(t, RgbControl);
    }
    EXPECT_EQ(seen[0], LoadButton);
    EXPECT_EQ(seen[3], win::WindowType::CancelButton);
    EXPECT_EQ(seen[4], RoleSelector);
    EXPECT_EQ(seen[5], TextColourControl);
}

TEST_F(Colour, ColorWithAFileNameLoadsIt) {
    putInForce(distinctive());
    ASSERT_EQ(saveColourSettingFile(FileName), 0);
    settings::setDefaultPalette();
    win::resetColourRoles();
    char keyword[] = "color", name[] = "A:\\MY.COL";
    char* argv[] = {keyword, name, nullptr};
    ASSERT_EQ(openColourSettings(nullptr, 2, argv), 0);
    EXPECT_EQ(inForce(), bytesOf(distinctive()));
}

// A viewer's file list as the drag source, with one entry of a given size (stand-ins for the viewer; the
// drop from a real viewer after the program's start is in tests/startup/wiring_test.cpp).
uint32_t g_size = 0;
bool g_directory = false;
bool isDirectory(Window*, win::Control*) { return g_directory; }
uint32_t entrySize(Window*, win::Control*) { return g_size; }
const char* entryName(Window*, win::Control*) { return "DROP.COL"; }

TEST_F(Colour, OnlyASeventySevenByteFileCanBeDropped) {
    core::FileListHooks hooks{};
    hooks.isDirectory = isDirectory;
    hooks.entrySize = entrySize;
    hooks.entryName = entryName;
    core::installDesktopServices({.fileList = hooks});
    ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
    Window* w = open();
    Window* list = win::createWindow(win::desktop(), {.x = 400, .y = 300, .width = 100, .height = 50, .backColour = 15});
    list->type = win::WindowType::FileList;
    win::Control* entry = win::createControl(list, 0, 0, 100, 16);
    entry->key = 0;
    win::DragState& d = win::drag();
    d = win::DragState{};
    d.source = list;
    d.item = entry;
    const std::string good = bytesOf(distinctive());
    struct Case {
        const char* name;
        uint32_t size;
        bool directory;
        win::Reply reply;
    } const cases[] = {
        {"77 bytes", 77, false, win::Reply::Accept}, {"76 bytes", 76, false, win::Reply::None},
        {"78 bytes", 78, false, win::Reply::None}, {"directory", 77, true, win::Reply::None},
    };
    for (const Case& c : cases) {
        g_size = c.size;
        g_directory = c.directory;
        EXPECT_EQ(win::send(w, win::Msg::DragQuery), c.reply) << c.name;
        // Over one of its controls the answer is the window's.
        EXPECT_EQ(win::send(win::findChildByType(w, PaletteControl, 0), win::Msg::DragQuery), c.reply) << c.name;
    }
    tree.write("a/DROP.COL", good);  // the name is relative to the current directory
    g_directory = false;
    g_size = 76;
    win::send(w, win::Msg::Drop);
    EXPECT_NE(inForce(), good);
    g_size = 77;
    win::send(w, win::Msg::Drop);
    EXPECT_EQ(inForce(), good);
    EXPECT_EQ(win::frontChild(win::desktop()), w);
    d = win::DragState{};
}

}  // namespace
}  // namespace kob::settings
