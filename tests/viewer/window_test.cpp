// Viewer windows in a started window system: opening, the children, the record both ways and the copy,
// closing, the activation re-check on a removed directory, cursor movements at line and list ends, keys,
// marks up to the 21st, and the page buttons.
#include <gtest/gtest.h>

#include <cstring>

#include "core/desktopfile.h"
#include "viewer/keys.h"
#include "viewer/layout.h"
#include "viewer/reading.h"
#include "viewer/views.h"
#include "window_fixture.h"

namespace kob::viewer::testing {
namespace {

using win::Window;

TEST_F(ViewerWindow, ADefaultViewerHasItsPlaceFrameAndSevenChildrenInOrder) {
    tree.write("a/one.txt", "1");
    Window* v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->x, 8);
    EXPECT_EQ(v->y, 32);
    EXPECT_EQ(v->width, DefaultWidth);
    EXPECT_EQ(v->height, DefaultHeight);
    EXPECT_EQ(v->flags, win::WindowFlag::Decorated);
    EXPECT_EQ(win::bitsOf(v->frameStyle), 0x6F);
    EXPECT_EQ(v->type, win::WindowType::Viewer);
    std::vector<win::WindowType> types;
    for (Window* c = win::backChild(v); c && !win::isClientRecord(c); c = c->prev) types.push_back(c->type);
    EXPECT_EQ(types, (std::vector<win::WindowType>{win::WindowType::MenuBar, win::WindowType::CornerBox, win::WindowType::NextPageButton, win::WindowType::BeforePageButton, win::WindowType::NextButton,
                                       win::WindowType::BeforeButton, win::WindowType::StatusLine, win::WindowType::FileList}));
    ViewerState* s = stateOf(v);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(v->title, "A:/*.* 2 dir/file(s) exist.");
    EXPECT_EQ(v->title, s->title);
    // B = (408 / 64) * 8 = 48: the four buttons share the right part of the bottom line.
    EXPECT_EQ(s->nPageButton->x, 408 - 4 * 48);
    EXPECT_EQ(s->beforeButton->x, 408 - 48);
    EXPECT_EQ(s->statusLine->width, 408 - 4 * 48 - 32);
    EXPECT_EQ(s->fileList->height, DefaultHeight - 32);
}

TEST_F(ViewerWindow, FwWithADirectoryStoresTheFullFormTheSystemReports) {
    tree.makeDir("a/sub");
    Window* v = open(nullptr, "sub");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(stateOf(v)->path, "A:\\SUB");
}

TEST_F(ViewerWindow, FwWithAMissingDirectoryClosesTheNewViewerWithItsMessage) {
    ASSERT_NE(open(), nullptr);
    kbd::hostPush(keyWordFor(ScanReturn, 0));  // acknowledges the alert
    int result = 0;
    char keyword[] = "fw", arg[] = "NOPE";
    char* argv[] = {keyword, arg, nullptr};
    EXPECT_EQ(openViewerWindow(nullptr, 2, argv, &result), nullptr);
    EXPECT_EQ(result, OpenPathFailed);
    EXPECT_EQ(viewerCount(), 1);
}

TEST_F(ViewerWindow, TheRecordComesBackAndACursorPastTheEndGivesTheFirstEntry) {
    for (int i = 0; i < 30; ++i) tree.write("a/f" + std::to_string(i) + ".c", "");
    Window* v = open();
    ViewerState* s = stateOf(v);
    splitMaskLine(*s, "*.C *.H");
    s->sortKey = SortKey::Extension;
    s->maskChoice = 4;
    s->viewStyle = ViewStyle::Standard;
    layoutCells(*s);
    ASSERT_GT(readDirectory(*s), 0);
    s->cursor = 3;
    s->fileList->scrollX = 320;
    uint8_t record[ViewerRecordBytes] = {};
    recordOperation(v, record, core::RecordSave);
    EXPECT_EQ(static_cast<win::WindowType>(core::getSigned(record + core::RecordType)), win::WindowType::Viewer);
    EXPECT_EQ(core::getWord(record + RecordCursor), 3);
    EXPECT_EQ(core::getWord(record + RecordScrollX), 320);
    EXPECT_STREQ(reinterpret_cast<char*>(record + RecordPath), "A:\\");
    EXPECT_STREQ(reinterpret_cast<char*>(record + RecordMasks + MaskBytes), "*.H");

    Window* again = open(record);
    ASSERT_NE(again, nullptr);
    ViewerState* t = stateOf(again);
    EXPECT_EQ(t->sortKey, SortKey::Extension);
    EXPECT_EQ(t->maskChoice, 4);
    EXPECT_EQ(t->viewStyle, ViewStyle::Standard);
    EXPECT_EQ(t->maskCount, 2);
    EXPECT_EQ(t->cursor, 3u);
    EXPECT_EQ(t->fileList->scrollX, 320);
    EXPECT_EQ(again->x, v->x);

    core::putWord(record + RecordCursor, 999);
    Window* third = open(record);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(stateOf(third)->cursor, 1u);
    EXPECT_EQ(stateOf(third)->fileList->scrollX, 0);
}

TEST_F(ViewerWindow, ARecordWhosePathIsGoneMakesNothing) {
    Window* v = open();
    uint8_t record[ViewerRecordBytes] = {};
    recordOperation(v, record, core::RecordSave);
    std::strcpy(reinterpret_cast<char*>(record + RecordPath), "A:\\GONE");
    EXPECT_EQ(openViewer(record, 0, nullptr), OpenFailed);
    EXPECT_EQ(viewerCount(), 1);
}

TEST_F(ViewerWindow, ACopyGoesRightAndDownOnlyRightWhenMinimisedAndStaysWhenMaximised) {
    Window* v = open();
    uint8_t record[ViewerRecordBytes];
    fillRecordFromViewer(v, record);
    EXPECT_EQ(core::getSigned(record + core::RecordX), v->x + 32);
    EXPECT_EQ(core::getSigned(record + core::RecordY), v->y + 32);
    EXPECT_EQ(core::getWord(record + RecordCursor), 1);
    v->flags |= win::WindowFlag::Minimised;
    fillRecordFromViewer(v, record);
    EXPECT_EQ(core::getSigned(record + core::RecordX), v->x + 32);
    EXPECT_EQ(core::getSigned(record + core::RecordY), v->y);
    v->flags = (v->flags & ~win::WindowFlag::Minimised) | win::WindowFlag::Maximised;
    fillRecordFromViewer(v, record);
    EXPECT_EQ(core::getSigned(record + core::RecordX), v->x);
    EXPECT_EQ(core::getSigned(record + core::RecordY), v->y);
    v->flags &= ~win::WindowFlag::Maximised;
}

TEST_F(ViewerWindow, CloseLeavesTheLastViewerAndTakesTheOthersPathsOut) {
    tree.write("a/x.txt", "");
    Window* first = open();
    Window* second = open();
    ASSERT_NE(second, nullptr);
    ViewerState* s = stateOf(second);
    markEntry(*s, 2);
    ASSERT_EQ(markedCount(), 1);
    win::send(second, win::Msg::Close);
    EXPECT_EQ(viewerCount(), 1);
    EXPECT_EQ(markedCount(), 0);
    win::send(first, win::Msg::Close);
    EXPECT_EQ(viewerCount(), 1);
}

TEST_F(ViewerWindow, ActivationOnARemovedDirectoryTakesThePlaceTheUserGets) {
    tree.makeDir("a/sub");
    tree.write("a/top.txt", "");
    Window* v = open(nullptr, "A:\\SUB");
    ASSERT_NE(v, nullptr);
    ViewerState* s = stateOf(v);
    s->flags |= ViewerBusy;
    ASSERT_EQ(files::changeDirectory("A:\\"), std::string("A:\\"));
    std::filesystem::remove_all(tree.path("a/sub"));
    win::send(v, win::Msg::Activate);  // busy: nothing happens
    EXPECT_STREQ(s->path, "A:\\SUB");
    s->flags = 0;
    win::send(v, win::Msg::Activate);
    EXPECT_STREQ(s->path, "A:\\");  // without a prompt window the layer falls back to a drive's root
    EXPECT_EQ(s->flags & ViewerBusy, 0);
    EXPECT_NE(std::string(v->title).find("A:/*.*"), std::string::npos);
    EXPECT_NE(named(*s, "TOP.TXT"), nullptr);
}

// ---- cursor and keys ----

class Cursor : public ViewerWindow {
protected:
    Window* v = nullptr;
    ViewerState* s = nullptr;
    void SetUp() override {
        ViewerWindow::SetUp();
        tree.makeDir("a/w");
        for (int i = 1; i <= 9; ++i) tree.write("a/w/f" + std::to_string(i) + ".txt", "");
        v = open(nullptr, "A:\\W");
        ASSERT_NE(v, nullptr);
        s = stateOf(v);
        ASSERT_EQ(s->entryCount, 10u);  // ".." and nine files: rows of four hold 1-4, 5-8, 9-10
        ASSERT_EQ(s->perLine, 4);
        ASSERT_EQ(s->lines, 4);
    }
    uint32_t at() const { return s->cursor; }
    void put(uint32_t k) { s->cursor = k; }
};

TEST_F(Cursor, MovementsStopAtLineAndListEnds) {
    struct Case {
        uint32_t from;
        Move move;
        uint32_t to;
    };
    const Case cases[] = {
        {1, Move::BackOne, 1},       {10, Move::ForwardOne, 10},   {4, Move::ForwardOne, 5},
        {7, Move::LineForward, 7},   {6, Move::LineForward, 10},   {3, Move::LineBack, 3},
        {8, Move::LineBack, 4},      {4, Move::LineEnd, 4},        {5, Move::LineEnd, 8},
        {10, Move::LineEnd, 10},     {5, Move::LineStart, 5},      {8, Move::LineStart, 5},
        {10, Move::LineStart, 9},    {1, Move::PageForward, 10},   {8, Move::PageForward, 8},
        {10, Move::PageBack, 1},     {10, Move::FirstVisibleLine, 2}, {2, Move::LastVisibleLine, 10},
    };
    for (const Case& c : cases) {
        put(c.from);
        moveCursor(*s, c.move);
        EXPECT_EQ(at(), c.to) << "from " << c.from << " move " << static_cast<int>(c.move);
    }
}

TEST_F(Cursor, WithOneCellPerLineLineStartAndEndStay) {
    s->perLine = 1;
    put(3);
    moveCursor(*s, Move::LineStart);
    EXPECT_EQ(at(), 3u);
    moveCursor(*s, Move::LineEnd);
    EXPECT_EQ(at(), 3u);
}

TEST_F(Cursor, KeysOfTheTable) {
    struct Case {
        uint8_t scan;
        uint8_t shift;
        uint32_t from, to;
    };
    const Case cases[] = {
        {ScanTab, 0, 1, 3},          {ScanTab, ShiftShift, 5, 3}, {ScanRight, ShiftCtrl, 5, 8},
        {ScanLeft, ShiftShift, 7, 5}, {ScanDown, 0, 2, 6},         {ScanF, ShiftCtrl, 2, 4},
        {ScanX, ShiftCtrl, 2, 6},     {ScanS, ShiftCtrl, 2, 1},    {ScanF1, 0, 2, 2},
        {ScanRollUp, 0, 1, 10},
    };
    for (const Case& c : cases) {
        put(c.from);
        key(v, c.scan, c.shift);
        EXPECT_EQ(at(), c.to) << "scan " << int(c.scan) << " shift " << int(c.shift);
    }
}

TEST_F(Cursor, CtrlQThenEscLeavesEverythingAndClearsTheMark) {
    put(6);
    paintAll();
    kbd::hostPush(keyWordFor(ScanEsc, 0));
    key(v, ScanQ, ShiftCtrl);
    EXPECT_EQ(at(), 6u);
    const win::Point o = win::absoluteOrigin(s->cornerBox);
    const int row = (o.y + s->cornerBox->y) / 16, column = (o.x + s->cornerBox->x) / 8;
    EXPECT_EQ(text::rowUtf8(row).substr(static_cast<size_t>(column), 2), "  ");
    kbd::hostPush(keyWordFor(ScanC, 0));
    key(v, ScanQ, ShiftCtrl);
    EXPECT_EQ(at(), 10u);
    kbd::hostPush(keyWordFor(ScanR, 0));
    key(v, ScanQ, ShiftCtrl);
    EXPECT_EQ(at(), 1u);
}

TEST_F(Cursor, TheNextButtonScrollsWithoutMovingTheCursor) {
    s->fileList->maxHeight = 1000;  // room to scroll
    put(2);
    win::setTarget(s->nextButton, win::TargetMode::Client);
    win::send(s->nextButton, win::Msg::Press);
    EXPECT_EQ(s->fileList->scrollY, s->cellHeight);
    EXPECT_EQ(at(), 2u);
    win::send(s->beforeButton, win::Msg::Press);
    win::send(s->beforeButton, win::Msg::Press);
    EXPECT_EQ(s->fileList->scrollY, 0);
}

// The pointer, hidden while the list scrolls, is shown again when the button has come up.
TEST_F(Cursor, AfterAPageButtonThePointerShowsAgain) {
    kob::mouse::hostSetPresent(true);
    kob::mouse::reset();
    kob::mouse::show();
    ASSERT_EQ(kob::mouse::query(), 1);
    s->fileList->maxHeight = 1000;
    for (Window* button : {s->nextButton, s->nPageButton, s->beforeButton}) {
        win::setTarget(button, win::TargetMode::Client);
        win::send(button, win::Msg::Press);
        EXPECT_EQ(kob::mouse::query(), 1) << static_cast<int>(button->type);
    }
    EXPECT_GT(s->fileList->scrollY, 0);
}

TEST_F(ViewerWindow, TheTwentyFirstMarkIsCountedButNotListedAndDotDotIsNeverMarked) {
    tree.makeDir("a/m");
    for (int i = 1; i <= 21; ++i) tree.write("a/m/f" + std::to_string(i) + ".txt", "xy");
    Window* v = open(nullptr, "A:\\M");
    ViewerState* s = stateOf(v);
    key(v, ScanSpace);  // on "..": nothing but the step forward
    EXPECT_EQ(s->markedCount, 0u);
    for (int i = 0; i < 21; ++i) key(v, ScanSpace);
    EXPECT_EQ(s->markedCount, 21u);
    EXPECT_EQ(s->markedBytes, 42u);
    EXPECT_EQ(markedCount(), MarkedSlots);
    char status[40];
    statusText(*s, status);
    EXPECT_STREQ(status, "21 files 42 bytes selected          ");
    s->cursor = 2;
    key(v, ScanDel);
    EXPECT_EQ(s->markedCount, 20u);
    EXPECT_EQ(markedCount(), MarkedSlots - 1);
}

// The total is shown in bytes while the whole text fits the status line's 36 characters, and beyond
// that in whole K, M, G ... bytes (of 1024), never cut inside a number or its unit.
TEST(StatusText, LargeTotalsFitTheField) {
    struct Row {
        uint32_t count;
        uint64_t bytes;
        const char* text;
    };
    const Row rows[] = {
        {0, 0, "0 files 0 bytes selected            "},
        {3, 3 * (4ull << 30) + 9, "3 files 12884901897 bytes selected  "},
        {1, 9999999999999ull, "1 files 9999999999999 bytes selected"},  // 36 exactly
        {1, 10000000000000ull, "1 files 9765625000K bytes selected  "},
        {100000, 1000000000000000ull, "100000 files 931322G bytes selected "},
        {UINT32_MAX, UINT64_MAX, "4294967295 files 15E bytes selected "},
    };
    for (const Row& r : rows) {
        ViewerState s;
        s.markedCount = r.count;
        s.markedBytes = r.bytes;
        char text[40];
        statusText(s, text);
        EXPECT_STREQ(text, r.text) << r.bytes;
    }
}

}  // namespace
}  // namespace kob::viewer::testing

