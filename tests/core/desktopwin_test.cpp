// The desktop handler: double clicks, the drag query and drop of directories, colours changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/desktopwin.h"
#include "core/services.h"
#include "window/input.h"
#include "desktop_fixture.h"
#include "platform/machine/clock.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keys.h"
#include "platform/machine/textlayer.h"
#include "window/hittest.h"
#include "window/repaint.h"
#include "window/colours.h"
#include "window/pictures.h"
#include "support/paints.h"
#include "support/scriptedhost.h"

using namespace kob;
using namespace kob::core;

namespace {

// A file list of the viewer, as far as the desktop sees it: entries are controls with key 0, word1 = 1
// for a directory, word2 = 1 for a marked entry.
constexpr uint16_t IsDirectory = 1;

struct ListDouble {
    std::vector<std::pair<int32_t, int32_t>> openedAt;
    std::vector<uint16_t> openedIndex;
    int unmarked = 0;
    bool refuse = false;
};
ListDouble g_list;

int g_emptied = 0;

// Acknowledges every alert with RETURN and keeps the line each one showed.
struct AlertReader : host::FrontEnd {
    win::Window* message = nullptr;
    std::vector<std::string> shown;
    void poll() override {}
    void delay(int ms) override { clock::advance(static_cast<uint64_t>(ms)); }
    void idle() override {
        if (message && !message->has(win::WindowFlag::Hidden)) {
            std::string line;
            for (int row = 0; row < text::Rows && line.empty(); ++row) {
                const std::string r = text::rowUtf8(row);
                if (r.find("Unable") != std::string::npos) line = r.substr(r.find("Unable"), 25);
            }
            shown.push_back(line);
        }
        kbd::hostPush(makeKey(ScanReturn, 0x0D));
        if (++idles > 100) std::abort();  // an alert that never ends
    }
    int idles = 0;
};

bool isDirectory(win::Window*, win::Control* c) { return c->word1 == IsDirectory; }
void mark(win::Window*, win::Control* c) { c->word2 = 1; }
bool isMarkedDirectory(win::Window*, win::Control* c) { return c->key == 0 && c->word1 == IsDirectory && c->word2; }
win::Window* openDirectory(win::Window*, win::Control* c, int32_t x, int32_t y) {
    g_list.openedAt.emplace_back(x, y);
    g_list.openedIndex.push_back(c->index);
    if (g_list.refuse) return nullptr;
    return win::createWindow(win::desktop(), {.x = x, .y = y, .width = 200, .height = 100, .foreColour = 15,
                                              .backColour = 1});
}
void unmarkAll(win::Window* list) {
    ++g_list.unmarked;
    for (win::Control* c = list->controls->next; c != list->controls; c = c->next) c->word2 = 0;
}

class DesktopHandler : public kob::testing::Desktop {
protected:
    win::Window* viewer = nullptr;
    win::Window* list = nullptr;

    void SetUp() override {
        Desktop::SetUp();
        g_list = {};
        g_emptied = 0;
        installDesktopServices(
            {.emptyMarkedList = [] { ++g_emptied; },
             .fileList = {isDirectory, mark, isMarkedDirectory, openDirectory, unmarkAll, nullptr, nullptr}});
        viewer = open(win::WindowType::Viewer, 0, 0, 300, 200);
        list = win::createWindow(viewer, {.x = 0, .y = 0, .width = 300, .height = 180, .backColour = 15});
        list->type = win::WindowType::FileList;
        win::setHandler(win::desktop(), desktopHandler);
    }
    void TearDown() override {
        installDesktopServices({});
        win::drag() = win::DragState{};
        Desktop::TearDown();
    }

    win::Control* entry(bool directory, bool marked, int16_t key = 0) {
        win::Control* c = win::createControl(list, 0, 0, 32, 32);
        c->key = key;
        c->word1 = directory ? IsDirectory : 0;
        c->word2 = marked ? 1 : 0;
        return c;
    }
    void dragFrom(win::Window* source, win::Control* item, int16_t x = 100, int16_t y = 150) {
        win::drag() = win::DragState{};
        win::drag().source = source;
        win::drag().item = item;
        win::drag().x = x;
        win::drag().y = y;
    }
    win::Reply ask() { return win::send(win::desktop(), win::Msg::DragQuery); }
};

TEST_F(DesktopHandler, AcceptsOnlyDirectoryEntriesOfAFileList) {
    win::Control* dir = entry(true, false);
    win::Control* file = entry(false, false);
    win::Control* keyed = entry(true, false, 3);
    ASSERT_EQ(win::loadPictures(KOB_BINARY_DIR), win::LoadOk);  // the cursor shapes
    const struct {
        const char* name;
        win::Window* source;
        win::Control* item;
        win::Reply reply;
    } cases[] = {
        {"directory", list, dir, win::Reply::Accept},   {"file", list, file, win::Reply::None},
        {"other key", list, keyed, win::Reply::None},   {"no item", list, nullptr, win::Reply::None},
        {"from the viewer", viewer, dir, win::Reply::None}, {"no source", nullptr, dir, win::Reply::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        win::setCursor(win::CursorKind::Normal);
        dragFrom(c.source, c.item);
        EXPECT_EQ(ask(), c.reply);
        EXPECT_EQ(win::cursorIs(win::CursorKind::Accept), c.reply == win::Reply::Accept);
    }
    DesktopServices noLists = desktopServices();
    noLists.fileList = {};
    installDesktopServices(noLists);
    dragFrom(list, dir);
    EXPECT_EQ(ask(), win::Reply::None);
    win::releasePictures();
}

TEST_F(DesktopHandler, DropOpensMarkedDirectoriesMinimisedAtTheDropPoint) {
    win::Control* a = entry(true, true);
    entry(false, true);  // a marked file stays out
    win::Control* b = entry(true, false);
    win::Control* c = entry(true, true);
    entry(true, false);  // an unmarked directory that is not dragged stays out
    win::desktop()->scrollX = 640;
    win::desktop()->client->scrollX = 640;
    dragFrom(list, b, 100, 150);  // the dragged entry counts even though it was not marked

    win::send(win::desktop(), win::Msg::Drop);

    EXPECT_EQ(g_list.openedIndex, (std::vector<uint16_t>{a->index, b->index, c->index}));
    using P = std::pair<int32_t, int32_t>;
    EXPECT_EQ(g_list.openedAt, (std::vector<P>{{740, 150}, {772, 182}, {804, 214}}));
    // Each new viewer shows as a picture at its place.
    std::vector<P> pictures;
    for (win::Window* w : windowsBackToFront())
        if (w != viewer && w->has(win::WindowFlag::Minimised)) pictures.emplace_back(w->x, w->y);
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures, g_list.openedAt);
    EXPECT_EQ(g_list.unmarked, 1);
    EXPECT_EQ(g_emptied, 1);
    for (win::Control* e = list->controls->next; e != list->controls; e = e->next) EXPECT_EQ(e->word2, 0);
}

TEST_F(DesktopHandler, AViewerThatCannotOpenIsReportedAndTheNextMovesOn) {
    entry(true, true);
    win::Control* b = entry(true, true);
    g_list.refuse = true;
    dragFrom(list, b, 10, 20);
    AlertReader reader;
    reader.message = message;
    host::install(&reader);
    win::send(win::desktop(), win::Msg::Drop);
    host::install(nullptr);
    EXPECT_EQ(reader.shown, (std::vector<std::string>{"Unable to open fw window.", "Unable to open fw window."}));
    using P = std::pair<int32_t, int32_t>;
    EXPECT_EQ(g_list.openedAt, (std::vector<P>{{10, 20}, {42, 52}}));
    EXPECT_EQ(g_list.unmarked, 1);
}

TEST_F(DesktopHandler, DropFromAnythingButAFileListDoesNothing) {
    win::Control* a = entry(true, true);
    dragFrom(viewer, a);
    win::send(win::desktop(), win::Msg::Drop);
    dragFrom(list, entry(true, true, 2));
    win::send(win::desktop(), win::Msg::Drop);
    EXPECT_TRUE(g_list.openedAt.empty());
    EXPECT_EQ(g_list.unmarked, 0);
    EXPECT_EQ(g_emptied, 0);
}

TEST_F(DesktopHandler, ColoursChangedTakesTheRootWindowRole) {
    win::setColourRole(win::RoleRootWindow, 5);
    EXPECT_EQ(win::send(win::desktop(), win::Msg::ColoursChanged), win::Reply::None);
    EXPECT_EQ(win::desktop()->backColour, 5);
    EXPECT_EQ(win::desktop()->client->backColour, 5);
}

// ---- double clicks --------------------------------------------------------------------------

int g_taskLists = 0;
int g_maps = 0;
void openTaskList() { ++g_taskLists; }
void openMap() {
    ++g_maps;
    win::Window* map = win::createWindow(win::desktop(), {.x = 10, .y = 10, .width = 100, .height = 100,
                                                          .foreColour = 15, .backColour = 1});
    map->type = win::WindowType::WindowMap;
}

using testsupport::painted;

TEST_F(DesktopHandler, DoubleClicksOpenTheTaskListAndTheWindowMap) {
    const bool wasVirtual = clock::isVirtual();
    clock::useVirtual(true);
    testsupport::recordPaints();
    DesktopServices openers = desktopServices();
    openers.openTaskList = openTaskList;
    openers.openWindowMap = openMap;
    installDesktopServices(openers);
    const struct {
        const char* name;
        int button;
        std::vector<std::pair<uint64_t, bool>> timeline;
        int taskLists, maps;
    } cases[] = {
        {"left double", mouse::ButtonLeft, {{20, false}, {60, true}, {80, false}}, 1, 0},
        {"right double", mouse::ButtonRight, {{20, false}, {60, true}, {80, false}}, 0, 1},
        {"left single", mouse::ButtonLeft, {{20, false}}, 0, 0},
        {"right held", mouse::ButtonRight, {{900, false}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_taskLists = g_maps = 0;
        // The button goes up and down at the given times while the double-click test waits.
        testsupport::ScriptedHost hand;
        hand.returnWhenDone = false;
        std::vector<testsupport::ScriptedHost::Timed> timeline;
        for (const auto& [at, down] : c.timeline)
            timeline.push_back({at, [button = c.button, down] { mouse::hostButton(button, down); }});
        hand.startTimeline(std::move(timeline));
        host::install(&hand);
        mouse::setPosition(300, 300);
        mouse::hostButton(c.button, true);
        win::input().pointerX = 300;
        win::input().pointerY = 300;
        win::input().buttons = static_cast<uint16_t>(c.button);
        testsupport::paintLog().clear();
        win::send(win::desktop(), win::inputMessage(win::Msg::Pointer));
        host::install(nullptr);
        mouse::hostButton(c.button, false);
        EXPECT_EQ(g_taskLists, c.taskLists);
        EXPECT_EQ(g_maps, c.maps);
        if (c.maps) {
            // The window the map now covers gets its frame renewed, the map is painted in full.
            win::Window* map = win::frontChild(win::desktop());
            EXPECT_TRUE(painted(win::PaintEvent::Frame, map->next));
            EXPECT_FALSE(painted(win::PaintEvent::Paint, map->next));
            EXPECT_TRUE(painted(win::PaintEvent::Paint, map));
        }
    }
    testsupport::stopRecordingPaints();
    win::input().buttons = 0;
    EXPECT_EQ(win::send(win::desktop(), win::inputMessage(win::Msg::Pointer)), win::Reply::None);  // no button: nothing to test
    openers.openTaskList = openers.openWindowMap = nullptr;
    installDesktopServices(openers);
    clock::useVirtual(wasVirtual);
}

}  // namespace