namespace kob::viewer::testing {
namespace {

TEST_F(ViewerWindow, AResizeLaysOutTheChildrenAndTheCells) {
    Window* v = open();
    ViewerState* s = stateOf(v);
    win::moveResize(v, v->x, v->y, 208, 160, win::Msg::Resized);
    EXPECT_EQ(v->width, 208);
    EXPECT_EQ(s->fileList->width, 208);
    EXPECT_EQ(s->fileList->height, 160 - 32);
    EXPECT_EQ(s->perLine, 2);  // (208 + 8) / 104
    EXPECT_EQ(s->beforeButton->x, 208 - 24);  // B = (208 / 64) * 8
    EXPECT_EQ(s->cornerBox->height, 16);
    win::moveResize(v, v->x, v->y, 200, 100, win::Msg::Resized);
    EXPECT_EQ(v->width, 208);  // the minimum of the simple views: two cells wide, one cell and 64 high
    EXPECT_EQ(v->height, 112);
}

}  // namespace
}  // namespace kob::viewer::testing

namespace kob::viewer::testing {
namespace {

TEST_F(ViewerWindow, HomeClrReadsAgainAndRefreshAllKeepsTheCursorNumber) {
    tree.write("a/one.txt", "");
    tree.write("a/two.txt", "");
    Window* v = open();
    ViewerState* s = stateOf(v);
    ASSERT_EQ(s->entryCount, 3u);  // with the label
    tree.write("a/three.txt", "");
    key(v, ScanHomeClr);
    EXPECT_EQ(s->entryCount, 4u);
    EXPECT_STREQ(v->title, "A:/*.* 4 dir/file(s) exist.");

    Window* w = open();
    ViewerState* t = stateOf(w);
    t->cursor = 4;
    s->cursor = 2;
    addMarked(t->fileList->id, "A:\\ONE.TXT");
    tree.write("a/four.txt", "");
    refreshAllViewers();
    EXPECT_EQ(markedCount(), 0);
    EXPECT_EQ(t->entryCount, 5u);
    EXPECT_EQ(t->cursor, 4u);
    EXPECT_EQ(s->cursor, 2u);
}

}  // namespace
}  // namespace kob::viewer::testing

namespace kob::viewer::testing {
namespace {

// The window behind a destroyed background window gets message 7; a viewer answers by making its
// directory the current one again.
TEST_F(ViewerWindow, TheViewerBehindADestroyedWindowTakesBackItsDirectory) {
    tree.makeDir("a/sub");
    Window* back = open(nullptr, "A:\\");
    ASSERT_NE(back, nullptr);
    Window* between = win::createWindow(win::desktop(), {.x = 100, .y = 100, .width = 64, .height = 64, .backColour = 1});
    ASSERT_NE(between, nullptr);
    ASSERT_NE(open(nullptr, "A:\\SUB"), nullptr);
    ASSERT_STREQ(files::currentDirectory(), "A:\\SUB");
    win::destroyWindow(between);
    EXPECT_STREQ(files::currentDirectory(), "A:\\");
    EXPECT_STREQ(stateOf(back)->path, "A:\\");
}

}  // namespace
}  // namespace kob::viewer::testing

namespace kob::viewer::testing {
namespace {

// A line move takes the keys typed ahead (or repeated by a held key) as more of the same movement.
TEST_F(Cursor, ALineMoveConsumesTheKeysTypedAhead) {
    put(1);
    kbd::hostPush(keyWordFor(ScanDown, 0));
    key(v, ScanDown);
    EXPECT_EQ(at(), 9u);
    EXPECT_EQ(kbd::pending(), 0);
    put(1);
    key(v, ScanDown);  // nothing waiting: one line
    EXPECT_EQ(at(), 5u);
}

}  // namespace
}  // namespace kob::viewer::testing

namespace kob::viewer::testing {
namespace {

// Entering a directory reads it afresh, which forgets the marks: the status line says so at once.
TEST_F(ViewerWindow, EnteringADirectoryShowsTheMarksGoneInTheStatusLine) {
    tree.makeDir("a/sub");
    tree.write("a/one.txt", "12345");
    Window* v = open();
    ViewerState* s = stateOf(v);
    paintAll();
    s->cursor = 3;  // SUB, FIXTURE, ONE.TXT
    key(v, ScanSpace);
    ASSERT_EQ(s->markedCount, 1u);
    const win::Point o = win::absoluteOrigin(s->statusLine);
    const int row = (o.y + s->statusLine->y) / 16, column = (o.x + s->statusLine->x) / 8;
    ASSERT_EQ(text::rowUtf8(row).substr(static_cast<size_t>(column), 14), "1 files 5 byte");
    s->cursor = 1;
    key(v, ScanReturn);
    ASSERT_STREQ(s->path, "A:\\SUB");
    EXPECT_EQ(s->markedCount, 0u);
    EXPECT_EQ(text::rowUtf8(row).substr(static_cast<size_t>(column), 14), "0 files 0 byte");
}

}  // namespace
}  // namespace kob::viewer::testing
